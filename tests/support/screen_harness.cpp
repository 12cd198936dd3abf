/*
 * Builds the provider container and QML engine a screen test runs on, and shows screens made from
 * QML text in one reused view. The constructor registers the fonts, starts a backend when the test
 * gives none, and joins the default overrides with the test's own. It attaches the resulting
 * container to the engine last, so load() creates items that can already reach their providers.
 * Engine warnings gather from construction on, across every load. Teardown drops the screen before
 * the database it may still be using.
 */
#include "support/screen_harness.h"

#include "tarvo_test_paths.h"
#include "core/composition/planner_repository_provider.h"
#include "core/pages/app_scope.h"
#include "core/session/auth_providers.h"
#include "core/theme/app_fonts.h"
#include "core/theme/system_appearance_provider.h"
#include "core/theme/theme_mode_provider.h"
#include "data/local/connection/app_database.h"
#include "data/services/firebase_bootstrap_provider.h"
#include "platform/clock_provider.h"
#include "support/async.h"

#include <gtest/gtest.h>

#include <QDBusConnection>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>

#include "core/widget_bridge/widget_bridge_service.h"

namespace tarvo::testing {

// dir_ is declared before database_, so the temporary folder exists when the path is built and is
// removed only after the database object has gone.
ScreenHarness::ScreenHarness(FirebaseBootstrap* backend, std::vector<ProviderOverride> overrides, QDateTime now)
    : clock_(std::make_shared<FakeClock>(std::move(now))),
      database_(std::make_shared<AppDatabase>(dir_.filePath(QStringLiteral("tarvo_planner.sqlite")))) {
  // The application's fonts, as a running application has them once its first frame is out (the bundled
  // faces, "Noto Sans KR" as the default family): screens are measured and drawn with what users see.
  loadAllBundledFonts();
  if (!backend) {
    ownBackend_ = std::make_unique<FirebaseBootstrap>(std::make_shared<FakeFirebasePlatform>(true));
    // Waits here so that a screen never sees a start-up still in progress.
    await(ownBackend_->ensureInitialized());
    backend = ownBackend_.get();
  }
  std::vector<ProviderOverride> all{
      sharedPrefsProvider.overrideWithValue(std::shared_ptr<PreferencesStore>(preferences_)),
      appDatabaseProvider.overrideWithValue(database_),
      firebaseBootstrapProvider.overrideWithValue(backend),
      firebaseAuthProvider.overrideWithValue(std::shared_ptr<AuthClient>(auth_)),
      clockProvider.overrideWithValue(std::shared_ptr<const Clock>(clock_)),
      systemAppearanceProvider.overrideWithValue(std::make_shared<SystemAppearance>(
          QDBusConnection::connectToBus(QStringLiteral("unix:path=/nonexistent"), QStringLiteral("none")))),
      // The widget's storage in the temporary folder, never the user's.
      homeWidgetBridgeProvider.overrideWithValue(
          std::make_shared<HomeWidgetBridge>(QStringList{}, dir_.filePath(QStringLiteral("widget")))),
  };
  // The test's overrides go last because a later one wins. Overriding clockProvider, for instance,
  // changes what the screen reads, while clock() still returns the harness's FakeClock.
  all.insert(all.end(), overrides.begin(), overrides.end());
  container_ = std::make_shared<ProviderContainer>(std::move(all));
  // The lambda writes to warnings_, which is declared before view_ and so outlives the engine that
  // emits the signal.
  QObject::connect(view_.engine(), &QQmlEngine::warnings, view_.engine(),
                   [this](const QList<QQmlError>& errors) { warnings_ << errors; });
  view_.engine()->addImportPath(QStringLiteral(TARVO_QML_IMPORT_DIR));
  AppScope::forEngine(view_.engine())->attach(container_);
}

ScreenHarness::~ScreenHarness() {
  view_.setContent(QUrl(), nullptr, nullptr);
  // root_ is a QPointer, so this does nothing when the view or the test has already deleted the
  // item.
  delete root_.data();
  view_.engine()->collectGarbage();
  await(database_->close());
}

QQuickItem* ScreenHarness::load(const QByteArray& qml) {
  QQmlComponent component(view_.engine());
  component.setData(qml, QUrl(QStringLiteral("qrc:/test/screen.qml")));
  auto* item = qobject_cast<QQuickItem*>(component.create());
  EXPECT_TRUE(item) << component.errorString().toStdString();
  if (!item) return nullptr;
  // The component is a local of this function, so the view is given null for it rather than a
  // pointer that would dangle.
  view_.setContent(QUrl(), nullptr, item);
  delete root_.data();
  root_ = item;
  // Comes after setContent(), since a view in its default resize mode takes the size of its new
  // root item.
  view_.resize(900, 700);
  view_.show();
  return item;
}

QStringList ScreenHarness::warningTexts() const {
  QStringList texts;
  for (const QQmlError& e : warnings_) texts << e.toString();
  return texts;
}

namespace {

// Preorder walk: an item precedes its children, and a match does not end the descent, so nested
// items of the same name are all listed.
void collect(QQuickItem* item, const QString& name, QList<QQuickItem*>& out) {
  if (item->objectName() == name) out << item;
  for (QQuickItem* child : item->childItems()) collect(child, name, out);
}

}  // namespace

QList<QQuickItem*> itemsNamed(QQuickItem* root, const QString& name) {
  QList<QQuickItem*> out;
  // A null root gives an empty list, so the result of a failed load() can be passed in.
  if (root) collect(root, name, out);
  return out;
}

}  // namespace tarvo::testing
