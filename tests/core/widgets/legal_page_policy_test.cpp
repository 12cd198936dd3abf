// The page viewer's pure rules: the restyling of a downloaded page, the navigation rule with crafted
// addresses, the mail link clean-up and the resource rule.

#include "core/widgets/legal_page_policy.h"

#include <gtest/gtest.h>

#include <QUrlQuery>

namespace tarvo {
namespace {

// Only the website is set; the other settings keep their defaults, and the GitHub and App Store
// hosts that the navigation cases expect come from there.
LegalPageHosts hostsFor(const QString& websiteBase) {
  BackendConfig config;
  config.websiteBase = websiteBase;
  return LegalPageHosts::fromConfig(config);
}

TEST(LegalPageRewriteTest, ChangesOnlyTheFirstOccurrenceOfEachText) {
  // Taken from the function under test's own helper, so the expected pages below stay right when
  // the font rules change; the next test looks at the rules themselves.
  const QString style = legalPageFontFaceStyle();
  struct Case {
    const char* name;
    QString html;
    bool dark;
    QString expected;
  };
  // Three texts are looked for: the opening head tag gets the style after it, the font list gets
  // one name in front, and in the dark theme the body tag gets a class. The match is exact, so
  // capital letters, a body tag with attributes or a missing space after the colon leave the page
  // as it was. In the case with doubled texts, the second of each pair must stay untouched.
  const std::vector<Case> cases = {
      {"all three, light", "<html><head><style>p{font-family: -apple-system}</style></head><body>x</body></html>",
       false,
       "<html><head>\n" + style +
           "<style>p{font-family: 'Noto Sans KR', -apple-system}</style></head><body>x</body></html>"},
      {"all three, dark", "<head></head><body>x</body>", true,
       "<head>\n" + style + "</head><body class=\"dark\">x</body>"},
      {"only the first of several", "<head><head><body><body>font-family: -apple-system;font-family: -apple-system",
       true,
       "<head>\n" + style +
           "<head><body class=\"dark\"><body>font-family: 'Noto Sans KR', -apple-system;font-family: -apple-system"},
      {"none of the texts", "<HTML><HEAD></HEAD><body class=\"x\">font-family:-apple-system</body>", true,
       "<HTML><HEAD></HEAD><body class=\"x\">font-family:-apple-system</body>"},
      {"light leaves the body alone", "<body>", false, "<body>"},
      {"empty page", "", true, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(rewriteLegalPageHtml(c.html, c.dark), c.expected);
  }
}

// The style names the font at both weights, 400 and 700, and points to installed fonts with
// local(). The two negative checks complement each other: one rules out any url() source, the
// other an address written in another form.
TEST(LegalPageRewriteTest, TheFontStyleFetchesNothing) {
  const QString style = legalPageFontFaceStyle();
  EXPECT_TRUE(style.contains("font-family:'Noto Sans KR'"));
  EXPECT_TRUE(style.contains("font-weight:400"));
  EXPECT_TRUE(style.contains("font-weight:700"));
  EXPECT_TRUE(style.contains("local('Noto Sans CJK KR')"));
  EXPECT_FALSE(style.contains("url(")) << "fonts come from the machine only";
  EXPECT_FALSE(style.contains("http"));
}

TEST(LegalPageNavigationTest, DecidesCraftedAddresses) {
  // The base has a path, but it does not narrow the rule: a page outside that path on the same
  // host still proceeds in the cases below.
  const LegalPageHosts hosts = hostsFor("https://tarvo.example/site/");
  using A = LinkAction;
  struct Case {
    const char* address;
    bool mainFrame;
    // Set when the viewer itself started the load. It is decided before all other rules, so even
    // an address on another site proceeds.
    bool ownLoad;
    A action;
    const char* external;  // expected address handed to the system, "" for none
  };
  // The cases for the site's name inside other addresses show that the host is parsed and
  // compared, not searched for as text. A subdomain needs the dot before the name, so a host that
  // merely ends in the same letters is blocked, and a name before an @ is user information, not
  // the host. The mail cases show that field names are matched without regard to case and that a
  // link without a recipient is blocked instead of being handed over.
  const std::vector<Case> cases = {
      // the viewer's own load proceeds whatever it is
      {"data:text/html;charset=UTF-8,%3Chtml%3E", true, true, A::proceed, ""},
      {"https://elsewhere.example/", true, true, A::proceed, ""},
      // the website and its subdomains
      {"https://tarvo.example/site/terms_en.html", true, false, A::proceed, ""},
      {"http://tarvo.example/other", true, false, A::proceed, ""},
      {"https://help.tarvo.example/x?theme=dark", true, false, A::proceed, ""},
      {"https://TARVO.EXAMPLE/upper", true, false, A::proceed, ""},
      // the website's host somewhere else in another site's address
      {"https://evil.example/tarvo.example/", true, false, A::block, ""},
      {"https://evil.example/?next=https://tarvo.example/", true, false, A::block, ""},
      {"https://evil.example/#tarvo.example", true, false, A::block, ""},
      {"https://tarvo.example.evil.example/", true, false, A::block, ""},
      {"https://eviltarvo.example/", true, false, A::block, ""},
      {"https://tarvo.example@evil.example/", true, false, A::block, ""},
      // GitHub and the App Store open in the system, https only, main frame only
      {"https://github.com/tarvo/planner", true, false, A::openExternally, "https://github.com/tarvo/planner"},
      {"https://gist.github.com/x", true, false, A::openExternally, "https://gist.github.com/x"},
      {"https://apps.apple.com/app/id1", true, false, A::openExternally, "https://apps.apple.com/app/id1"},
      {"http://github.com/tarvo", true, false, A::block, ""},
      {"https://notgithub.com/", true, false, A::block, ""},
      {"https://github.com.evil.example/", true, false, A::block, ""},
      {"https://evil.example/github.com", true, false, A::block, ""},
      {"https://github.com/embed", false, false, A::proceed, ""},
      // other sites: blocked in the main frame, allowed in embedded frames
      {"https://www.youtube.com/embed/x", false, false, A::proceed, ""},
      {"https://elsewhere.example/", true, false, A::block, ""},
      // other schemes are blocked wherever they are
      {"file:///etc/passwd", true, false, A::block, ""},
      {"file:///etc/passwd", false, false, A::block, ""},
      {"javascript:alert(1)", true, false, A::block, ""},
      {"data:text/html,<b>x</b>", true, false, A::block, ""},
      {"about:blank", false, false, A::block, ""},
      {"tarvoplanner://today", true, false, A::block, ""},
      {"ftp://tarvo.example/x", true, false, A::block, ""},
      // addresses that do not parse, or have no scheme
      {"http://[::1", true, false, A::block, ""},
      {"tarvo.example/terms", true, false, A::block, ""},
      {"", true, false, A::block, ""},
      // mail: to the system with only the harmless fields
      {"mailto:help@tarvo.example", true, false, A::openExternally, "mailto:help@tarvo.example"},
      {"mailto:help@tarvo.example?subject=Hi&attach=/etc/passwd&body=Hello%20there", true, false, A::openExternally,
       "mailto:help@tarvo.example?subject=Hi&body=Hello%20there"},
      {"MAILTO:help@tarvo.example?Attach=x&BCC=spy@evil.example&cc=a@b.example", true, false, A::openExternally,
       "mailto:help@tarvo.example?cc=a@b.example"},
      {"mailto:help@tarvo.example", false, false, A::block, ""},
      {"mailto:", true, false, A::block, ""},
  };
  for (const Case& c : cases) {
    // The same address can appear once per kind of frame with different answers, so the trace
    // names the frame too.
    SCOPED_TRACE(std::string(c.address) + (c.mainFrame ? " (main frame)" : " (embedded frame)"));
    const LinkDecision d = decideLegalPageNavigation(QString::fromUtf8(c.address), c.mainFrame, c.ownLoad, hosts);
    EXPECT_EQ(d.action, c.action);
    // Compared in encoded form, because the default form would show %20 as a space and the mail
    // body would no longer match. An empty address gives an empty text, which stands for nothing
    // handed over.
    EXPECT_EQ(d.externalUrl.toString(QUrl::FullyEncoded), QString::fromUtf8(c.external));
  }
}

TEST(LegalPageNavigationTest, ASiteOnALoopbackAddressIsOnlyThatOnePort) {
  // For a site given by a numeric address the port is part of what identifies it. Hosts are
  // compared as written and not resolved, so localhost is another site even with the same port.
  const LegalPageHosts hosts = hostsFor("http://127.0.0.1:8123/site");
  EXPECT_TRUE(isOnWebsite(QUrl("http://127.0.0.1:8123/site/terms_ko.html"), hosts));
  EXPECT_TRUE(isOnWebsite(QUrl("http://127.0.0.1:8123/"), hosts));
  EXPECT_FALSE(isOnWebsite(QUrl("http://127.0.0.1:9099/emulator"), hosts)) << "other local services stay out";
  EXPECT_FALSE(isOnWebsite(QUrl("http://localhost:8123/"), hosts));
  EXPECT_EQ(decideLegalPageNavigation("http://127.0.0.1:9099/", true, false, hosts).action, LinkAction::block);

  // Without a website nothing is on it, and the rule still works.
  const LegalPageHosts none = hostsFor("");
  EXPECT_TRUE(none.siteHost.isEmpty());
  EXPECT_FALSE(isOnWebsite(QUrl("https://tarvo.example/"), none));
  EXPECT_EQ(decideLegalPageNavigation("https://github.com/x", true, false, none).action, LinkAction::openExternally);

  // A site's default port counts as its port.
  const LegalPageHosts https = hostsFor("https://10.0.0.5/");
  EXPECT_TRUE(isOnWebsite(QUrl("https://10.0.0.5:443/a"), https));
  EXPECT_FALSE(isOnWebsite(QUrl("http://10.0.0.5/a"), https));
}

TEST(LegalPageNavigationTest, HostNamesComeFromTheSettings) {
  // All three hosts are replaced. The last check shows that the GitHub name is not built in: once
  // the setting names another host, the usual one is blocked like any other site.
  BackendConfig config;
  config.websiteBase = "https://planner.example";
  config.githubHost = "code.example";
  config.appStoreHost = "store.example";
  const LegalPageHosts hosts = LegalPageHosts::fromConfig(config);
  EXPECT_EQ(hosts.siteHost, "planner.example");
  EXPECT_EQ(decideLegalPageNavigation("https://code.example/r", true, false, hosts).action, LinkAction::openExternally);
  EXPECT_EQ(decideLegalPageNavigation("https://store.example/a", true, false, hosts).action,
            LinkAction::openExternally);
  EXPECT_EQ(decideLegalPageNavigation("https://github.com/r", true, false, hosts).action, LinkAction::block);
}

TEST(LegalPageNavigationTest, MailLinksKeepOnlyRecipientsAndText) {
  // The subject holds an encoded & and =. They must stay encoded while the fields are split and
  // put together again; decoded too early, A&B=C would break up into a second field. The encoded
  // line break in the body has to survive in the same way.
  const QUrl clean = sanitizedMailto(
      QUrl("mailto:a@x.example,b@x.example?to=c@x.example&subject=A%26B%3DC&body=line%0Atwo&attach=%2Fetc"));
  ASSERT_FALSE(clean.isEmpty());
  EXPECT_EQ(clean.path(), "a@x.example,b@x.example");
  const QUrlQuery query(clean);
  EXPECT_EQ(query.queryItemValue("to"), "c@x.example");
  EXPECT_EQ(query.queryItemValue("subject", QUrl::FullyDecoded), "A&B=C") << "delimiters inside a field survive";
  EXPECT_EQ(query.queryItemValue("body", QUrl::FullyDecoded), "line\ntwo");
  EXPECT_FALSE(query.hasQueryItem("attach"));
  // Recipients may stand in the path or in the to field, and one of the two is enough. With
  // neither, or with another scheme, the result is an empty address, which tells the caller that
  // there is nothing to hand over.
  EXPECT_FALSE(sanitizedMailto(QUrl("mailto:?to=c@x.example")).isEmpty()) << "recipients in the to field";
  EXPECT_TRUE(sanitizedMailto(QUrl("mailto:?subject=x")).isEmpty()) << "no recipient at all";
  EXPECT_TRUE(sanitizedMailto(QUrl("https://x.example/")).isEmpty());
}

TEST(LegalPageResourceTest, ScriptsStylesAndFontsOnlyFromTheSite) {
  const LegalPageHosts hosts = hostsFor("https://tarvo.example/");
  using K = PageResourceKind;
  struct Case {
    const char* address;
    K kind;
    bool allowed;
  };
  // Scripts, styles and fonts must come from the site, one of its subdomains or a data address,
  // while a picture may come from any web host. Local files are refused for pictures as well as
  // for scripts. A blob address is refused even though the site's own address stands inside it.
  const std::vector<Case> cases = {
      {"https://tarvo.example/app.js", K::script, true},
      {"https://cdn.tarvo.example/style.css", K::stylesheet, true},
      {"https://tarvo.example/font.woff2", K::font, true},
      {"data:font/woff2;base64,AAAA", K::font, true},
      {"data:text/javascript,1", K::script, true},
      {"https://fonts.googleapis.com/css2?family=Noto+Sans+KR", K::stylesheet, false},
      {"https://fonts.gstatic.com/s/x.woff2", K::font, false},
      {"https://evil.example/tarvo.example/x.js", K::script, false},
      {"http://tarvo.example.evil.example/x.js", K::script, false},
      {"https://images.example/picture.png", K::other, true},
      {"file:///etc/passwd", K::other, false},
      {"file:///tmp/x.js", K::script, false},
      {"blob:https://tarvo.example/1", K::script, false},
      {"chrome://settings", K::other, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.address);
    EXPECT_EQ(allowLegalPageResource(QUrl(QString::fromUtf8(c.address)), c.kind, hosts), c.allowed);
  }
}

}  // namespace
}  // namespace tarvo
