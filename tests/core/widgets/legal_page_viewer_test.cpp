// The page viewer against a loopback web server: what a download shows (any answer restyled, failures
// as text), the theme of the moment, results that arrive late, the navigation answers; then the real
// viewer opened through the router with its web view, clicked with the mouse.

#include "core/widgets/legal_page_state.h"
#include "support/async.h"
#include "support/loopback_web_server.h"
#include "web_engine_sandbox.h"
#include "widget_scene.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>

#include <QSignalSpy>
#include <QTest>

#include <unistd.h>

namespace tarvo {
namespace {

// The web engine starts its own processes; on a busy machine its first page can take many seconds. The waits
// end as soon as the page is there, so this is only the bound after which a test gives up.
constexpr int kWebWaitMs = 60000;

using testing::LoopbackWebServer;
using testing::spinUntil;
using testing::WidgetScene;

// Holds each text that the restyling looks for, so a shown page differs visibly from the served
// one. The Korean heading shows that the bytes were read as UTF-8.
const QByteArray kPage =
    "<!doctype html><html><head><title>Terms</title><style>body{font-family: -apple-system}</style></head>"
    "<body><h1>약관</h1></body></html>";

// The server listens on a loopback address, so only its own port counts as the website, and a
// second server in the same test is another site.
BackendConfig siteAt(const LoopbackWebServer& server) {
  BackendConfig config;
  config.websiteBase = server.url("/site/").toString();
  return config;
}

// A viewer state attached to the scene's container, as the page makes it.
std::unique_ptr<LegalPageState> openState(WidgetScene& scene, const QUrl& url) {
  // Address, title and theme are set before start(), because the download begins there and uses
  // them. The caller owns the state and ends it by letting it go.
  auto state = std::make_unique<LegalPageState>();
  state->setUrl(url.toString());
  state->setTitle(QStringLiteral("Terms"));
  state->setTheme(scene.scope().theme());
  state->start(scene.containerPointer());
  return state;
}

// True for a page that is shown and for one that failed, so tests ask hasError() after waiting for
// it.
bool settled(const LegalPageState& state) { return !state.loading(); }

TEST(LegalPageStateTest, ShowsAnyAnswerRestyledAndFailuresAsTheirText) {
  LoopbackWebServer server;
  WidgetScene scene(siteAt(server));
  server.setPage("/site/terms_en.html", {200, "text/html; charset=utf-8", kPage});
  server.setPage("/site/gone.html", {404, "text/html", "<html><body><p>Not here</p></body></html>"});
  // The byte e9 is an accented letter in Latin-1, but followed by an ordinary character it is not
  // valid UTF-8, so this page must fail and not be shown with a replaced letter.
  server.setPage("/site/latin1.html", {200, "text/html", "<html><body>caf\xe9</body></html>"});
  // One byte over the limit, the smallest page that has to be refused.
  server.setPage("/site/huge.html", {200, "text/html", QByteArray(LegalPageState::kMaxPageBytes + 1, 'x')});
  server.setPage("/site/empty.html", {200, "text/html", ""});

  struct Case {
    const char* name;
    QUrl url;
    QString shownContains;  // "" when the page fails
    QString error;          // "" when the page is shown; "*" for any non-empty text
  };
  const std::vector<Case> cases = {
      {"page", server.url("/site/terms_en.html"), "font-family: 'Noto Sans KR', -apple-system", ""},
      {"not found is shown like any page", server.url("/site/gone.html"), "<p>Not here</p>", ""},
      {"empty answer", server.url("/site/empty.html"), "", ""},
      {"bad UTF-8", server.url("/site/latin1.html"), "", "The page is not valid UTF-8 text."},
      {"too large", server.url("/site/huge.html"), "", "The page is larger than 2 MB and cannot be shown."},
      {"unreachable host", testing::unreachableLoopbackUrl("/site/terms_en.html"), "", "*"},
      {"file address", QUrl("file:///etc/passwd"), "", "Only http and https pages can be shown: file:///etc/passwd"},
      {"no website configured", QUrl(), "", "No address for this page: the website's base address is not configured."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto state = openState(scene, c.url);
    // Checked before events are handled: an address that cannot be used may fail inside start(),
    // while the others are still loading. A state that is neither would leave the viewer without
    // anything to show.
    EXPECT_TRUE(state->loading() || state->hasError());
    ASSERT_TRUE(spinUntil([&] { return settled(*state); }, kWebWaitMs));
    if (c.error.isEmpty()) {
      EXPECT_FALSE(state->hasError()) << state->errorText().toStdString();
      // The serial counts the pages handed over for showing: 1 after the single download here and
      // 0 in the failed cases.
      EXPECT_EQ(state->contentSerial(), 1);
      EXPECT_TRUE(state->html().contains(c.shownContains)) << state->html().left(300).toStdString();
      EXPECT_EQ(state->baseUrl(), c.url) << "relative links resolve against the page";
    } else {
      EXPECT_EQ(state->contentSerial(), 0);
      EXPECT_TRUE(state->html().isEmpty());
      // The text for a host that cannot be reached comes from the network layer and may differ
      // between systems, so only its presence is checked.
      if (c.error == "*") {
        EXPECT_FALSE(state->errorText().isEmpty());
      } else {
        EXPECT_EQ(state->errorText(), c.error);
      }
    }
  }
}

// A download is shown only when every redirect on its way stays on the website; the final address is the
// base of the page's links. A redirect elsewhere (another port of this machine counts as another site) is
// refused before that host is even asked.
TEST(LegalPageStateTest, ARedirectOffTheWebsiteIsRefusedAndTheFinalAddressIsTheBase) {
  LoopbackWebServer server;
  // Runs on the same machine with another port, which is enough to count as another site.
  LoopbackWebServer elsewhere;
  WidgetScene scene(siteAt(server));
  elsewhere.setPage("/evil.html", {200, "text/html", "<html><body><script>steal()</script></body></html>"});
  const QByteArray evil = elsewhere.url("/evil.html").toEncoded();
  // Leads to the same machine and port as the address above, but the host is written as a name,
  // and the rule compares hosts as they are written.
  const QByteArray evilByName = "http://localhost:" + QByteArray::number(elsewhere.port()) + "/evil.html";
  const auto redirect = [](const QByteArray& to) { return LoopbackWebServer::Page{302, "text/html", "", to}; };
  server.setPage("/site/moved.html", redirect("/site/terms_en.html"));
  server.setPage("/site/terms_en.html", {200, "text/html", kPage});
  server.setPage("/site/away.html", redirect(evil));
  // The first hop stays on the site and only the second leaves it, so a check of just the first
  // redirect would let this one through.
  server.setPage("/site/hop.html", redirect("/site/away.html"));
  server.setPage("/site/by-name.html", redirect(evilByName));
  // Without a scheme the address takes over http from the page, yet it names its own host and
  // port, so it must be resolved before it is judged.
  server.setPage("/site/relative.html", redirect("//127.0.0.1:" + QByteArray::number(elsewhere.port()) + "/evil.html"));
  server.setPage("/site/file.html", redirect("file:///etc/passwd"));
  server.setPage("/site/hops.html", redirect("/site/moved.html"));
  // Every answer points to itself and stays on the site, so only the limit on the number of
  // redirects can end this download.
  server.setPage("/site/loop.html", redirect("/site/loop.html"));

  struct Case {
    const char* name;
    QString path;
    QUrl base;      // empty when refused
    QString error;  // "" when shown; "*" for any text
  };
  // The target of the refused redirect follows this text. For the page that hops within the site
  // first, it is the last address, not the one in between.
  const QString refused = QStringLiteral("The page moved off the website and is not shown: ");
  const std::vector<Case> cases = {
      {"moved within the site", "/site/moved.html", server.url("/site/terms_en.html"), ""},
      {"two hops within the site", "/site/hops.html", server.url("/site/terms_en.html"), ""},
      {"to another port of this machine", "/site/away.html", {}, refused + elsewhere.url("/evil.html").toString()},
      {"within the site, then away", "/site/hop.html", {}, refused + elsewhere.url("/evil.html").toString()},
      {"to the same machine by another name", "/site/by-name.html", {}, refused + QString::fromLatin1(evilByName)},
      {"scheme-relative to another port", "/site/relative.html", {}, refused + elsewhere.url("/evil.html").toString()},
      {"to a file", "/site/file.html", {}, refused + "file:///etc/passwd"},
      {"round in a circle", "/site/loop.html", {}, "The page was redirected more than 10 times and is not shown."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto state = openState(scene, server.url(c.path));
    ASSERT_TRUE(spinUntil([&] { return settled(*state); }, kWebWaitMs));
    if (c.error.isEmpty()) {
      EXPECT_FALSE(state->hasError()) << state->errorText().toStdString();
      EXPECT_TRUE(state->html().contains("약관"));
      EXPECT_EQ(state->baseUrl(), c.base) << "relative links resolve against the page's final address";
    } else {
      EXPECT_EQ(state->contentSerial(), 0);
      EXPECT_TRUE(state->html().isEmpty());
      if (c.error == "*") {
        EXPECT_FALSE(state->errorText().isEmpty());
      } else {
        EXPECT_EQ(state->errorText(), c.error);
      }
    }
  }
  // Checked once after all cases, so it covers each way of leaving: a refusal that came only after
  // asking the other server would be counted here.
  EXPECT_EQ(elsewhere.requestCount("/evil.html"), 0) << "the other host was never asked";
}

TEST(LegalPageStateTest, AThemeChangeDuringTheFirstDownloadShowsOnlyTheNewestOne) {
  // Both orders are needed. When the older answer comes last it must not replace the newer page,
  // and when it comes first it must not be shown for a moment either.
  for (const bool newestAnswersFirst : {false, true}) {
    SCOPED_TRACE(newestAnswersFirst ? "newest answers first" : "oldest answers first");
    LoopbackWebServer server;
    WidgetScene scene(siteAt(server));
    server.setPage("/site/terms_en.html", {200, "text/html", kPage});
    // Held before the state starts, so the first download is sure to be still waiting when the
    // theme changes.
    server.hold("/site/terms_en.html");
    auto state = openState(scene, server.url("/site/terms_en.html"));
    ASSERT_TRUE(spinUntil([&] { return server.waitingCount("/site/terms_en.html") == 1; }));

    scene.scope().theme()->setDark(true, false);
    ASSERT_TRUE(spinUntil([&] { return server.waitingCount("/site/terms_en.html") == 2; }))
        << "the change starts a second download";
    // Attached while both answers are held, so it counts just the content that the release brings.
    QSignalSpy content(state.get(), &LegalPageState::contentChanged);
    server.release("/site/terms_en.html", newestAnswersFirst);
    ASSERT_TRUE(spinUntil([&] { return settled(*state); }));
    // Let the other answer arrive too.
    ASSERT_TRUE(spinUntil([&] { return server.requestCount("/site/terms_en.html") == 2 && content.count() >= 1; }));
    // A dropped answer gives no signal to wait for, so the test allows some time in which a second
    // change of content could still show up.
    QTest::qWait(50);
    EXPECT_EQ(content.count(), 1) << "the older download's answer is dropped";
    EXPECT_TRUE(state->html().contains("<body class=\"dark\">"));

    // Once shown, a theme change does not reload.
    scene.scope().theme()->setDark(false, false);
    QTest::qWait(50);
    // The count stays at two and the page keeps its dark class although the theme is light again:
    // the theme starts a new download only as long as nothing has been shown.
    EXPECT_EQ(server.requestCount("/site/terms_en.html"), 2);
    EXPECT_TRUE(state->html().contains("<body class=\"dark\">"));
  }
}

TEST(LegalPageStateTest, AResultAfterTheViewerClosedIsDropped) {
  LoopbackWebServer server;
  WidgetScene scene(siteAt(server));
  server.setPage("/site/terms_en.html", {200, "text/html", kPage});
  server.hold("/site/terms_en.html");
  auto state = openState(scene, server.url("/site/terms_en.html"));
  ASSERT_TRUE(spinUntil([&] { return server.waitingCount("/site/terms_en.html") == 1; }));
  // Becomes null when the state is destroyed, which shows that closing really ended it and that
  // the pending download did not keep it alive.
  QPointer<LegalPageState> watch(state.get());
  // Destroyed before the answer is released. The wait that follows handles events, so an answer
  // that still reached the old state would be noticed there.
  state.reset();
  server.release("/site/terms_en.html");
  QTest::qWait(100);
  EXPECT_FALSE(watch);
}

TEST(LegalPageStateTest, NavigationAnswersAndWhatGoesToTheSystem) {
  LoopbackWebServer server;
  WidgetScene scene(siteAt(server));
  server.setPage("/site/terms_en.html", {200, "text/html", kPage});
  auto state = openState(scene, server.url("/site/terms_en.html"));
  // Looks like the address a web view asks about when it is given a page as text, so the state has
  // to tell its own load from a link of the same form.
  const QString ownLoad = "data:text/html;charset=UTF-8,%3Chtml%3E";
  EXPECT_EQ(state->decideNavigation(ownLoad, true), LegalPageState::Block) << "nothing was handed over yet";
  ASSERT_TRUE(spinUntil([&] { return settled(*state); }));

  // Once the page is ready, one load of its own is permitted. Asking from an embedded frame must
  // not use that up: this answer is Block, the next one from the main frame is Proceed, and the
  // one after that is Block again.
  EXPECT_EQ(state->decideNavigation(ownLoad, false), LegalPageState::Block) << "not in an embedded frame";
  EXPECT_EQ(state->decideNavigation(ownLoad, true), LegalPageState::Proceed) << "the viewer's own page";
  EXPECT_EQ(state->decideNavigation(ownLoad, true), LegalPageState::Block) << "only once";
  EXPECT_EQ(state->decideNavigation(server.url("/site/privacy_en.html").toString(), true), LegalPageState::Proceed);
  EXPECT_EQ(state->decideNavigation("https://elsewhere.example/", true), LegalPageState::Block);
  EXPECT_EQ(state->decideNavigation("https://elsewhere.example/", false), LegalPageState::Proceed);
  EXPECT_EQ(state->decideNavigation("http://127.0.0.1:1/admin", true), LegalPageState::Block)
      << "another service on this machine is not the site";
  // None of the answers so far may have reached the system, including the blocked ones.
  EXPECT_TRUE(scene.opener->calls.isEmpty());

  // The view gets Block even for links that are opened, because the page must not change inside
  // the viewer; the address goes to the opener instead.
  EXPECT_EQ(state->decideNavigation("https://github.com/tarvo", true), LegalPageState::Block);
  EXPECT_EQ(state->decideNavigation("mailto:help@tarvo.example?subject=Hi&attach=/etc/passwd", true),
            LegalPageState::Block);
  // The opener is called later and not within the answer, so the test waits before it compares.
  // The order of the links is kept, and the mail link has lost its attach field.
  ASSERT_TRUE(spinUntil([&] { return scene.opener->launched().size() == 2; }));
  EXPECT_EQ(scene.opener->launched(),
            (QList<QUrl>{QUrl("https://github.com/tarvo"), QUrl("mailto:help@tarvo.example?subject=Hi")}));

  // A failing opener changes nothing for the viewer.
  scene.opener->failLaunch = true;
  EXPECT_EQ(state->decideNavigation("https://apps.apple.com/app/id1", true), LegalPageState::Block);
  // The fake opener records the call even when it fails, so the count goes from two to three.
  ASSERT_TRUE(spinUntil([&] { return scene.opener->launched().size() == 3; }));
  EXPECT_FALSE(state->hasError());

  // From here on the page counts as shown. A failure reported afterwards is ignored, so the reader
  // does not lose a page that is already there.
  state->pageFinished();
  EXPECT_EQ(state->decideNavigation(ownLoad, true), LegalPageState::Block);
  state->pageFailed("late failure");
  EXPECT_FALSE(state->hasError()) << "a page that has been shown stays";
}

// ---- the real viewer with its web view ----------------------------------------------------------------

const QByteArray kRouterScene = "import QtQuick\nimport TarvoApp\nRouterView { router: Shell.router }\n";

// A page whose whole body is one link.
QByteArray pageWithLink(const QByteArray& title, const QByteArray& href) {
  // The link fills the whole page, so a click anywhere in the body hits it and the tests need no
  // position of the text. The title lets them recognise the page in the web view.
  return "<!doctype html><html><head><meta charset=\"utf-8\"><title>" + title +
         "</title><style>html,body{margin:0;height:100%}a{display:block;width:100%;height:100%}</style></head>"
         "<body><a id=\"link\" href=\"" +
         href + "\">link</a></body></html>";
}

// Null while there is no web view below the window, which is also how a test proves that a failed
// page has none.
QQuickItem* webViewOf(WidgetScene& scene) { return testing::webViewBelow(scene.view().contentItem()); }

// The router's view over a scene whose website is `site`, on a page below the viewers.
class ViewerScene {
 public:
  explicit ViewerScene(const LoopbackWebServer& site) : scene(siteAt(site)) {
    // The router is taken from the scene after it has loaded, and then moved to a plain page, so
    // that a viewer opens on top of something and closing it has a page to return to.
    EXPECT_TRUE(scene.load(kRouterScene, {600, 500}));
    router = scene.scope().router();
    router->go("/firebase-setup");
  }
  // Opens a viewer as the screens do; with a title to wait for, waits until the web view shows that page.
  QQuickItem* open(const QUrl& url, const QString& title, const QString& shownTitle = {}) {
    router->openPage("LegalPage", {{"url", url.toString()}, {"title", title}});
    // A page that fails gets no web view, so a caller that expects a failure leaves the shown
    // title out and waits for the error text itself.
    if (shownTitle.isEmpty()) return nullptr;
    QQuickItem* web = nullptr;
    EXPECT_TRUE(spinUntil(
        [&] {
          // The web view is looked up anew each time because it appears only after the download.
          // An idle view is not enough, as it may not have begun with the page yet; the title
          // shows that it is the expected one.
          return (web = webViewOf(scene)) && !web->property("loading").toBool() &&
                 web->property("title").toString() == shownTitle;
        },
        kWebWaitMs))
        << "the page is shown in the web view";
    return web;
  }
  // A left click in the middle of the viewer's body.
  void clickBody() { QTest::mouseClick(&scene.view(), Qt::LeftButton, {}, QPoint(300, 300)); }

  WidgetScene scene;
  // Belongs to the scene's scope, so it is valid as long as the scene above it.
  AppRouter* router = nullptr;
};

TEST(LegalPageViewerTest, OpensThroughTheRouterShowsThePageAndSendsClicksThroughTheRule) {
  LoopbackWebServer server;
  server.setPage("/site/manual_en.html", {200, "text/html", pageWithLink("User guide", "https://github.com/tarvo")});
  ViewerScene viewer(server);
  // Counted before opening, so the checks ask for one page more and later for the same number
  // again, whatever lies below.
  const int below = viewer.router->pages()->rowCount();
  QQuickItem* web = viewer.open(server.url("/site/manual_en.html"), "UserGuide", "User guide");
  ASSERT_TRUE(web);
  EXPECT_EQ(viewer.router->pages()->rowCount(), below + 1);
  EXPECT_EQ(viewer.scene.itemNamed("legalTitle")->property("text").toString(), "UserGuide");
  EXPECT_FALSE(viewer.scene.itemNamed("legalProgress")->isVisible());

  // A click on the link: blocked in the view, handed to the system.
  // A page that has just loaded may not take input yet on a busy machine: click again each second until
  // the link is handed over.
  QElapsedTimer sinceClick;
  ASSERT_TRUE(spinUntil(
      [&] {
        // The timer is invalid before its first start, so the first pass clicks at once; later
        // passes click only when more than a second has gone by.
        if (!sinceClick.isValid() || sinceClick.elapsed() > 1000) {
          viewer.clickBody();
          sinceClick.start();
        }
        return !viewer.scene.opener->launched().isEmpty();
      },
      kWebWaitMs));
  // Repeated clicks may hand the link over more than once, so the first entry is compared and not
  // the whole list.
  EXPECT_EQ(viewer.scene.opener->launched().first(), QUrl("https://github.com/tarvo"));
  // Leaves time for a navigation that was wrongly let through to change the title.
  QTest::qWait(200);
  EXPECT_EQ(web->property("title").toString(), "User guide") << "the viewer stays on its page";

  // Back closes the viewer.
  QTest::mouseClick(&viewer.scene.view(), Qt::LeftButton, {},
                    WidgetScene::centreOf(viewer.scene.itemNamed("legalBackButton")));
  ASSERT_TRUE(spinUntil([&] { return viewer.router->pages()->rowCount() == below; }));
}

// Run as root, the web engine refuses to start with its sandbox: the host switches it off before any page
// (the test environment's own switch is taken away first), and the page shows.
TEST(LegalPageViewerTest, AsRootAPageOpensOnceTheHostSwitchedTheSandboxOff) {
  if (::geteuid() != 0) GTEST_SKIP() << "only root runs the web engine without its sandbox";
  qunsetenv("QTWEBENGINE_DISABLE_SANDBOX");
  EXPECT_EQ(host::switchOffWebEngineSandboxForRoot().toStdString(),
            "host: running as root: the web pages open without the web engine's sandbox (it does not run as root)");
  // The line for the log is returned by the first call only, so a host that calls this again
  // prints nothing.
  EXPECT_TRUE(host::switchOffWebEngineSandboxForRoot().isEmpty()) << "said once";
  LoopbackWebServer server;
  server.setPage("/site/manual_en.html", {200, "text/html", pageWithLink("User guide", "https://github.com/tarvo")});
  ViewerScene viewer(server);
  QQuickItem* web = viewer.open(server.url("/site/manual_en.html"), "UserGuide", "User guide");
  ASSERT_TRUE(web);
  ASSERT_TRUE(spinUntil([&] { return web->property("title").toString() == "User guide"; }, kWebWaitMs));
}

TEST(LegalPageViewerTest, ALinkToAnotherSiteDoesNothingAndAFailedDownloadShowsItsText) {
  LoopbackWebServer server;
  server.setPage("/site/terms_en.html", {200, "text/html", pageWithLink("Terms", "https://elsewhere.example/")});
  server.setPage("/site/privacy_en.html", {200, "text/html", "caf\xe9"});
  ViewerScene viewer(server);
  QQuickItem* web = viewer.open(server.url("/site/terms_en.html"), "Terms", "Terms");
  ASSERT_TRUE(web);
  viewer.clickBody();
  // A blocked link gives no signal, so the test waits a fixed time and then checks that the page
  // is unchanged and the opener was not called in any way.
  QTest::qWait(500);
  EXPECT_EQ(web->property("title").toString(), "Terms");
  EXPECT_TRUE(viewer.scene.opener->calls.isEmpty());
  // Closes the first viewer, web view included. Otherwise the search for a web view at the end of
  // the test could find this one.
  viewer.router->pop();

  viewer.open(server.url("/site/privacy_en.html"), "Privacy");
  ASSERT_TRUE(spinUntil([&] {
    QQuickItem* error = viewer.scene.itemNamed("legalError");
    return error && error->isVisible();
  }));
  EXPECT_EQ(viewer.scene.itemNamed("legalError")->property("text").toString(), "The page is not valid UTF-8 text.");
  EXPECT_EQ(webViewOf(viewer.scene), nullptr) << "no web view for a failed page";
}

TEST(LegalPageViewerTest, ScriptsStylesAndFontsComeOnlyFromTheSite) {
  LoopbackWebServer site;
  LoopbackWebServer other;
  // The other server's address without a path; the page below appends its own paths to it.
  const QByteArray elsewhere = other.url("").toString().toUtf8();
  site.setPage("/site/page.html",
               {200, "text/html",
                "<!doctype html><html><head><title>Mixed</title><link rel=\"stylesheet\" href=\"/site/own.css\">"
                "<link rel=\"stylesheet\" href=\"" +
                    elsewhere +
                    "/foreign.css\"><script src=\"/site/own.js\"></script>"
                    "<script src=\"" +
                    elsewhere +
                    "/foreign.js\"></script></head>"
                    "<body><img src=\"" +
                    elsewhere + "/picture.png\"></body></html>"});
  site.setPage("/site/own.css", {200, "text/css", "body{color:red}"});
  // The script adds to the title, so waiting for the longer title also proves that the site's own
  // script was allowed and ran.
  site.setPage("/site/own.js", {200, "text/javascript", "document.title = document.title + ' (own script ran)';"});
  ViewerScene viewer(site);
  ASSERT_TRUE(viewer.open(site.url("/site/page.html"), "Mixed", "Mixed (own script ran)"));
  // The picture stands after the foreign style and script in the page, so its request is a sign
  // that the page has been worked through, and the zero counts below mean refused rather than not
  // asked for yet.
  ASSERT_TRUE(spinUntil([&] { return other.requestCount("/picture.png") == 1; }, 5000))
      << "pictures load from anywhere";
  EXPECT_EQ(site.requestCount("/site/own.css"), 1);
  EXPECT_EQ(other.requestCount("/foreign.css"), 0);
  EXPECT_EQ(other.requestCount("/foreign.js"), 0);
}

}  // namespace
}  // namespace tarvo
