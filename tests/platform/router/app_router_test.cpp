/*
 * Drives an AppRouter over a small route table and checks the page model, the top page and the
 * location after each navigation. A location is parsed into a RouteMatch, may pass through a
 * redirect callback, and is turned by its route's builder into a PageSpec. The key in that spec
 * decides whether an existing page is kept or replaced. Navigation takes effect at once, but the
 * way home from an unknown path and the results of awaited pages need the event loop to run.
 */
#include "platform/router/app_router.h"
#include "support/async.h"
#include "support/log_capture.h"

#include "support/qt_printers.h"

#include <gtest/gtest.h>

#include <QSignalSpy>

namespace tarvo {
namespace {

// The builder copies the query into the page's parameters, so a test can read back what was in the
// location. It captures `component` by value because the route keeps the lambda after this
// function has returned. The page key is left empty.
RouteDefinition simple(const QString& path, const QString& name, const QString& component) {
  return {path, name, [component](const RouteMatch& m) {
            QVariantMap params;
            for (auto it = m.query.constBegin(); it != m.query.constEnd(); ++it) params.insert(it.key(), it.value());
            return PageSpec{component, params, {}};
          }};
}

std::vector<RouteDefinition> table() {
  std::vector<RouteDefinition> routes = {simple("/", "root", "RootPage"), simple("/a", "a", "APage"),
                                         simple("/b", "b", "BPage")};
  // A page whose key ignores "mode": the same screen takes a new mode.
  routes.push_back({"/keyed", "keyed", [](const RouteMatch& m) {
                      // The key is made from `id` alone: `/keyed?id=1&mode=first` and
                      // `/keyed?id=1&mode=second` both give `keyed-1`, while `id=2` gives
                      // `keyed-2`. `mode` still travels in the parameters.
                      return PageSpec{"KeyedPage",
                                      {{"mode", m.queryParameter("mode").value_or("")}},
                                      "keyed-" + m.queryParameter("id").value_or("none")};
                    }});
  // The redirect test names targets up to `/hop6`, so all of them must have a route here;
  // otherwise a chain could end as an unknown path instead of at the redirect limit.
  for (int i = 0; i <= 7; ++i) routes.push_back(simple(QString("/hop%1").arg(i), QString("hop%1").arg(i), "HopPage"));
  return routes;
}

TEST(RouteMatchTest, ParsesPathAndQuery) {
  struct Case {
    const char* location;
    const char* path;
    QHash<QString, QString> query;
  };
  // Both `+` and `%20` decode to a space, the first of two equal keys wins, and a key without `=`
  // has an empty value. Escapes are decoded after splitting, so `a%3Db%26c` stays one value,
  // `a=b&c`.
  const std::vector<Case> cases = {
      {"/weekly?week=x&mode=second", "/weekly", {{"week", "x"}, {"mode", "second"}}},
      {"/search?q=a+b%20c", "/search", {{"q", "a b c"}}},
      {"/search?q=%ED%95%9C%EA%B8%80", "/search", {{"q", "한글"}}},
      {"/x?k=1&k=2&flag", "/x", {{"k", "1"}, {"flag", ""}}},
      {"/x?e=a%3Db%26c", "/x", {{"e", "a=b&c"}}},
      {"", "/", {}},
  };
  for (const Case& c : cases) {
    const RouteMatch m = RouteMatch::parse(c.location);
    EXPECT_EQ(m.path, c.path) << c.location;
    EXPECT_EQ(m.query, c.query) << c.location;
  }
}

TEST(AppRouterTest, GoPushPopAndPageKeys) {
  AppRouter router(table(), nullptr);
  RouterPageModel* model = router.pages();
  router.go("/");
  ASSERT_EQ(model->rowCount(), 1);
  EXPECT_EQ(router.location(), "/");
  EXPECT_FALSE(router.canPop());

  router.push("/a?x=1");
  router.push("/a?x=1");  // pushing the same location twice gives two pages
  EXPECT_EQ(model->rowCount(), 3);
  EXPECT_EQ(router.top()->params.value("x"), "1");
  router.pop();
  router.pop();
  router.pop();  // the last page is never popped
  EXPECT_EQ(model->rowCount(), 1);
  EXPECT_EQ(router.location(), "/");

  // Same key: the row (and its screen) stays and takes the new parameters.
  router.go("/keyed?id=1&mode=first");
  const quint64 serial = router.top()->serial;
  // The spies start after the first keyed page is in place and keep counting to the end of the
  // test: no removal for the same key, then one in total when the key changes.
  QSignalSpy removed(model, &QAbstractItemModel::rowsRemoved);
  QSignalSpy changed(model, &QAbstractItemModel::dataChanged);
  router.go("/keyed?id=1&mode=second");
  EXPECT_EQ(removed.count(), 0);
  EXPECT_EQ(changed.count(), 1);
  EXPECT_EQ(router.top()->serial, serial);
  EXPECT_EQ(router.top()->params.value("mode"), "second");
  EXPECT_EQ(router.location(), "/keyed?id=1&mode=second");
  // Another key: a new page.
  router.go("/keyed?id=2&mode=second");
  EXPECT_EQ(removed.count(), 1);
  EXPECT_NE(router.top()->serial, serial);

  // The plus sign has to be written as `%2B`, since parsing reads a bare `+` as a space. The
  // goNamed call below proves the round trip by getting `a+b c` back.
  EXPECT_EQ(router.locationForName("keyed", {{"id", "7"}, {"mode", "a+b c"}}), "/keyed?id=7&mode=a%2Bb%20c");
  router.goNamed("keyed", {{"id", "7"}, {"mode", "a+b c"}});
  EXPECT_EQ(router.top()->params.value("mode"), "a+b c");
  EXPECT_THROW(router.goNamed("nope"), std::invalid_argument);
}

TEST(AppRouterTest, RedirectsAreFollowedUpToTheLimitThenEndOnAnErrorPage) {
  // /hopN goes to /hop(N+1) while N < last.
  int last = 0;
  // `last` is captured by reference, so the test can lengthen the chain between two navigations of
  // the same router.
  AppRouter router(table(), [&](const RouteMatch& m) -> std::optional<QString> {
    if (m.path == "/a") return QString("/a");  // pointing at itself means stay
    if (!m.path.startsWith("/hop")) return std::nullopt;
    // `/hop` is four characters long, so `/hop3` leaves `3`.
    const int n = m.path.mid(4).toInt();
    if (n >= last) return std::nullopt;
    return QString("/hop%1").arg(n + 1);
  });
  testing::LogCapture log;

  last = 5;  // five redirects: allowed
  router.go("/hop0");
  EXPECT_EQ(router.location(), "/hop5");
  EXPECT_EQ(router.top()->component, "HopPage");

  last = 6;  // a sixth: the rules are looping
  router.go("/hop0");
  EXPECT_EQ(router.top()->component, AppRouter::kErrorComponent);
  const QString expected =
      "Too many redirects (more than 5): /hop0 -> /hop1 -> /hop2 -> /hop3 -> /hop4 -> /hop5 -> /hop6";
  EXPECT_EQ(router.top()->params.value("message").toString(), expected);
  EXPECT_EQ(log.lines(), QStringList{"AppRouter: " + expected});

  // The callback answers `/a` with `/a`. Were that counted as a redirect, this would end on the
  // error page too.
  router.go("/a");
  EXPECT_EQ(router.top()->component, "APage");
}

TEST(AppRouterTest, AnUnknownPathShowsAnEmptyPageThenGoesHome) {
  AppRouter router(table(), nullptr);
  router.go("/a");
  router.go("/nowhere?x=1");
  // Checked before the event loop runs: the empty page is there as soon as go() returns, and the
  // move to `/` comes later.
  ASSERT_TRUE(router.top()->notFound);
  EXPECT_TRUE(router.top()->component.isEmpty());
  EXPECT_EQ(router.location(), "/nowhere?x=1");
  ASSERT_TRUE(testing::spinUntil([&] { return router.location() == "/"; }));
  EXPECT_EQ(router.top()->component, "RootPage");

  // Navigating away before the empty frame is over wins.
  router.go("/nowhere");
  router.go("/b");
  bool later = false;  // queued after the router's own check
  QTimer::singleShot(0, [&] { later = true; });
  ASSERT_TRUE(testing::spinUntil([&] { return later; }));
  // Had the check queued for `/nowhere` still acted, the location would be `/` by now.
  EXPECT_EQ(router.location(), "/b");
}

TEST(AppRouterTest, CallersCanWaitForPushedPagesToClose) {
  AppRouter router(table(), nullptr);
  router.go("/");
  auto waiting = router.pushPage("LegalPage", {{"url", "https://example.org/terms"}, {"title", "Terms"}});
  EXPECT_EQ(router.top()->component, "LegalPage");
  EXPECT_EQ(router.location(), "/");  // a page pushed directly has no location of its own
  router.pop(QVariant("closed"));
  EXPECT_EQ(testing::await(std::move(waiting)).toString(), "closed");

  auto replaced = router.pushAndWait("/a");
  EXPECT_EQ(router.location(), "/a");
  router.go("/b");  // the pushed page leaves with the whole stack
  // A waiter whose page is removed by go() is still completed, with an invalid QVariant, so it can
  // tell this from a pop that carried a value.
  EXPECT_FALSE(testing::await(std::move(replaced)).isValid());
}

}  // namespace
}  // namespace tarvo
