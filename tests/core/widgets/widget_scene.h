#pragma once

// A QML scene for the shared widgets: an offscreen view whose engine has the application scope attached
// to a container with in-memory preferences, a fake URL opener and the given deployment settings.

#include "app/app_scope.h"
#include "core/theme/system_appearance_provider.h"
#include "core/theme/theme_mode_provider.h"
#include "data/repositories/planner_repository_provider.h"
#include "data/services/firebase_bootstrap_provider.h"
#include "features/auth/application/auth_providers.h"
#include "platform/backend_config_provider.h"
#include "support/fake_auth_client.h"
#include "support/fake_url_opener.h"

#include <gtest/gtest.h>

#include <QDBusConnection>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickView>

namespace tarvo::testing {

class WidgetScene {
 public:
  explicit WidgetScene(BackendConfig config = {}) : backend_(std::make_shared<FakeFirebasePlatform>(true)) {
    container_ = std::make_shared<ProviderContainer>(std::vector<ProviderOverride>{
        sharedPrefsProvider.overrideWithValue(std::shared_ptr<PreferencesStore>(preferences)),
        appDatabaseProvider.overrideWithValue(std::shared_ptr<AppDatabase>()),
        firebaseBootstrapProvider.overrideWithValue(&backend_),
        firebaseAuthProvider.overrideWithValue(std::shared_ptr<AuthClient>()),
        systemAppearanceProvider.overrideWithValue(std::make_shared<SystemAppearance>(
            QDBusConnection::connectToBus(QStringLiteral("unix:path=/nonexistent"), QStringLiteral("none")))),
        backendConfigProvider.overrideWithValue(std::make_shared<const BackendConfig>(std::move(config))),
        urlOpenerProvider.overrideWithValue(std::shared_ptr<UrlOpener>(opener)),
    });
    view_.engine()->addImportPath(QStringLiteral(TARVO_QML_IMPORT_DIR));
    view_.setResizeMode(QQuickView::SizeRootObjectToView);
    AppScope::forEngine(view_.engine())->attach(container_);
  }

  // Creates the QML text as the view's content, sized and shown; null (and a test failure) on errors.
  QQuickItem* load(const QByteArray& qml, QSize size = {800, 600}) {
    QQmlComponent component(view_.engine());
    component.setData(qml, QUrl(QStringLiteral("qrc:/test/scene.qml")));
    auto* item = qobject_cast<QQuickItem*>(component.create());
    EXPECT_TRUE(item) << component.errorString().toStdString();
    if (!item) return nullptr;
    root_.reset(item);
    view_.setContent(QUrl(), nullptr, item);
    view_.resize(size);
    view_.show();
    return item;
  }

  QQuickView& view() { return view_; }
  ProviderContainer& container() { return *container_; }
  AppScope& scope() { return *AppScope::forEngine(view_.engine()); }

  // Items of the visual tree with the object name, in tree order.
  QList<QQuickItem*> itemsNamed(const QString& name) const {
    QList<QQuickItem*> out;
    if (root_) collect(root_.get(), name, out);
    return out;
  }
  QQuickItem* itemNamed(const QString& name) const {
    const QList<QQuickItem*> items = itemsNamed(name);
    return items.isEmpty() ? nullptr : items.first();
  }
  // The centre of an item in window coordinates.
  static QPoint centreOf(const QQuickItem* item) {
    return item->mapToScene(QPointF(item->width() / 2, item->height() / 2)).toPoint();
  }

  std::shared_ptr<InMemoryPreferencesStore> preferences = std::make_shared<InMemoryPreferencesStore>();
  std::shared_ptr<FakeUrlOpener> opener = std::make_shared<FakeUrlOpener>();

 private:
  static void collect(QQuickItem* item, const QString& name, QList<QQuickItem*>& out) {
    if (item->objectName() == name) out << item;
    for (QQuickItem* child : item->childItems()) collect(child, name, out);
  }

  FirebaseBootstrap backend_;
  std::shared_ptr<ProviderContainer> container_;
  QQuickView view_;
  std::unique_ptr<QQuickItem> root_;
};

}  // namespace tarvo::testing
