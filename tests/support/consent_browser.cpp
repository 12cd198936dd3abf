/*
 * Plays the person at the browser with plain HTTP requests. launch() notes the address, clears the
 * pages of the previous run and starts browse() without waiting for it. browse() fetches the
 * consent page, posts its hidden fields with the chosen answer and follows the redirect to the
 * application's listener. The listener's page ends up in listenerPage, which sawListenerPage()
 * waits for. The hosted sign-in helpers only build a form body and its target; they send nothing.
 */
#include "support/consent_browser.h"

#include "platform/run_detached.h"
#include "support/async.h"

#include <qcoro/qcoronetworkreply.h>

#include <QCryptographicHash>
#include <QNetworkReply>
#include <QRegularExpression>
#include <QUrlQuery>

namespace tarvo::testing {

QByteArray hostedSignInForm(const QUrl& page, const QString& email) {
  const QUrlQuery query(page);
  QUrlQuery form;
  for (const char* key : {"port", "state", "provider"}) {
    form.addQueryItem(QString::fromLatin1(key),
                      QString::fromLatin1(QUrl::toPercentEncoding(query.queryItemValue(QString::fromLatin1(key)))));
  }
  // QUrlQuery leaves a plus sign alone, and a form decoder would read it as a space. Encoding
  // first turns "a+b" into "a%2Bb".
  form.addQueryItem(QStringLiteral("email"), QString::fromLatin1(QUrl::toPercentEncoding(email)));
  form.addQueryItem(QStringLiteral("action"), QStringLiteral("signin"));
  return form.toString(QUrl::FullyEncoded).toUtf8();
}

// The path is absolute, so scheme, host and port stay while the page's own path and query are
// dropped.
QUrl hostedSignInAction(const QUrl& page) { return page.resolved(QUrl(QStringLiteral("/auth_callback/complete"))); }

namespace {

// The ampersand must come last: "&amp;lt;" stands for the text "&lt;", and replacing it earlier
// would turn that into "<".
QString htmlUnescaped(QString s) {
  return s.replace(QStringLiteral("&quot;"), QStringLiteral("\""))
      .replace(QStringLiteral("&lt;"), QStringLiteral("<"))
      .replace(QStringLiteral("&gt;"), QStringLiteral(">"))
      .replace(QStringLiteral("&amp;"), QStringLiteral("&"));
}

}  // namespace

// The address and form are taken by value because the coroutine suspends. The network manager is a
// reference and must live until the task ends.
QCoro::Task<Fetched> fetch(QNetworkAccessManager& network, QUrl url, std::optional<QByteArray> form) {
  QNetworkRequest request(url);
  request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
  if (form)
    request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/x-www-form-urlencoded"));
  QNetworkReply* reply = form ? network.post(request, *form) : network.get(request);
  co_await reply;
  Fetched out;
  out.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
  out.body = reply->readAll();
  // Resolving handles a relative Location. Without that header the result is the request's own
  // address, not an empty one.
  out.location = url.resolved(QUrl::fromEncoded(reply->rawHeader("Location")));
  reply->deleteLater();
  co_return out;
}

// Returns false once the test's overall deadline passes, as it does after a launch with
// Answer::Stay, which never fills the page.
bool ConsentBrowser::sawListenerPage() {
  return spinUntil([this] { return listenerPage.has_value(); });
}

QCoro::Task<bool> ConsentBrowser::launch(QUrl url) {
  opened << url;
  // Cleared before browse() starts, so a second launch cannot be satisfied by the first one's
  // page.
  listenerPage.reset();
  forgedPage.reset();
  // browse() goes on using this object's members after launch() has returned, so the object must
  // outlive it.
  if (answer != Answer::Stay) runDetached(browse(url), QStringLiteral("consent browser"));
  co_return true;
}

QCoro::Task<> ConsentBrowser::browse(QUrl url) {
  const Fetched consent = co_await fetch(network_, url);
  QByteArray form;
  const auto add = [&form](const QString& name, const QString& value) {
    if (!form.isEmpty()) form += '&';
    form += QUrl::toPercentEncoding(name) + '=' + QUrl::toPercentEncoding(value);
  };
  // Matches only inputs with the attributes in exactly this order and in double quotes. The value
  // may be empty, the name may not.
  static const QRegularExpression hidden(
      QStringLiteral("<input type=\"hidden\" name=\"([^\"]+)\" value=\"([^\"]*)\">"));
  for (auto it = hidden.globalMatch(QString::fromUtf8(consent.body)); it.hasNext();) {
    const auto m = it.next();
    QString value = htmlUnescaped(m.captured(2));
    // The replacement is a SHA-256 hash in unpadded base64url, 43 characters for 32 bytes. It has
    // the form of a real challenge but does not match the application's verifier.
    if (answer == Answer::SwappedChallenge && m.captured(1) == QStringLiteral("code_challenge")) {
      value = QString::fromLatin1(QCryptographicHash::hash("not the application's verifier", QCryptographicHash::Sha256)
                                      .toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
    }
    add(m.captured(1), value);
  }
  add(QStringLiteral("email"), email);
  add(QStringLiteral("decision"), answer == Answer::Deny ? QStringLiteral("deny") : QStringLiteral("grant"));
  const Fetched redirect = co_await fetch(network_, url.resolved(QUrl(QStringLiteral("/o/oauth2/consent"))), form);
  code = QUrlQuery(redirect.location).queryItemValue(QStringLiteral("code"), QUrl::FullyDecoded);
  if (answer == Answer::ForgedFirst) {
    QUrl forged = redirect.location;
    // Only the query is replaced, so the forged answer reaches the same listener and path. It is
    // awaited first, so the listener has handled it before the real one is sent.
    forged.setQuery(QStringLiteral("state=forged-state-value&code=4/forged-code"));
    forgedPage = co_await fetch(network_, forged);
  }
  listenerPage = co_await fetch(network_, redirect.location);
}

}  // namespace tarvo::testing
