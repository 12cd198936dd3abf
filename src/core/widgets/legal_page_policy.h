#pragma once

// The rules of the in-app page viewer, as pure functions: how a downloaded page is restyled, which
// navigations it allows, and where its scripts, styles and fonts may come from.

#include "platform/backend_config.h"

#include <QString>
#include <QUrl>

namespace tarvo {

// Restyles a website page for the viewer. Each step changes only the first occurrence of its text and
// nothing when the text is absent:
//   1. after the first "<head>": a line break and an inline @font-face style that maps "Noto Sans KR"
//      (400 and 700) to the installed Noto Sans CJK KR faces (nothing is fetched);
//   2. the first "font-family: -apple-system" becomes "font-family: 'Noto Sans KR', -apple-system";
//   3. only when dark: the first "<body>" becomes "<body class=\"dark\">".
QString rewriteLegalPageHtml(const QString& html, bool dark);

// The style inserted by step 1.
QString legalPageFontFaceStyle();

// The hosts the viewer's rules compare, from the deployment settings. Host names are lower case.
struct LegalPageHosts {
  QString siteHost;   // the product website's host ("" when no website is configured)
  int sitePort = -1;  // its port (-1 = the scheme's default)
  QString githubHost;
  QString appStoreHost;

  static LegalPageHosts fromConfig(const BackendConfig& config);
};

// True when the address is on the product website: http or https, and its host is the site's host or a
// subdomain of it. A site addressed by an IP address (a local stand-in) also needs the same port, so that
// other services on that machine stay out of reach.
bool isOnWebsite(const QUrl& url, const LegalPageHosts& hosts);

enum class LinkAction {
  proceed,         // the web view loads the address
  block,           // nothing happens
  openExternally,  // blocked in the view and handed to the system (the browser or mail program)
};

struct LinkDecision {
  LinkAction action = LinkAction::block;
  QUrl externalUrl;  // for openExternally: the address to hand over

  bool operator==(const LinkDecision&) const = default;
};

// The navigation rule, first match wins:
//   1. `viewerOwnLoad` (the page the viewer itself loads, before it has finished once): proceed;
//   2. an address that does not parse, or has no scheme: block;
//   3. "mailto:" in the main frame: open externally with only the recipients and the "to", "cc",
//      "subject" and "body" fields kept (anything else, such as "attach" or "bcc", is dropped); in an
//      embedded frame: block;
//   4. any scheme other than http and https ("file:", "javascript:", "data:", ...): block;
//   5. the product website (isOnWebsite): proceed;
//   6. https to the GitHub or App Store host or a subdomain of them, in the main frame: open externally;
//   7. any other http(s) address: proceed in an embedded frame, block in the main frame.
LinkDecision decideLegalPageNavigation(const QString& address, bool mainFrame, bool viewerOwnLoad,
                                       const LegalPageHosts& hosts);

// "mailto:" addresses reduced to the recipients and the to, cc, subject and body fields; none when the
// address is not a usable mailto address.
QUrl sanitizedMailto(const QUrl& url);

// What kind of resource a page asks for (the web view's resource types that the rule distinguishes).
enum class PageResourceKind { script, stylesheet, font, other };

// Scripts, styles and fonts only from the product website or "data:"; other resources (pictures, ...)
// from http, https or "data:" anywhere; never "file:" or another scheme.
bool allowLegalPageResource(const QUrl& url, PageResourceKind kind, const LegalPageHosts& hosts);

}  // namespace tarvo
