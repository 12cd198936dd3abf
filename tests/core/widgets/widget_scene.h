#pragma once

// The shared widgets on the screen harness, with a fake URL opener and the given deployment settings.

#include "core/pages/app_scope.h"
#include "platform/backend_config_provider.h"
#include "support/fake_url_opener.h"
#include "support/screen_harness.h"

#include <QPointer>
#include <QQuickItem>

namespace tarvo::testing {

class WidgetScene {
 public:
  explicit WidgetScene(BackendConfig config = {})
      : harness_(nullptr,
                 {backendConfigProvider.overrideWithValue(std::make_shared<const BackendConfig>(std::move(config))),
                  urlOpenerProvider.overrideWithValue(std::shared_ptr<UrlOpener>(opener))}) {
    harness_.view().setResizeMode(QQuickView::SizeRootObjectToView);
  }

  // Loads the QML text as the window's content at the given size.
  QQuickItem* load(const QByteArray& qml, QSize size = {800, 600}) {
    root_ = harness_.load(qml);
    harness_.view().resize(size);
    return root_;
  }

  QQuickView& view() { return harness_.view(); }
  ProviderContainer& container() { return harness_.container(); }
  const std::shared_ptr<ProviderContainer>& containerPointer() const { return harness_.containerPointer(); }
  AppScope& scope() { return *AppScope::forEngine(&harness_.engine()); }

  QQuickItem* itemNamed(const QString& name) const {
    const QList<QQuickItem*> items = itemsNamed(root_, name);
    return items.isEmpty() ? nullptr : items.first();
  }
  // The centre of an item in window coordinates.
  static QPoint centreOf(const QQuickItem* item) {
    return item->mapToScene(QPointF(item->width() / 2, item->height() / 2)).toPoint();
  }

  std::shared_ptr<FakeUrlOpener> opener = std::make_shared<FakeUrlOpener>();

 private:
  ScreenHarness harness_;
  QPointer<QQuickItem> root_;
};

// The page viewer's web view below `root` (the first one in tree order), or null.
inline QQuickItem* webViewBelow(QQuickItem* root) {
  if (root->inherits("QQuickWebEngineView")) return root;
  for (QQuickItem* child : root->childItems()) {
    if (QQuickItem* found = webViewBelow(child)) return found;
  }
  return nullptr;
}

}  // namespace tarvo::testing
