/*
 * Signs the user in to Google through the system browser, with the OAuth code flow, PKCE and a
 * redirect listener on this machine, and supplies request headers. browserFlow gets a code from
 * answerRedirect through a shared ConsentFlow, trades it for tokens and fills session_;
 * signInSilently fills it from the keyring instead. authHeaders refreshes the access token when
 * needed, one refresh at a time. Each session belongs to one planner user, and the getters and
 * authHeaders give it out only while that user is signed in. session_ can change during an await,
 * so refreshOnce and authHeaders check it again after resuming.
 */
#include "core/auth/desktop_google_sign_in.h"

#include "platform/run_detached.h"

#include "platform/firebase/auth/id_token.h"
#include "platform/firebase/http_json.h"
#include "platform/firebase/loopback_host.h"
#include "platform/http/http_server.h"
#include "platform/json.h"
#include "platform/log.h"
#include "platform/url_opener/browser_address_notice.h"

#include <qcoro/qcorosignal.h>

#include <QCryptographicHash>
#include <QHostAddress>
#include <QNetworkAccessManager>
#include <QNetworkRequest>
#include <QPointer>
#include <QRandomGenerator>
#include <QTimer>
#include <QUrlQuery>

#include <array>

namespace tarvo {

namespace {

const QString kLogPrefix = QStringLiteral("Google sign-in: ");
// How long the closed listener object stays, so that the page it is still sending reaches the browser.
constexpr std::chrono::seconds kListenerGrace{10};
// How long the browser's page waits for the code exchange before it says the sign-in did not complete.
constexpr std::chrono::seconds kPageWait{60};

QString base64Url(const QByteArray& bytes) {
  // The URL alphabet uses '-' and '_' for '+' and '/', and the padding is dropped, so the text
  // needs no escaping in a query.
  return QString::fromLatin1(bytes.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
}

// 32 bytes from the system's cryptographically secure generator, as 43 base64url characters (also a
// valid PKCE verifier).
QString randomSecret() {
  std::array<quint32, 8> words{};
  QRandomGenerator::system()->fillRange(words.data(), words.size());
  return base64Url(QByteArray(reinterpret_cast<const char*>(words.data()), int(sizeof(words))));
}

// Equal texts, compared in a time that does not depend on where they differ.
bool sameSecret(const QByteArray& a, const QByteArray& b) {
  // Only the length can end the comparison early. The expected state has 43 characters, so a
  // missing state, with length 0, is refused here.
  if (a.size() != b.size()) return false;
  unsigned char difference = 0;
  // Differing bits pile up in difference, and one differing byte is enough to leave it nonzero:
  // 'a' against 'b' gives 0x61 ^ 0x62 = 3.
  for (qsizetype i = 0; i < a.size(); ++i) difference |= static_cast<unsigned char>(a.at(i) ^ b.at(i));
  return difference == 0;
}

// Joins the fields as name=value with '&' between them. Both sides are percent-encoded, so a value
// cannot start a new field: a token of a/b&c becomes token=a%2Fb%26c.
QByteArray formBody(const QList<QPair<QString, QString>>& fields) {
  QByteArray body;
  for (const auto& [name, value] : fields) {
    if (!body.isEmpty()) body += '&';
    body += QUrl::toPercentEncoding(name) + '=' + QUrl::toPercentEncoding(value);
  }
  return body;
}

QNetworkRequest formRequest(const QUrl& url) {
  QNetworkRequest request(url);
  request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/x-www-form-urlencoded"));
  request.setRawHeader("Accept", "application/json");
  return request;
}

// Gives an empty string for a non-object, a missing key and a value that is not a string, so
// callers need one test for all three. Text that failed to parse, held as a discarded value, ends
// up the same way.
QString textAt(const Json& json, const char* key) {
  return json.is_object() && json.contains(key) && json.at(key).is_string() ? toQ(json.at(key).get<std::string>())
                                                                            : QString();
}

// The three texts go into one arg call, which replaces the markers in a single pass, so a '%2'
// inside a text stays as it is. Escaping keeps a text from being read as markup.
QByteArray page(const QString& title, const QString& english, const QString& korean) {
  return QStringLiteral(
             "<!doctype html><html><head><meta charset=\"utf-8\"><title>%1</title>"
             "<style>body{font-family:sans-serif;max-width:32em;margin:4em auto;padding:0 1em;line-height:1.5}"
             "</style></head><body><h1>%1</h1><p>%2</p><p lang=\"ko\">%3</p></body></html>")
      .arg(title.toHtmlEscaped(), english.toHtmlEscaped(), korean.toHtmlEscaped())
      .toUtf8();
}

HttpResponse signedInPage() {
  return HttpResponse::html(
      200, page(QStringLiteral("Signed in to Google"),
                QStringLiteral("You can close this window and go back to Tarvo Planner."),
                QStringLiteral("Google 로그인이 끝났습니다. 이 창을 닫고 Tarvo Planner로 돌아가세요.")));
}

HttpResponse cancelledPage() {
  return HttpResponse::html(200, page(QStringLiteral("Google sign-in cancelled"),
                                      QStringLiteral("Nothing was changed. You can close this window."),
                                      QStringLiteral("아무것도 바뀌지 않았습니다. 이 창을 닫아도 됩니다.")));
}

// The status tells two cases apart: 400 for an answer that was refused, 200 when the redirect was
// accepted but the sign-in failed later or took too long.
HttpResponse failedPage(int status) {
  return HttpResponse::html(
      status,
      page(QStringLiteral("Google sign-in did not complete"),
           QStringLiteral("Close this window and try again from Tarvo Planner."),
           QStringLiteral("Google 로그인을 마치지 못했습니다. 이 창을 닫고 Tarvo Planner에서 다시 시도하세요.")));
}

// One run of the browser flow, shared by its coroutine and the redirect listener.
class ConsentFlow : public QObject {
  Q_OBJECT

 public:
  // The state sent along in the consent address; the redirect must bring back the same text.
  QByteArray expectedState;
  // Set by the first answer with the right state; later ones, such as a reload of the page, are
  // refused.
  bool answered = false;
  std::optional<QString> code;  // none: the consent page was declined
  bool settled = false;
  bool succeeded = false;

  // The first call decides: after settle(true), the listener's settle(false) on the way out
  // changes nothing. succeeded is set before the signal, so a resumed page reads the final value.
  void settle(bool ok) {
    if (settled) return;
    settled = true;
    succeeded = ok;
    emit settledChanged();
  }

 signals:
  void answerArrived();
  void settledChanged();
};

// The redirect listener's answer: only a GET of "/" carrying the expected state counts; the browser's page
// waits until the code was exchanged so that it tells how the sign-in ended.
QCoro::Task<HttpResponse> answerRedirect(std::shared_ptr<ConsentFlow> flow, HttpRequest request) {
  // Browsers may ask for other paths as well, such as an icon; a 404 leaves the flow waiting for
  // the real answer.
  if (request.method != "GET" || request.url.path() != QStringLiteral("/")) {
    co_return HttpResponse{404, "text/plain; charset=utf-8", "Not Found", {}};
  }
  const QUrlQuery query(request.url);
  const QByteArray state = query.queryItemValue(QStringLiteral("state"), QUrl::FullyDecoded).toUtf8();
  if (flow->answered || !sameSecret(state, flow->expectedState)) {
    logLine(kLogPrefix + QStringLiteral("an answer that does not belong to this sign-in was refused"));
    co_return failedPage(400);
  }
  flow->answered = true;
  const QString code = query.queryItemValue(QStringLiteral("code"), QUrl::FullyDecoded);
  // An answer without a code, such as one carrying error=access_denied, leaves code unset and
  // counts as declined.
  if (!code.isEmpty()) flow->code = code;
  // Emitted after code is set, since the waiting browserFlow reads it when it resumes.
  emit flow->answerArrived();
  if (!flow->code) co_return cancelledPage();
  // settled is tested first because a signal already emitted would not come again, and the page
  // would wait the full 60 seconds. When the time runs out succeeded is still false, so the page
  // reports a failure.
  if (!flow->settled) co_await qCoro(flow.get(), &ConsentFlow::settledChanged, kPageWait);
  co_return flow->succeeded ? signedInPage() : failedPage(200);
}

// Small limits suffice, as the redirect is one GET with its data in the address: 8 KiB of head and
// 1 KiB of body.
HttpServer::Options listenerOptions() {
  HttpServer::Options options;
  options.maxHeadBytes = 8 * 1024;
  options.maxBodyBytes = 1024;
  options.requestTimeout = std::chrono::seconds(10);
  options.maxConnections = 8;
  return options;
}

}  // namespace

// One reply of the token endpoint. When refused is set the other fields hold their defaults, so
// callers test it first. refreshToken and scopes stay unset when Google sent none, and the caller
// falls back on what it has or asked for.
struct DesktopGoogleSignIn::TokenAnswer {
  bool refused = false;  // invalid_grant: the code, verifier or refresh token is no longer good
  QString accessToken;
  qint64 expiresIn = 0;
  std::optional<QString> refreshToken;
  std::optional<QStringList> scopes;
  Json json;
};

// firebaseAuth and addressNotice are not set here; without the first, sessions belong to the empty
// owner.
DesktopGoogleSignIn::Options DesktopGoogleSignIn::optionsFor(const BackendConfig& config,
                                                             std::shared_ptr<SecretStore> secretStore,
                                                             std::shared_ptr<UrlOpener> urlOpener) {
  Options options;
  options.clientId = config.googleOAuthClientId;
  // The local stand-in takes any client.
  if (options.clientId.isEmpty() && config.googleStandinHost) options.clientId = QStringLiteral("tarvo-planner-local");
  options.clientSecret = config.googleOAuthClientSecret;
  options.authorizationEndpoint = config.googleAuthorizationEndpoint();
  options.tokenEndpoint = config.googleTokenEndpoint();
  options.revocationEndpoint = config.googleRevocationEndpoint();
  options.userInfoEndpoint = config.googleApisBase().resolved(QUrl(QStringLiteral("oauth2/v3/userinfo")));
  options.secretStore = std::move(secretStore);
  options.urlOpener = std::move(urlOpener);
  return options;
}

DesktopGoogleSignIn::DesktopGoogleSignIn(Options options, QObject* parent)
    : QObject(parent), options_(std::move(options)), network_(new QNetworkAccessManager(this)) {
  if (options_.firebaseAuth) {
    plannerUsers_ = options_.firebaseAuth->authStateChanges(
        [this](const std::optional<AuthUser>& user) { onPlannerUser(user); });
  }
}

DesktopGoogleSignIn::~DesktopGoogleSignIn() = default;

// Has three answers: the uid of the planner user, an empty string when there is no firebaseAuth,
// and none when nobody is signed in. Callers must keep the last two apart, since the empty owner
// may sign in to Google.
std::optional<QString> DesktopGoogleSignIn::ownerNow() const {
  if (!options_.firebaseAuth) return QString();
  const std::optional<AuthUser> user = options_.firebaseAuth->currentUser();
  if (!user) return std::nullopt;
  return user->uid;
}

// Each planner user has a separate keyring entry: owner u1 uses kSecretKey followed by ':u1', the
// empty owner the bare kSecretKey.
QString DesktopGoogleSignIn::keyFor(const QString& owner) const {
  return owner.isEmpty() ? kSecretKey : kSecretKey + QLatin1Char(':') + owner;
}

// Compares with the user of this moment, so a session is out of use as soon as the user changes,
// even before onPlannerUser has had it removed.
bool DesktopGoogleSignIn::sessionUsable() const {
  const std::optional<QString> owner = ownerNow();
  return session_ && owner && session_->owner == *owner;
}

void DesktopGoogleSignIn::onPlannerUser(const std::optional<AuthUser>& user) {
  const std::optional<QString> uid = user ? std::optional<QString>(user->uid) : std::nullopt;
  // Only a change away from a known user ends something. Hearing u1, u1, u2 in turn gives none,
  // none, u1; hearing nobody after that gives u2.
  const std::optional<QString> ended = heardPlannerUser_ && plannerUid_ != uid ? plannerUid_ : std::nullopt;
  heardPlannerUser_ = true;
  plannerUid_ = uid;
  // That user's session ended (signed out, ended by the service, another user signed in): their Google
  // session ends with it.
  if (ended && !ended->isEmpty()) runDetached(signOutUser(*ended), QStringLiteral("Google sign-in: session end"));
}

std::optional<GoogleAccount> DesktopGoogleSignIn::currentUser() const {
  return sessionUsable() ? std::optional<GoogleAccount>(session_->account) : std::nullopt;
}

QStringList DesktopGoogleSignIn::grantedScopes() const { return sessionUsable() ? session_->scopes : QStringList(); }

// Called before codes, tokens or the client secret go out: https may reach any host, plain http
// only this machine. It throws before the request is made, and the message leaves out the query
// and user info.
void DesktopGoogleSignIn::checkEndpoint(const QUrl& url) const {
  if (url.scheme() == QStringLiteral("https")) return;
  if (url.scheme() == QStringLiteral("http") && isLoopbackHost(url.host())) return;
  throw GoogleSignInError(QStringLiteral("Google's endpoint %1 is not an https address; nothing was sent")
                              .arg(url.toString(QUrl::RemoveQuery | QUrl::RemoveUserInfo)));
}

// The margin keeps a token from running out on its way to Google. With a margin of 60 s, for
// instance, a token good for 3600 s counts as fresh during its first 3540 s.
bool DesktopGoogleSignIn::accessTokenFresh() const {
  return session_ && !session_->accessToken.isEmpty() &&
         QDateTime::currentDateTimeUtc().addSecs(options_.expiryMargin.count()) < session_->accessExpiresAt;
}

QCoro::Task<std::optional<GoogleAccount>> DesktopGoogleSignIn::signInSilently() {
  const std::optional<QString> owner = ownerNow();
  if (!owner) co_return std::nullopt;
  if (sessionUsable()) co_return std::optional<GoogleAccount>(session_->account);
  // Another planner user's session is never used for this one.
  session_.reset();
  std::optional<QByteArray> stored;
  try {
    stored = co_await options_.secretStore->read(keyFor(*owner));
  } catch (const SecretStoreError& e) {
    logLine(kLogPrefix + QStringLiteral("the kept account could not be read from the keyring: ") +
            QString::fromUtf8(e.what()));
    co_return std::nullopt;
  }
  // The read can take a while, and a user who signed in meanwhile must not get the former user's
  // account.
  if (!stored || ownerNow() != owner) co_return std::nullopt;
  if (session_) co_return currentUser();  // an interactive sign-in ended meanwhile
  // Parsing without exceptions turns damaged text into a discarded value; the fields then come out
  // empty and the entry is dropped below.
  const Json json = Json::parse(stored->constBegin(), stored->constEnd(), nullptr, false);
  Session session;
  session.owner = *owner;
  session.account.email = textAt(json, "email");
  session.refreshToken = textAt(json, "refreshToken");
  if (json.is_object() && json.contains("scopes") && json.at("scopes").is_array()) {
    for (const Json& s : json.at("scopes")) {
      if (s.is_string()) session.scopes << toQ(s.get<std::string>());
    }
  }
  if (session.account.email.isEmpty() || session.refreshToken.isEmpty()) {
    co_await forget(QStringLiteral("the kept account cannot be read"));
    co_return std::nullopt;
  }
  // Installed before the refresh, because refresh works on session_. It holds no access token yet,
  // so Google is asked.
  session_ = std::move(session);
  try {
    if (co_await refresh() == RefreshResult::Refused) co_return std::nullopt;
  } catch (const GoogleSignInError& e) {
    // Offline: the account stays; the next request for headers tries again.
    logLine(kLogPrefix + QStringLiteral("the access token could not be refreshed now: ") + QString::fromUtf8(e.what()));
  }
  // Asks anew rather than returning the account read above, as the user or the session may have
  // changed during the refresh.
  co_return currentUser();
}

QCoro::Task<std::optional<GoogleAccount>> DesktopGoogleSignIn::signIn() {
  if (browserFlowRunning_) {
    // A second press while the browser is open waits for the same sign-in.
    co_await qCoro(this, &DesktopGoogleSignIn::browserFlowEnded);
    co_return currentUser();
  }
  // Without extra scopes the flow asks for openid and email only, and false makes Google show the
  // account chooser.
  co_return co_await browserFlow({}, false);
}

QCoro::Task<bool> DesktopGoogleSignIn::requestScopes(QStringList scopes) {
  if (!sessionUsable()) co_return false;
  if (browserFlowRunning_) {
    // The running flow may have asked for other scopes, so its end proves nothing; the loop below
    // decides from the session.
    co_await qCoro(this, &DesktopGoogleSignIn::browserFlowEnded);
  } else {
    const std::optional<GoogleAccount> account = co_await browserFlow(scopes, true);
    if (!account) co_return false;
  }
  if (!sessionUsable()) co_return false;
  // All scopes must be there: asking for A and B with only A granted gives false.
  for (const QString& scope : scopes) {
    if (!session_->scopes.contains(scope)) co_return false;
  }
  co_return true;
}

QCoro::Task<std::optional<GoogleAccount>> DesktopGoogleSignIn::browserFlow(QStringList scopes, bool incremental) {
  // Both are checked before the browser opens, so a wrong token endpoint does not come to light
  // only after the user has consented.
  checkEndpoint(options_.authorizationEndpoint);
  checkEndpoint(options_.tokenEndpoint);
  // The session will belong to the planner user signed in now.
  const std::optional<QString> owner = ownerNow();
  if (!owner) throw GoogleSignInError(QStringLiteral("nobody is signed in to the planner"));
  // A session of another planner user must not lend its account hint or refresh token to this
  // flow.
  if (session_ && session_->owner != *owner) session_.reset();
  // No await stands between the callers' test of this flag and this line, so two flows cannot
  // overlap.
  browserFlowRunning_ = true;
  // Every way out of the flow lets callers that waited for it look again.
  struct Running {
    DesktopGoogleSignIn* self;
    ~Running() {
      self->browserFlowRunning_ = false;
      emit self->browserFlowEnded();
    }
  } running{this};

  // The verifier stays here until the code exchange. The browser's address carries only its
  // SHA-256 hash, so a code alone cannot be exchanged for tokens.
  const QString verifier = randomSecret();
  const QString challenge = base64Url(QCryptographicHash::hash(verifier.toLatin1(), QCryptographicHash::Sha256));
  auto flow = std::make_shared<ConsentFlow>();
  flow->expectedState = randomSecret().toLatin1();

  // The listener for Google's redirect: this machine only, a port the system picks, closed as soon as the
  // answer came (its page is still delivered).
  QPointer<HttpServer> server = new HttpServer(
      [flow](HttpRequest request) { return answerRedirect(flow, std::move(request)); }, listenerOptions(), this);
  // Runs on every way out, a throw included: a page still waiting learns of the failure at once,
  // and the server is closed now and deleted after the grace time. Declared after running, it is
  // destroyed first, so the listener is already closed when waiting callers resume.
  struct Listener {
    QPointer<HttpServer> server;
    std::shared_ptr<ConsentFlow> flow;
    ~Listener() {
      flow->settle(false);
      if (!server) return;
      server->close();
      QTimer::singleShot(kListenerGrace, server.data(), &QObject::deleteLater);
    }
  } listener{server, flow};
  // Port 0 lets the system choose a free port, so the redirect address can be built only after
  // this call.
  if (!server->listen(QHostAddress(QHostAddress::LocalHost), 0)) {
    throw GoogleSignInError(QStringLiteral("no port on 127.0.0.1 could be opened for Google's answer"));
  }
  const QString redirectUri = QStringLiteral("http://127.0.0.1:%1/").arg(server->port());

  // Both are asked for each time, as the account is known by its email address. Duplicates are
  // left out: {email, A} gives openid, email, A.
  QStringList requested{QStringLiteral("openid"), QStringLiteral("email")};
  for (const QString& scope : scopes) {
    if (!requested.contains(scope)) requested << scope;
  }
  QUrlQuery query;
  query.addQueryItem(QStringLiteral("client_id"), options_.clientId);
  query.addQueryItem(QStringLiteral("redirect_uri"), redirectUri);
  query.addQueryItem(QStringLiteral("response_type"), QStringLiteral("code"));
  query.addQueryItem(QStringLiteral("scope"), requested.join(QLatin1Char(' ')));
  query.addQueryItem(QStringLiteral("code_challenge"), challenge);
  query.addQueryItem(QStringLiteral("code_challenge_method"), QStringLiteral("S256"));
  // Offline access asks for a refresh token, without which the sign-in would last only as long as
  // the access token.
  query.addQueryItem(QStringLiteral("access_type"), QStringLiteral("offline"));
  // When more scopes are wanted for the signed-in account, earlier grants are included and the
  // hint points Google to that account. Otherwise the chooser is shown, so that a different
  // account can be picked.
  if (incremental && session_) {
    query.addQueryItem(QStringLiteral("include_granted_scopes"), QStringLiteral("true"));
    query.addQueryItem(QStringLiteral("login_hint"), session_->account.email);
  } else {
    query.addQueryItem(QStringLiteral("prompt"), QStringLiteral("select_account"));
  }
  QUrl url = options_.authorizationEndpoint;
  query.addQueryItem(QStringLiteral("state"), QString::fromLatin1(flow->expectedState));
  url.setQuery(query);

  logLine(kLogPrefix + QStringLiteral("waiting for the browser's answer on 127.0.0.1:%1").arg(server->port()));
  // Takes the address off the screen on every way out. While no notice was shown the pointer is
  // null and nothing is cleared.
  struct ClearNotice {
    std::shared_ptr<BrowserAddressNotice> notice;
    QUrl url;
    ~ClearNotice() {
      if (notice) notice->clear(url);
    }
  } clearNotice;
  if (!co_await options_.urlOpener->launch(url)) {
    if (!options_.addressNotice)
      throw GoogleSignInError(QStringLiteral("the browser could not be opened for Google sign-in"));
    logLine(kLogPrefix + QStringLiteral("the browser could not be opened; the address is shown for copying"));
    clearNotice.notice = options_.addressNotice;
    clearNotice.url = url;
    // The flow then goes on as if the browser had opened, since the user can paste the address
    // into one by hand.
    options_.addressNotice->show(url);
  }
  // The answer may have come while launch was awaited; its signal would then be missed and the
  // flow would wait until the timeout.
  if (!flow->answered) {
    const auto arrived = co_await qCoro(flow.get(), &ConsentFlow::answerArrived, options_.consentTimeout);
    if (!arrived) {
      logLine(kLogPrefix + QStringLiteral("no answer from the browser within %1 s; the sign-in is abandoned")
                               .arg(double(options_.consentTimeout.count()) / 1000.0));
      co_return std::nullopt;
    }
  }
  if (server) server->close();
  if (!flow->code) {
    logLine(kLogPrefix + QStringLiteral("cancelled on the consent page"));
    co_return std::nullopt;
  }

  // The redirect address must be the one sent with the consent request, and the verifier the one
  // behind its challenge, or the exchange is turned down.
  TokenAnswer answer = co_await exchangeCode(*flow->code, verifier, redirectUri);
  if (answer.refused) throw GoogleSignInError(QStringLiteral("Google refused the sign-in's code (invalid_grant)"));
  const std::optional<QString> email = co_await emailOf(answer);
  if (!email) throw GoogleSignInError(QStringLiteral("Google's answer names no account"));

  // Consent can take minutes. Tokens obtained for one planner user are dropped rather than given
  // to the next.
  if (ownerNow() != owner) {
    logLine(kLogPrefix + QStringLiteral("the planner's user changed during the sign-in; it is abandoned"));
    co_return std::nullopt;
  }
  Session session;
  session.owner = *owner;
  session.account.email = *email;
  session.accessToken = answer.accessToken;
  session.accessExpiresAt = QDateTime::currentDateTimeUtc().addSecs(answer.expiresIn);
  session.idToken = textAt(answer.json, "id_token");
  // An answer that names no scopes means that those asked for were granted.
  session.scopes = answer.scopes.value_or(requested);
  if (answer.refreshToken) {
    session.refreshToken = *answer.refreshToken;
  } else if (session_ && session_->owner == *owner &&
             session_->account.email.compare(*email, Qt::CaseInsensitive) == 0) {
    // Google gives a new refresh token only with a new consent; the kept one stays good for the account.
    session.refreshToken = session_->refreshToken;
  }
  // In place before settle, so the session exists when the page reports success. The keyring comes
  // after that, and a failed write there does not undo the sign-in.
  session_ = session;
  flow->settle(true);
  logLine(kLogPrefix + QStringLiteral("signed in"));
  // Without a refresh token a later run could restore nothing, so no entry is written.
  if (!session.refreshToken.isEmpty()) co_await keep(session);
  co_return std::optional<GoogleAccount>(session.account);
}

QCoro::Task<DesktopGoogleSignIn::TokenAnswer> DesktopGoogleSignIn::exchangeCode(QString code, QString verifier,
                                                                                QString redirectUri) {
  QList<QPair<QString, QString>> fields{{QStringLiteral("grant_type"), QStringLiteral("authorization_code")},
                                        {QStringLiteral("code"), code},
                                        {QStringLiteral("code_verifier"), verifier},
                                        {QStringLiteral("redirect_uri"), redirectUri},
                                        {QStringLiteral("client_id"), options_.clientId}};
  if (!options_.clientSecret.isEmpty()) fields.append({QStringLiteral("client_secret"), options_.clientSecret});
  co_return co_await postToTokenEndpoint(formBody(fields), QStringLiteral("the code exchange"));
}

// Separates two kinds of failure. invalid_grant returns with refused set, as the grant itself is
// no longer good; an unreachable server, any other bad status or a missing access token throws, so
// the caller can keep its session and try later.
QCoro::Task<DesktopGoogleSignIn::TokenAnswer> DesktopGoogleSignIn::postToTokenEndpoint(QByteArray form, QString what) {
  checkEndpoint(options_.tokenEndpoint);
  const HttpReply reply =
      co_await httpPost(*network_, formRequest(options_.tokenEndpoint), std::move(form), options_.requestTimeout);
  if (reply.networkFailed || reply.timedOut) {
    throw GoogleSignInError(
        QStringLiteral("%1 failed: Google's token endpoint could not be reached (%2)")
            .arg(what, reply.timedOut ? QStringLiteral("no answer in time") : reply.networkErrorText));
  }
  TokenAnswer answer;
  const QString error = reply.json ? textAt(*reply.json, "error") : QString();
  if ((reply.status == 400 || reply.status == 401) && error == QStringLiteral("invalid_grant")) {
    answer.refused = true;
    co_return answer;
  }
  if (reply.status < 200 || reply.status >= 300 || !reply.json) {
    throw GoogleSignInError(QStringLiteral("%1 failed: Google answered with status %2%3")
                                .arg(what)
                                .arg(reply.status)
                                .arg(error.isEmpty() ? QString() : QStringLiteral(" (%1)").arg(error.left(60))));
  }
  answer.json = *reply.json;
  answer.accessToken = textAt(answer.json, "access_token");
  if (answer.accessToken.isEmpty()) {
    throw GoogleSignInError(QStringLiteral("%1 failed: Google's answer holds no access token").arg(what));
  }
  // Without a whole number in expires_in, a lifetime of one hour is assumed.
  answer.expiresIn = answer.json.contains("expires_in") && answer.json.at("expires_in").is_number_integer()
                         ? answer.json.at("expires_in").get<qint64>()
                         : 3600;
  if (const QString refresh = textAt(answer.json, "refresh_token"); !refresh.isEmpty()) answer.refreshToken = refresh;
  if (answer.json.contains("scope") && answer.json.at("scope").is_string()) {
    answer.scopes = textAt(answer.json, "scope").split(QLatin1Char(' '), Qt::SkipEmptyParts);
  }
  co_return answer;
}

// Tries three sources in turn, those that need no request first: the ID token's claims, an email
// field in the token answer, and then the userinfo endpoint. None means that no account could be
// named, which browserFlow reports as an error.
QCoro::Task<std::optional<QString>> DesktopGoogleSignIn::emailOf(const TokenAnswer& answer) {
  // The ID token came straight from the token endpoint, so its claims are taken as they are.
  if (const QString idToken = textAt(answer.json, "id_token"); !idToken.isEmpty()) {
    if (const std::optional<Json> claims = decodeJwtPayload(idToken)) {
      if (const QString email = textAt(*claims, "email"); !email.isEmpty()) co_return email;
    }
  }
  if (const QString email = textAt(answer.json, "email"); !email.isEmpty()) co_return email;
  if (options_.userInfoEndpoint.isEmpty()) co_return std::nullopt;
  checkEndpoint(options_.userInfoEndpoint);
  QNetworkRequest request(options_.userInfoEndpoint);
  request.setRawHeader("Authorization", "Bearer " + answer.accessToken.toLatin1());
  const HttpReply reply = co_await httpSend(*network_, "GET", request, {}, options_.requestTimeout);
  if (reply.status != 200 || !reply.json) co_return std::nullopt;
  const QString email = textAt(*reply.json, "email");
  co_return email.isEmpty() ? std::nullopt : std::optional<QString>(email);
}

// Lets one refresh run at a time. A caller that waited checks everything again: if the other run
// succeeded it finds a fresh token and sends no second request, and if that run threw it tries for
// itself.
QCoro::Task<DesktopGoogleSignIn::RefreshResult> DesktopGoogleSignIn::refresh() {
  while (refreshing_) co_await qCoro(this, &DesktopGoogleSignIn::refreshEnded);
  if (!session_) co_return RefreshResult::Refused;
  if (accessTokenFresh()) co_return RefreshResult::Refreshed;
  refreshing_ = true;
  // The destructor also runs when refreshOnce throws; otherwise refreshing_ would stay set and
  // later callers would wait forever.
  struct Refreshing {
    DesktopGoogleSignIn* self;
    ~Refreshing() {
      self->refreshing_ = false;
      emit self->refreshEnded();
    }
  } refreshing{this};
  co_return co_await refreshOnce();
}

// Needs a session, which refresh has checked. The refresh token is copied because it also shows,
// after the request, whether session_ is still the same one.
QCoro::Task<DesktopGoogleSignIn::RefreshResult> DesktopGoogleSignIn::refreshOnce() {
  const QString refreshToken = session_->refreshToken;
  if (refreshToken.isEmpty()) {
    co_await forget(QStringLiteral("the access token ran out and there is no refresh token"));
    co_return RefreshResult::Refused;
  }
  QList<QPair<QString, QString>> fields{{QStringLiteral("grant_type"), QStringLiteral("refresh_token")},
                                        {QStringLiteral("refresh_token"), refreshToken},
                                        {QStringLiteral("client_id"), options_.clientId}};
  if (!options_.clientSecret.isEmpty()) fields.append({QStringLiteral("client_secret"), options_.clientSecret});
  const TokenAnswer answer = co_await postToTokenEndpoint(formBody(fields), QStringLiteral("the token refresh"));
  if (!session_ || session_->refreshToken != refreshToken) {
    // Signed out or signed in anew meanwhile: this answer is of an account that is no longer here.
    co_return accessTokenFresh() ? RefreshResult::Refreshed : RefreshResult::Refused;
  }
  if (answer.refused) {
    co_await forget(QStringLiteral("Google refused the refresh token (invalid_grant)"));
    co_return RefreshResult::Refused;
  }
  session_->accessToken = answer.accessToken;
  session_->accessExpiresAt = QDateTime::currentDateTimeUtc().addSecs(answer.expiresIn);
  // A refresh answer may leave out the ID token and the scopes; the former values then stay.
  if (const QString idToken = textAt(answer.json, "id_token"); !idToken.isEmpty()) session_->idToken = idToken;
  if (answer.scopes) session_->scopes = *answer.scopes;
  // Google may replace the refresh token. The keyring is written only when it differs, as the
  // entry would otherwise be unchanged in what a later run needs most.
  if (answer.refreshToken && *answer.refreshToken != refreshToken) {
    session_->refreshToken = *answer.refreshToken;
    // keep takes a reference and session_ may be reset while it waits, so it gets a copy that
    // lives as long as this coroutine.
    const Session kept = *session_;
    co_await keep(kept);
  }
  co_return RefreshResult::Refreshed;
}

std::optional<QString> DesktopGoogleSignIn::idToken() const {
  if (!sessionUsable() || session_->idToken.isEmpty()) return std::nullopt;
  return session_->idToken;
}

// None means that there is no usable session. When Google cannot be reached for a refresh,
// GoogleSignInError goes to the caller instead and the session stays.
QCoro::Task<std::optional<HttpHeaders>> DesktopGoogleSignIn::authHeaders() {
  // Only the session of the planner user signed in now: never another user's calendar.
  if (!sessionUsable()) co_return std::nullopt;
  if (!accessTokenFresh() && co_await refresh() == RefreshResult::Refused) co_return std::nullopt;
  // The planner user may have changed during the refresh, so the owner is compared once more
  // before the token is handed out.
  if (!sessionUsable()) co_return std::nullopt;
  co_return HttpHeaders{{QByteArrayLiteral("Authorization"), "Bearer " + session_->accessToken.toLatin1()}};
}

QCoro::Task<> DesktopGoogleSignIn::keep(const Session& session) {
  // Access and ID tokens are not kept, so after a restart signInSilently begins with a refresh.
  // The field names must match those it reads.
  Json entry{{"email", toStd(session.account.email)},
             {"refreshToken", toStd(session.refreshToken)},
             {"scopes", Json::array()}};
  for (const QString& scope : session.scopes) entry["scopes"].push_back(toStd(scope));
  try {
    co_await options_.secretStore->write(keyFor(session.owner), QByteArray::fromStdString(entry.dump()));
  } catch (const SecretStoreError& e) {
    logLine(kLogPrefix +
            QStringLiteral("the account could not be kept in the keyring; it stays signed in until "
                           "the app quits: ") +
            QString::fromUtf8(e.what()));
  }
}

QCoro::Task<> DesktopGoogleSignIn::forget(QString reason) {
  // Taken before the reset, which would lose the owner that the keyring key is built from.
  const QString owner = session_ ? session_->owner : ownerNow().value_or(QString());
  session_.reset();
  logLine(kLogPrefix + reason + QStringLiteral("; the account is signed out"));
  try {
    co_await options_.secretStore->remove(keyFor(owner));
  } catch (const SecretStoreError& e) {
    logLine(kLogPrefix + QStringLiteral("the kept account could not be removed from the keyring: ") +
            QString::fromUtf8(e.what()));
  }
}

QCoro::Task<> DesktopGoogleSignIn::signOut() {
  // The session of the planner user signed in now (or, signed out before this run signed in, the one kept
  // for them).
  const std::optional<QString> owner = sessionUsable() ? std::optional<QString>(session_->owner) : ownerNow();
  if (!owner) {
    // Nobody is signed in to the planner, but a session is left over; it is ended under its own
    // owner.
    if (session_) co_await signOutUser(session_->owner);
    co_return;
  }
  co_await signOutUser(*owner);
}

// Takes the uid by value, since the detached call from onPlannerUser can outlive its caller's
// string. The session is taken away first, then the grant is revoked at Google, and the keyring
// entry goes last.
QCoro::Task<> DesktopGoogleSignIn::signOutUser(QString uid) {
  std::optional<Session> session;
  // Taken out before any await, so the user counts as signed out at once and a second call does
  // not find the same session again.
  if (session_ && session_->owner == uid) session = std::exchange(session_, std::nullopt);
  const QString key = keyFor(uid);
  QString token;
  bool stored = false;
  if (session) {
    // The refresh token is preferred because it outlives the access token, which serves only when
    // there is no other.
    token = session->refreshToken.isEmpty() ? session->accessToken : session->refreshToken;
  } else {
    // Signed out before this run signed in: the kept account's grant goes too.
    try {
      const std::optional<QByteArray> kept = co_await options_.secretStore->read(key);
      stored = kept.has_value();
      if (kept) token = textAt(Json::parse(kept->constBegin(), kept->constEnd(), nullptr, false), "refreshToken");
    } catch (const SecretStoreError&) {
      // The removal below says what is wrong with the keyring.
      stored = true;
    }
  }
  // Nothing of that user here: nothing to sign out (a sign-out already did).
  if (!session && !stored && !uid.isEmpty()) co_return;
  // A kept entry without a readable refresh token gives no token; then only the removal is left to
  // do.
  if (!token.isEmpty()) {
    // Best effort: the account is forgotten here whatever Google answers.
    try {
      checkEndpoint(options_.revocationEndpoint);
      const HttpReply reply = co_await httpPost(*network_, formRequest(options_.revocationEndpoint),
                                                formBody({{QStringLiteral("token"), token}}), options_.requestTimeout);
      if (reply.networkFailed || reply.timedOut) {
        logLine(kLogPrefix + QStringLiteral("the access could not be revoked: Google could not be reached"));
      } else if (reply.status < 200 || reply.status >= 300) {
        logLine(kLogPrefix + QStringLiteral("the access could not be revoked: status %1").arg(reply.status));
      }
    } catch (const GoogleSignInError& e) {
      logLine(kLogPrefix + QStringLiteral("the access could not be revoked: ") + QString::fromUtf8(e.what()));
    }
  }
  // A SecretStoreError is not caught here, unlike in forget, so the caller learns that the entry
  // could not be removed.
  co_await options_.secretStore->remove(key);
  logLine(kLogPrefix + QStringLiteral("signed out"));
}

}  // namespace tarvo

#include "desktop_google_sign_in.moc"
