/*
 * Decides how a web page shown inside the app is restyled, where it may lead and what it may load.
 * Nothing here touches the network: the HTML rewrite edits text, and the navigation and resource
 * rules turn an address into a verdict for the caller to carry out. Both rules rest on
 * isOnWebsite(), which compares with hosts that fromConfig() has lower-cased, so schemes and hosts
 * of addresses are lower-cased before comparing.
 */
#include "core/widgets/legal_page_policy.h"

#include <QHostAddress>
#include <QSet>
#include <QUrlQuery>

namespace tarvo {
namespace {

bool isHttp(const QString& scheme) { return scheme == QStringLiteral("http") || scheme == QStringLiteral("https"); }

bool hostMatches(const QString& host, const QString& expected) {
  if (expected.isEmpty() || host.isEmpty()) return false;
  return host == expected || host.endsWith(QLatin1Char('.') + expected);
}

// Lets an address without a port equal one that spells out the default, such as https with 443.
int effectivePort(const QUrl& url) {
  const int fallback = url.scheme().toLower() == QStringLiteral("https") ? 443 : 80;
  return url.port(fallback);
}

}  // namespace

QString legalPageFontFaceStyle() {
  return QStringLiteral(
      "<style>"
      "@font-face{font-family:'Noto Sans KR';font-style:normal;font-weight:400;font-display:swap;"
      "src:local('Noto Sans CJK KR'),local('NotoSansCJKkr-Regular');}"
      "@font-face{font-family:'Noto Sans KR';font-style:normal;font-weight:700;font-display:swap;"
      "src:local('Noto Sans CJK KR Bold'),local('NotoSansCJKkr-Bold');}"
      "</style>");
}

QString rewriteLegalPageHtml(const QString& html, bool dark) {
  QString out = html;
  const QString head = QStringLiteral("<head>");
  if (const qsizetype at = out.indexOf(head); at >= 0) {
    out.insert(at + head.size(), QLatin1Char('\n') + legalPageFontFaceStyle());
  }
  // The match is exact and case-sensitive. The style inserted above writes "font-family:" without
  // a space, so this search passes over it to the page's own rule.
  const QString family = QStringLiteral("font-family: -apple-system");
  if (const qsizetype at = out.indexOf(family); at >= 0) {
    out.replace(at, family.size(), QStringLiteral("font-family: 'Noto Sans KR', -apple-system"));
  }
  if (dark) {
    const QString body = QStringLiteral("<body>");
    if (const qsizetype at = out.indexOf(body); at >= 0)
      out.replace(at, body.size(), QStringLiteral("<body class=\"dark\">"));
  }
  return out;
}

LegalPageHosts LegalPageHosts::fromConfig(const BackendConfig& config) {
  LegalPageHosts hosts;
  const QUrl base = config.websiteBaseUrl();
  if (!base.isEmpty()) {
    hosts.siteHost = base.host().toLower();
    hosts.sitePort = effectivePort(base);
  }
  hosts.githubHost = config.githubHost.toLower();
  hosts.appStoreHost = config.appStoreHost.toLower();
  return hosts;
}

bool isOnWebsite(const QUrl& url, const LegalPageHosts& hosts) {
  if (!url.isValid() || !isHttp(url.scheme().toLower()) || hosts.siteHost.isEmpty()) return false;
  const QString host = url.host().toLower();
  // setAddress() fails for a name, which goes on to the subdomain rule with any port. An IP
  // address must match whole: a site on port 8080 refuses port 9000.
  if (QHostAddress ip; ip.setAddress(hosts.siteHost)) {
    return host == hosts.siteHost && (hosts.sitePort < 0 || effectivePort(url) == hosts.sitePort);
  }
  return hostMatches(host, hosts.siteHost);
}

QUrl sanitizedMailto(const QUrl& url) {
  if (!url.isValid() || url.scheme().toLower() != QStringLiteral("mailto")) return {};
  static const QSet<QString> kept = {QStringLiteral("to"), QStringLiteral("cc"), QStringLiteral("subject"),
                                     QStringLiteral("body")};
  QUrlQuery in(url);
  QUrlQuery out;
  // Values stay encoded, so an escaped "&" in a subject remains part of it instead of starting a
  // new field.
  for (const auto& [key, value] : in.queryItems(QUrl::FullyEncoded)) {
    if (kept.contains(key.toLower())) out.addQueryItem(key.toLower(), value);
  }
  QUrl clean;
  clean.setScheme(QStringLiteral("mailto"));
  // TolerantMode keeps escapes as escapes; the default mode would turn "%2C" into "%252C".
  clean.setPath(url.path(QUrl::FullyEncoded), QUrl::TolerantMode);
  if (!out.isEmpty()) clean.setQuery(out);
  // Recipients may stand in the path or in a "to" field; with neither, the empty result makes the
  // navigation rule block.
  if (clean.path().isEmpty() && !out.hasQueryItem(QStringLiteral("to"))) return {};
  return clean;
}

LinkDecision decideLegalPageNavigation(const QString& address, bool mainFrame, bool viewerOwnLoad,
                                       const LegalPageHosts& hosts) {
  // Must come first: the viewer's own page arrives as a "data:" address, which the scheme check
  // below would block.
  if (viewerOwnLoad) return {LinkAction::proceed, {}};
  const QUrl url(address, QUrl::StrictMode);
  if (!url.isValid() || url.scheme().isEmpty()) return {LinkAction::block, {}};
  const QString scheme = url.scheme().toLower();
  if (scheme == QStringLiteral("mailto")) {
    const QUrl clean = sanitizedMailto(url);
    if (!mainFrame || clean.isEmpty()) return {LinkAction::block, {}};
    return {LinkAction::openExternally, clean};
  }
  if (!isHttp(scheme)) return {LinkAction::block, {}};
  if (isOnWebsite(url, hosts)) return {LinkAction::proceed, {}};
  const QString host = url.host().toLower();
  if (mainFrame && scheme == QStringLiteral("https") &&
      (hostMatches(host, hosts.githubHost) || hostMatches(host, hosts.appStoreHost))) {
    return {LinkAction::openExternally, url};
  }
  return {mainFrame ? LinkAction::block : LinkAction::proceed, {}};
}

bool allowLegalPageResource(const QUrl& url, PageResourceKind kind, const LegalPageHosts& hosts) {
  if (!url.isValid()) return false;
  const QString scheme = url.scheme().toLower();
  if (scheme == QStringLiteral("data")) return true;
  if (!isHttp(scheme)) return false;
  if (kind == PageResourceKind::other) return true;
  // False for every address when no website is configured, which leaves scripts, styles and fonts
  // only "data:".
  return isOnWebsite(url, hosts);
}

}  // namespace tarvo
