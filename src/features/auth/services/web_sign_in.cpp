/*
 * Carries one browser sign-in from a loopback listener to a token or an error. runWebSignIn shares
 * an Outcome with the listener's handler and the timeout; it binds the port first, because the
 * page's address carries port and state, then opens the browser and suspends until done().
 * Requests pass through handleCallback to answerCallback, which posts the outcome to the event
 * loop so that the answer is returned before the run wakes. Page errors and the timeout settle the
 * Outcome and are thrown at the end, while bind and launch failures are thrown on the spot.
 */
#include "features/auth/services/web_sign_in.h"

#include "platform/firebase/auth/auth_exception.h"
#include "platform/firebase/loopback_host.h"
#include "platform/http/http_server.h"
#include "platform/json.h"
#include "platform/log.h"
#include "platform/runtime/error_hook.h"

#include <qcoro/qcorosignal.h>

#include <QHostAddress>
#include <QObject>
#include <QPointer>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QTimer>
#include <QUrlQuery>

namespace tarvo {

namespace {

// The alphabet of the state: digits, the upper-case letters without "W", the lower-case letters, "-._".
constexpr char kNonceAlphabet[] = "0123456789ABCDEFGHIJKLMNOPQRSTUVXYZabcdefghijklmnopqrstuvwxyz-._";
// sizeof counts the terminating zero, hence the minus one. generateNonce draws its index from 0 to
// 63, so the length must stay 64. All these characters may stand in a URL query unescaped, which
// lets the state be inserted there as it is.
static_assert(sizeof(kNonceAlphabet) - 1 == 64);

// How long the closed listener object stays, so that the page it is still sending reaches the browser.
constexpr std::chrono::seconds kListenerGrace{10};

FirebaseAuthException authError(const char* code, const QString& message) {
  return FirebaseAuthException(QString::fromLatin1(code), message);
}

// Equal texts, compared in a time that does not depend on where they differ.
bool sameSecret(const QByteArray& a, const QByteArray& b) {
  // The early return gives away the length alone, which is the same 32 for every state.
  if (a.size() != b.size()) return false;
  unsigned char difference = 0;
  // XOR leaves a bit wherever two bytes differ and OR keeps it: 0x41 against 0x43 leaves 0x02,
  // which no later equal pair can clear.
  for (qsizetype i = 0; i < a.size(); ++i) difference |= static_cast<unsigned char>(a.at(i) ^ b.at(i));
  return difference == 0;
}

// The page's error text with control characters (line breaks included) as spaces.
QString withoutControlCharacters(QString text) {
  for (QChar& c : text) {
    if (c.category() == QChar::Other_Control) c = QLatin1Char(' ');
  }
  return text;
}

// The outcome of one run: the first of result and error wins.
class Outcome : public QObject {
  Q_OBJECT

 public:
  // Filled together with pageOrigin after the port is bound, with no co_await in between and
  // before the browser learns the address.
  QByteArray expectedState;
  QByteArray pageOrigin;
  // Besides guarding against a second outcome, this tells the run about one that came before it
  // began to wait, when done() had no listener.
  bool settled = false;
  std::optional<WebSignInResult> result;
  std::optional<FirebaseAuthException> error;

  // The value is stored before done() is emitted, since the emission may resume the waiting run
  // directly, and that reads result and error at once.
  void succeed(WebSignInResult value) {
    if (settled) return;
    settled = true;
    result = std::move(value);
    emit done();
  }
  void fail(FirebaseAuthException e) {
    if (settled) return;
    settled = true;
    error = std::move(e);
    emit done();
  }

 signals:
  void done();
};

// Only the sign-in page's own origin may read the listener's answers (never any page, "*").
HttpResponse withCors(HttpResponse response, const QByteArray& pageOrigin) {
  // Replaces the headers as a whole, so whatever the response held there before is dropped.
  response.headers = {{"Access-Control-Allow-Origin", pageOrigin},
                      {"Access-Control-Allow-Methods", "GET, OPTIONS"},
                      {"Vary", "Origin"}};
  return response;
}

// Refusals carry the CORS headers too; without them the page's script would see a failed request
// instead of the status and text.
HttpResponse plain(int status, const QByteArray& body, const QByteArray& pageOrigin) {
  return withCors(HttpResponse{status, "text/plain; charset=utf-8", body, {}}, pageOrigin);
}

// Holds nothing taken from the request, so nothing needs escaping. The text asks the person to
// close the window because browsers may ignore window.close() for one that no script opened.
QByteArray successPage() {
  return QStringLiteral(
             "<!DOCTYPE html><html lang=\"ko\"><head><meta charset=\"utf-8\">"
             "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\"><title>로그인 완료</title>"
             "<style>html,body{height:100%;margin:0}body{background:#121212;color:#fff;"
             "font-family:system-ui,-apple-system,'Segoe UI',sans-serif;display:flex;flex-direction:column;"
             "align-items:center;justify-content:center;text-align:center}"
             ".mark{font-size:64px}h1{font-size:22px;margin:16px 0 8px}p{margin:0;color:#ddd}</style></head>"
             "<body><div class=\"mark\">✅</div><h1>인증이 완료되었습니다.</h1>"
             "<p>이 웹브라우저 창을 닫고 Tarvo Planner 앱으로 돌아가세요.</p>"
             "<script>setTimeout(function(){window.close();},2000);</script></body></html>")
      .toUtf8();
}

// What the listener answers; the outcome is completed once the answer has been handed to the server. The
// state is checked before anything else: a request without the right one (any local process or web page
// that found the port) is answered 400 and the run keeps waiting for the page's own callback.
HttpResponse answerCallback(const std::shared_ptr<Outcome>& outcome, const HttpRequest& request) {
  const QByteArray& origin = outcome->pageOrigin;
  // A preflight gets the headers alone and never completes the outcome, even when its address
  // carries the right state; that is left to the GET.
  if (request.method == "OPTIONS") return plain(200, QByteArray(), origin);
  const QUrlQuery query(request.url);
  // Tells a missing item (none) from an empty one (empty text). Percent escapes are decoded, "%20"
  // to a space, but QUrlQuery leaves "+" as a plus.
  const auto value = [&query](const char* name) {
    return query.hasQueryItem(QString::fromLatin1(name))
               ? std::optional<QString>(query.queryItemValue(QString::fromLatin1(name), QUrl::FullyDecoded))
               : std::nullopt;
  };
  const std::optional<QString> state = value("state");
  if (!state || !sameSecret(state->toUtf8(), outcome->expectedState)) {
    logLine(QStringLiteral("Sign-in listener: a request without the sign-in's state was refused"));
    return plain(400, "Invalid state", origin);
  }
  const std::optional<QString> error = value("error");
  const std::optional<QString> token = value("customToken");
  const std::optional<QString> isNewUser = value("isNewUser");
  // A zero timer fires on a later turn of the event loop, after the handler has returned its
  // answer. Completing the outcome here directly could wake the run and close the server first.
  // The captured pointer keeps the Outcome alive until then.
  const auto later = [outcome](auto complete) { QTimer::singleShot(0, outcome.get(), complete); };
  // Tested before the token, so a request with both counts as a failure, and so does an empty
  // error text. The exception gets the plain text, the HTML page the escaped one.
  if (error) {
    const QString text = withoutControlCharacters(*error);
    later([outcome, text] { outcome->fail(authError("web-oauth-failed", text)); });
    return withCors(HttpResponse::html(400, (QStringLiteral("<html><body><h3>인증 실패</h3><p>") +
                                             text.toHtmlEscaped() + QStringLiteral("</p></body></html>"))
                                                .toUtf8()),
                    origin);
  }
  // With the right state but no token the run ends here instead of waiting on for another
  // callback.
  if (!token || token->isEmpty()) {
    later([outcome] { outcome->fail(authError("invalid-credential", QStringLiteral("인증 토큰이 누락되었습니다."))); });
    return plain(400, "Missing customToken", origin);
  }
  // Just the exact text "true" marks a new user; a missing item, "1" or "TRUE" gives false.
  const WebSignInResult result{*token, isNewUser.value_or(QStringLiteral("false")) == QStringLiteral("true")};
  later([outcome, result] { outcome->succeed(result); });
  return withCors(HttpResponse::html(200, successPage()), origin);
}

// Both parameters are taken by value so that they live in the coroutine's frame. An exception
// becomes a 500 answer and does not itself settle the outcome.
QCoro::Task<HttpResponse> handleCallback(std::shared_ptr<Outcome> outcome, HttpRequest request) {
  try {
    co_return answerCallback(outcome, request);
  } catch (...) {
    logLine(QStringLiteral("Error handling loopback request: ") + runtime::describeError(std::current_exception()));
    co_return plain(500, "Internal Server Error", outcome->pageOrigin);
  }
}

void logListenerError(const QString& error) { logLine(QStringLiteral("Loopback server listener error: ") + error); }

// Only https, or http to a loopback host (the local stand-in), may receive the state.
bool allowedPageAddress(const QUrl& url) {
  // An address without a host is turned down whatever its scheme. Comparing with lower-case names
  // is enough, as QUrl lower-cases the scheme it parses.
  if (!url.isValid() || url.host().isEmpty()) return false;
  if (url.scheme() == QStringLiteral("https")) return true;
  return url.scheme() == QStringLiteral("http") && isLoopbackHost(url.host());
}

}  // namespace

QString generateNonce() {
  QString nonce;
  nonce.reserve(32);
  // Each character carries 6 bits, so the 32 of them give 192 random bits.
  for (int i = 0; i < 32; ++i) nonce += QLatin1Char(kNonceAlphabet[QRandomGenerator::system()->bounded(64)]);
  return nonce;
}

std::optional<QString> getUidFromCustomToken(const QString& token) {
  const QStringList parts = token.split(QLatin1Char('.'));
  // split keeps empty parts, so "a..c" passes this check with an empty payload, while "a.b" ends
  // here without a log line.
  if (parts.size() != 3) return std::nullopt;
  try {
    // Token segments come without base64 padding, which the loop puts back: 6 characters get "==",
    // 7 get "=".
    QByteArray segment = parts.at(1).toLatin1();
    while (segment.size() % 4 != 0) segment += '=';
    // The URL variant reads "-" and "_"; the abort flag reports a foreign character as an error,
    // where the default would skip it.
    const auto decoded = QByteArray::fromBase64Encoding(
        segment, QByteArray::Base64UrlEncoding | QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded) throw std::runtime_error("the payload is not base64url");
    const Json payload = Json::parse(decoded.decoded.constBegin(), decoded.decoded.constEnd());
    if (!payload.is_object()) throw std::runtime_error("the payload is not a JSON object");
    // A payload without "uid" is a quiet none; one whose "uid" is not text is thrown and logged
    // below.
    if (!payload.contains("uid")) return std::nullopt;
    if (!payload.at("uid").is_string()) throw std::runtime_error("\"uid\" is not text");
    return toQ(payload.at("uid").get<std::string>());
  } catch (const std::exception& e) {
    logLine(QStringLiteral("Error decoding custom token payload: ") + QString::fromUtf8(e.what()));
    return std::nullopt;
  }
}

QString redactedSignInAddress(const QUrl& address) {
  // The value ends at "&" or "#", so the rest stays readable: "?port=5000&state=abc&provider=x"
  // becomes "?port=5000&state=<redacted>&provider=x". The captured "?" or "&" is put back, and a
  // name merely ending in "state" is not matched.
  static const QRegularExpression state(QStringLiteral("([?&])state=[^&#]*"));
  return address.toString(QUrl::RemoveUserInfo | QUrl::FullyEncoded)
      .replace(state, QStringLiteral("\\1state=<redacted>"));
}

QCoro::Task<WebSignInResult> runWebSignIn(WebSignInOptions options) {
  // Shared ownership, because a request may still be in the handler when the run has ended.
  auto outcome = std::make_shared<Outcome>();
  // The listener: this machine's IPv4 loopback only, a port the system picks, closed at the outcome.
  QPointer<HttpServer> server =
      new HttpServer([outcome](HttpRequest request) { return handleCallback(outcome, std::move(request)); },
                     HttpServer::Options{.requestTimeout = options.requestTimeout});
  QObject::connect(server.data(), &HttpServer::listenerError, server.data(), &logListenerError);
  // Closes the server on every way out, exceptions included, and deletes it only after the grace
  // time.
  struct Listener {
    QPointer<HttpServer> server;
    ~Listener() {
      if (!server) return;
      server->close();
      QTimer::singleShot(kListenerGrace, server.data(), &QObject::deleteLater);
    }
  } listener{server};
  if (!server->listen(QHostAddress(QHostAddress::LocalHost), 0)) {
    logListenerError(server->errorString());
    throw authError("web-oauth-failed", QStringLiteral("No port on 127.0.0.1 could be opened for the sign-in page."));
  }
  outcome->expectedState = generateNonce().toLatin1();
  outcome->pageOrigin = QUrl(options.pageOrigin).adjusted(QUrl::RemovePath | QUrl::RemoveQuery | QUrl::RemoveFragment |
                                                          QUrl::RemoveUserInfo)
                            .toString(QUrl::FullyEncoded)
                            .toUtf8();

  // The path is appended to the text as given, so pageOrigin must not end in a slash.
  QUrl address(options.pageOrigin + QStringLiteral("/auth_callback.html"));
  address.setQuery(QStringLiteral("port=%1&state=%2&provider=%3")
                       .arg(server->port())
                       .arg(QString::fromLatin1(outcome->expectedState), options.providerId));
  const QString shown = redactedSignInAddress(address);
  logLine(QStringLiteral("Opening browser for ") + options.providerId + QStringLiteral(" Web OAuth: ") + shown);
  const auto launchFailed = [&shown] {
    return authError("browser-launch-failed", QStringLiteral("브라우저를 열 수 없습니다: ") + shown);
  };
  // Ends the run even when browserNotOpened is set: a refused address must not be shown for
  // copying either.
  if (!allowedPageAddress(address) || !options.urlOpener) throw launchFailed();
  // Stays false when canLaunch or launch says no and when either throws, so all these cases are
  // handled alike below.
  bool opened = false;
  try {
    QCoro::Task<bool> check = options.urlOpener->canLaunch(address);
    if (co_await check) {
      QCoro::Task<bool> launch = options.urlOpener->launch(address);
      opened = co_await launch;
    }
  } catch (...) {
    logLine(QStringLiteral("The browser could not be opened: ") + runtime::describeError(std::current_exception()));
  }
  if (!opened) {
    // Without the handler nobody would learn the address, and waiting could only end in the
    // timeout.
    if (!options.browserNotOpened) throw launchFailed();
    logLine(QStringLiteral("The browser could not be opened; the sign-in page's address is shown for copying and the "
                           "sign-in waits on"));
    options.browserNotOpened(address);
  }

  // Started after the launch attempt, so the time spent on opening the browser does not count.
  QTimer timer;
  timer.setSingleShot(true);
  QObject::connect(&timer, &QTimer::timeout, outcome.get(), [outcome] {
    outcome->fail(authError("user-cancelled", QStringLiteral("로그인 시간 초과 (3분). 다시 시도해 주세요.")));
  });
  timer.start(options.timeout);
  // The page may have called back while the launch was still awaited; waiting for a done() already
  // emitted would never end.
  if (!outcome->settled) co_await qCoro(outcome.get(), &Outcome::done);
  timer.stop();
  // Closes the port before the outcome is handed on; the Listener then still schedules the
  // deletion.
  if (server) server->close();
  if (outcome->error) throw *outcome->error;
  co_return WebSignInResult(*outcome->result);
}

}  // namespace tarvo

#include "web_sign_in.moc"
