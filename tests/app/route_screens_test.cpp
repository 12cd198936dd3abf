#include "core/pages/app_routes.h"

#include "support/async.h"
#include "support/screen_harness.h"

#include "support/qt_printers.h"

#include <gtest/gtest.h>

#include <QQuickItem>

namespace tarvo {
namespace {

using testing::ScreenHarness;
using testing::spinUntil;

// The page holders (loaders) of the router view, bottom first.
QList<QQuickItem*> pageHolders(QQuickItem* view) {
  QList<QQuickItem*> holders;
  for (QQuickItem* child : view->childItems()) {
    if (child->inherits("QQuickLoader")) holders << child;
  }
  return holders;
}

// Every route's screen, as the router view shows it after a navigation, loads without an error or a
// warning, and receives its route parameters.
TEST(RouteScreensTest, EveryRoutesScreenLoadsInTheRouterView) {
  auto router = std::make_shared<AppRouter>(appRoutes(), nullptr);  // no redirects: every screen is reached
  ScreenHarness harness(nullptr, {appRouterProvider.overrideWithValue(router)});
  QQuickItem* view = harness.load("import TarvoApp\nRouterView { router: Shell.router }\n");
  ASSERT_TRUE(view);

  const QHash<QString, QString> queries = {{"/demo", "?persona=developer"},
                                           {"/weekly", "?weekStart=2026-04-13&from=search"},
                                           {"/daily", "?date=2026-04-15"},
                                           {"/search", "?q=plan"}};
  const std::vector<RouteDefinition> routes = appRoutes();
  ASSERT_EQ(routes.size(), 15u);
  QStringList loaded;
  for (const RouteDefinition& route : routes) {
    const QString location = route.path + queries.value(route.path);
    SCOPED_TRACE(location.toStdString());
    router->go(location);
    QQuickItem* page = nullptr;
    ASSERT_TRUE(spinUntil([&] {
      const QList<QQuickItem*> holders = pageHolders(view);
      page = holders.size() == 1 ? holders[0]->property("item").value<QQuickItem*>() : nullptr;
      return page != nullptr;
    }));
    const QString component = router->top()->component;
    EXPECT_TRUE(QString::fromUtf8(page->metaObject()->className()).startsWith(component))
        << page->metaObject()->className();
    // Parameters arrive as they were given; a date as the start of that local day.
    const QVariantMap given = page->property("routeParams").toMap();
    EXPECT_EQ(given.keys(), router->top()->params.keys());
    for (auto it = router->top()->params.cbegin(); it != router->top()->params.cend(); ++it) {
      if (it->typeId() == QMetaType::QDate) {
        EXPECT_EQ(given.value(it.key()).toDateTime().toString(Qt::ISODate),
                  it->toDate().startOfDay().toString(Qt::ISODate))
            << it.key().toStdString();
      } else {
        EXPECT_EQ(given.value(it.key()), *it) << it.key().toStdString();
      }
    }
    loaded << component;
  }
  // The page shown when the redirect rules loop.
  router->openPage(AppRouter::kErrorComponent, {{"message", "Too many redirects"}});
  ASSERT_TRUE(spinUntil([&] {
    const QList<QQuickItem*> holders = pageHolders(view);
    return holders.size() == 2 && holders[1]->property("item").value<QQuickItem*>();
  }));
  loaded << AppRouter::kErrorComponent;

  EXPECT_EQ(loaded.size(), 16);
  EXPECT_TRUE(harness.warningTexts().isEmpty()) << harness.warningTexts().join("\n").toStdString();
  // The pages the router replaced were handed to deleteLater outside any event loop: delete them now,
  // while the application and the harness still exist, not when the application object goes.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

}  // namespace
}  // namespace tarvo
