// The footer: its links and notice in both languages, and clicks on the real scene reaching the URL
// opener.

#include "core/locale/locale_provider.h"
#include "core/widgets/copyright_footer_state.h"
#include "platform/runtime/error_hook.h"
#include "support/async.h"
#include "support/log_capture.h"
#include "widget_scene.h"

#include <gtest/gtest.h>

#include <QSignalSpy>
#include <QTest>

namespace tarvo {
namespace {

using testing::FakeUrlOpener;
using testing::WidgetScene;

// Fills the two settings the footer content is built from. footerNotice holds the Korean text
// first and the English one second; swapping them would show each notice in the other language.
BackendConfig configWithWebsite(const QString& base) {
  BackendConfig config;
  config.websiteBase = base;
  config.footerNotice = {QStringLiteral("© 타르보"), QStringLiteral("© Tarvo")};
  return config;
}

// Checks the content function alone, with no scene. An address is the base plus terms or privacy,
// a language suffix and .html, so Korean gets terms_ko.html and English terms_en.html.
TEST(CopyrightFooterContentTest, LinksAndNoticeOfEachLanguage) {
  struct Case {
    const char* base;
    bool isKorean;
    CopyrightFooterContent expected;
  };
  // Text that is no address is treated like an empty base: the two QUrls are empty, while the
  // labels and the notice still follow the language.
  const std::vector<Case> cases = {
      {"https://tarvo.example/",
       true,
       {"이용약관", QUrl("https://tarvo.example/terms_ko.html"), "개인정보처리방침",
        QUrl("https://tarvo.example/privacy_ko.html"), "© 타르보"}},
      {"https://tarvo.example/",
       false,
       {"Terms of Service", QUrl("https://tarvo.example/terms_en.html"), "Privacy Policy",
        QUrl("https://tarvo.example/privacy_en.html"), "© Tarvo"}},
      // a base without its final "/" gets one, so the page stays inside the base's folder
      {"https://tarvo.example/legal",
       false,
       {"Terms of Service", QUrl("https://tarvo.example/legal/terms_en.html"), "Privacy Policy",
        QUrl("https://tarvo.example/legal/privacy_en.html"), "© Tarvo"}},
      // no website: labels without addresses
      {"", true, {"이용약관", QUrl(), "개인정보처리방침", QUrl(), "© 타르보"}},
      {"not an address", false, {"Terms of Service", QUrl(), "Privacy Policy", QUrl(), "© Tarvo"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.base) + (c.isKorean ? " ko" : " en"));
    EXPECT_EQ(copyrightFooterContent(configWithWebsite(QString::fromUtf8(c.base)), c.isKorean), c.expected);
  }
}

// Page lays its footer out below the content area, which the list fills. The 200 rows of 30 pixels
// are 6000 pixels high, far more than the 500 pixel view, so there is something to scroll. The
// object names let the tests find the items.
const QByteArray kFooterInPage =
    "import QtQuick\nimport QtQuick.Controls\nimport TarvoApp\n"
    "Page {\n"
    "  footer: CopyrightFooter { objectName: 'footer' }\n"
    "  ListView { objectName: 'list'; anchors.fill: parent; model: 200\n"
    "    delegate: Text { text: 'row ' + index; height: 30 } }\n"
    "}\n";

TEST(CopyrightFooterSceneTest, ClicksOpenThePagesOfTheActiveLanguageInTheSystem) {
  WidgetScene scene(configWithWebsite("https://tarvo.example/"));
  ASSERT_TRUE(scene.load(kFooterInPage, {700, 500}));
  QQuickItem* terms = scene.itemNamed("footerTermsLink");
  QQuickItem* privacy = scene.itemNamed("footerPrivacyLink");
  QQuickItem* notice = scene.itemNamed("footerNotice");
  // Stops here if an item was not found, since the lines below dereference these pointers.
  ASSERT_TRUE(terms && privacy && notice);
  EXPECT_EQ(terms->property("text").toString(), "이용약관") << "Korean is the default language";
  EXPECT_EQ(notice->property("text").toString(), "© 타르보");

  QTest::mouseClick(&scene.view(), Qt::LeftButton, {}, WidgetScene::centreOf(terms));
  // The launch is waited for, because it need not have happened by the time mouseClick returns.
  ASSERT_TRUE(testing::spinUntil([&] { return scene.opener->launched().size() == 1; }));
  EXPECT_EQ(scene.opener->calls, (QList<FakeUrlOpener::Call>{{"canLaunch", QUrl("https://tarvo.example/terms_ko.html")},
                                                             {"launch", QUrl("https://tarvo.example/terms_ko.html")}}))
      << "asks first, then opens";

  // The language toggle redraws the footer in English with the English pages.
  scene.container().notifier(localeProvider)->toggle();
  // The pointers fetched before the toggle are read again, so the same items must take on the new
  // text. A footer that rebuilt its items would leave them dangling.
  EXPECT_EQ(terms->property("text").toString(), "Terms of Service");
  EXPECT_EQ(privacy->property("text").toString(), "Privacy Policy");
  EXPECT_EQ(notice->property("text").toString(), "© Tarvo");
  QTest::mouseClick(&scene.view(), Qt::LeftButton, {}, WidgetScene::centreOf(privacy));
  // The opener still holds the launch from the first click, so the second one brings the count to
  // 2 and its address comes last.
  ASSERT_TRUE(testing::spinUntil([&] { return scene.opener->launched().size() == 2; }));
  EXPECT_EQ(scene.opener->launched().last(), QUrl("https://tarvo.example/privacy_en.html"));

  // The footer stays where it is while the content above it scrolls.
  const QPointF before = notice->mapToScene({0, 0});
  QQuickItem* list = scene.itemNamed("list");
  QTest::mouseClick(&scene.view(), Qt::LeftButton, {}, WidgetScene::centreOf(list));
  // The position is within the list's range: 6000 minus a list height of at most 500 leaves 5500
  // or more.
  list->setProperty("contentY", 2000);
  // Its height on the page is what scrolling would change (its x may still settle by a pixel while the
  // English text is laid out again).
  EXPECT_EQ(notice->mapToScene({0, 0}).y(), before.y());
  // The notice's centre lies below the list's bottom edge, so the footer takes its own room
  // instead of covering rows.
  EXPECT_GT(WidgetScene::centreOf(notice).y(), list->mapToScene({0, list->height()}).y());
}

TEST(CopyrightFooterSceneTest, AnAddressTheSystemCannotOpenDoesNothingAndAFailingOpenerReachesTheHook) {
  WidgetScene scene(configWithWebsite("https://tarvo.example/"));
  ASSERT_TRUE(scene.load(kFooterInPage, {700, 500}));
  QQuickItem* terms = scene.itemNamed("footerTermsLink");
  ASSERT_TRUE(terms);

  scene.opener->canOpen = false;
  QTest::mouseClick(&scene.view(), Qt::LeftButton, {}, WidgetScene::centreOf(terms));
  // Waits for the question itself, as launched stays empty here and would give no sign that the
  // click had been handled.
  ASSERT_TRUE(testing::spinUntil([&] { return !scene.opener->calls.isEmpty(); }));
  EXPECT_EQ(scene.opener->calls.size(), 1) << "only the question, no attempt to open";
  EXPECT_TRUE(scene.opener->launched().isEmpty());

  std::vector<QString> hooked;
  // The hook captures hooked by reference, so it must not outlive the test body. It joins context
  // and error into one string, which lets a single comparison below check both.
  runtime::setUncaughtErrorHook([&](std::exception_ptr error, const QString& context) {
    hooked.push_back(context + ": " + runtime::describeError(error));
  });
  // canOpen has to be true again, or the footer would stop after the question and the failing
  // launch would not be reached.
  scene.opener->canOpen = true;
  scene.opener->failLaunch = true;
  QTest::mouseClick(&scene.view(), Qt::LeftButton, {}, WidgetScene::centreOf(terms));
  ASSERT_TRUE(testing::spinUntil([&] { return !hooked.empty(); }));
  runtime::setUncaughtErrorHook({});
  EXPECT_EQ(hooked.front(), "CopyrightFooter._launchUrl: the system could not open the address");
  EXPECT_TRUE(terms->isVisible()) << "the screen is unaffected";
}

}  // namespace
}  // namespace tarvo
