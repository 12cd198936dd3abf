/*
 * Runs the desktop Google sign-in from start to finish against a Google server on loopback and a
 * real keyring, with a scripted browser answering the consent page. A sign-in opens a consent
 * address, its own listener receives the code, the token endpoint turns that into tokens, and the
 * refresh token is kept for later clients. The tests judge the result from outside: the opened
 * addresses, the page the listener served, the captured log, the keyring entry, and whether Google
 * still accepts a token. Where a sign-in must be watched while it waits, it is started detached
 * and the event loop is spun until its result appears. The keyring outlives a test and has to be
 * cleared around it.
 */
#include "core/auth/desktop_google_sign_in.h"

#include "core/external_sync/calendar_test_env.h"
#include "core/external_sync/google_calendar_providers.h"
#include "core/session/auth_providers.h"
#include "platform/backend_config_provider.h"
#include "platform/firebase/auth/id_token.h"
#include "platform/firebase/http_json.h"
#include "platform/run_detached.h"
#include "platform/url_opener/browser_address_notice.h"
#include "support/async.h"
#include "support/consent_browser.h"
#include "support/fake_auth_client.h"
#include "support/log_capture.h"

#include <gtest/gtest.h>
#include <qcoro/qcoronetworkreply.h>

#include <QClipboard>
#include <QCryptographicHash>
#include <QGuiApplication>
#include <QHostAddress>
#include <QNetworkAccessManager>
#include <QNetworkInterface>
#include <QNetworkReply>
#include <QRegularExpression>
#include <QTcpServer>
#include <QTcpSocket>
#include <QUrlQuery>

#include <memory>

namespace tarvo {
namespace {

using testing::await;
using testing::ConsentBrowser;
using testing::LoopbackGoogle;
using testing::spinUntil;

const QString kEmail = QStringLiteral("planner-user@example.com");

QString redirectPortOf(const QUrl& consentUrl) {
  return QString::number(
      QUrl(QUrlQuery(consentUrl).queryItemValue(QStringLiteral("redirect_uri"), QUrl::FullyDecoded)).port());
}

// Opens a plain TCP connection and sends nothing; the socket closes when the function returns. A
// listener probed this way sees an empty connection, which must not count as its answer. A
// connection not made within 2 seconds counts as refused.
bool accepts(const QHostAddress& address, quint16 port) {
  QTcpSocket socket;
  socket.connectToHost(address, port);
  return socket.waitForConnected(2000);
}

// Code exchanges and refreshes go to the same path, so both are counted, and so are the requests
// refreshStatus makes itself. Tests that have already talked to the endpoint therefore compare
// against a count taken beforehand.
int tokenRequests(const standin::GoogleStandin& google) {
  int n = 0;
  for (const Json& e : google.requestLog()) {
    if (e.value("path", "") == "/token") ++n;
  }
  return n;
}

class DesktopGoogleSignInTest : public ::testing::Test {
 protected:
  // The keyring belongs to the desktop session and not to the test process, so an entry left by an
  // interrupted run would otherwise look like a kept account here.
  void SetUp() override { await(secrets->remove(DesktopGoogleSignIn::kSecretKey)); }
  void TearDown() override { await(secrets->remove(DesktopGoogleSignIn::kSecretKey)); }

  // Builds a new set on each call, over the same local Google, keyring and browser. A test can
  // change its copy before making a client without affecting other clients, while two clients in
  // one test still share the kept account as two runs of the application would.
  DesktopGoogleSignIn::Options options() {
    BackendConfig config;
    config.googleStandinHost = google.host();
    DesktopGoogleSignIn::Options o = DesktopGoogleSignIn::optionsFor(config, secrets, browser);
    return o;
  }
  std::unique_ptr<DesktopGoogleSignIn> client(DesktopGoogleSignIn::Options o) {
    return std::make_unique<DesktopGoogleSignIn>(std::move(o));
  }
  std::unique_ptr<DesktopGoogleSignIn> client() { return client(options()); }

  // The stand-in's user-info answer for an access token: 200 while Google takes it.
  int userInfoStatus(const HttpHeaders& headers) {
    // The path has no leading slash, so it is resolved below the API base and not from the root of
    // the host.
    QNetworkRequest request(google.apiBase().resolved(QUrl(QStringLiteral("oauth2/v3/userinfo"))));
    for (const auto& [name, value] : headers) request.setRawHeader(name, value);
    return await(httpSend(network, "GET", request, {}, std::chrono::seconds(10))).status;
  }
  // Whether Google still takes the refresh token kept in the keyring.
  int refreshStatus(const QString& refreshToken) {
    QNetworkRequest request(google.apiBase().resolved(QUrl(QStringLiteral("token"))));
    request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/x-www-form-urlencoded"));
    // The token is percent-encoded because a "+" or "&" in it would change the meaning of a form
    // body. The answer's status is the whole result: the tests expect 200 while the grant stands
    // and 400 once it is revoked.
    const QByteArray form = "grant_type=refresh_token&refresh_token=" + QUrl::toPercentEncoding(refreshToken);
    return await(httpPost(network, request, form, std::chrono::seconds(10))).status;
  }
  // None means the keyring has no entry. An entry that is not JSON makes the parse throw, so a
  // damaged entry fails the test and is not mistaken for a missing one.
  std::optional<Json> keptEntry() {
    const std::optional<QByteArray> kept = await(secrets->read(DesktopGoogleSignIn::kSecretKey));
    if (!kept) return std::nullopt;
    return Json::parse(kept->toStdString());
  }

  // Members are destroyed in reverse order, so the network manager and the browser go before the
  // server they talk to.
  LoopbackGoogle google;
  // A store under a name of the test's own. The test of the application's providers uses the store
  // without this name, which SetUp and TearDown do not clear, and cleans that one itself.
  std::shared_ptr<SecretStore> secrets = makeKeychainSecretStore(QStringLiteral("Tarvo Planner Google sign-in test"));
  std::shared_ptr<ConsentBrowser> browser = std::make_shared<ConsentBrowser>();
  QNetworkAccessManager network;
};

TEST_F(DesktopGoogleSignInTest, SignsInThroughTheConsentPageAndKeepsNoSecretInTheLog) {
  // Capturing starts before the client exists, so the log checks at the end cover the whole
  // sign-in.
  testing::LogCapture log;
  auto signIn = client();
  const std::optional<GoogleAccount> account = await(signIn->signIn());
  ASSERT_EQ(account, GoogleAccount{kEmail});
  EXPECT_EQ(signIn->currentUser(), account);

  ASSERT_EQ(browser->opened.size(), 1);
  const QUrl consent = browser->opened.first();
  const QUrlQuery query(consent);
  EXPECT_EQ(consent.adjusted(QUrl::RemoveQuery), google.apiBase().resolved(QUrl(QStringLiteral("o/oauth2/auth"))));
  EXPECT_EQ(query.queryItemValue(QStringLiteral("redirect_uri"), QUrl::FullyDecoded),
            QStringLiteral("http://127.0.0.1:%1/").arg(redirectPortOf(consent)));
  EXPECT_EQ(query.queryItemValue(QStringLiteral("response_type")), QStringLiteral("code"));
  EXPECT_EQ(query.queryItemValue(QStringLiteral("code_challenge_method")), QStringLiteral("S256"));
  // An S256 challenge is a SHA-256 hash, 32 bytes or 256 bits. Base64url carries 6 bits a
  // character, so without padding that is 43 characters (42 would hold only 252 bits).
  EXPECT_EQ(query.queryItemValue(QStringLiteral("code_challenge")).size(), 43);
  EXPECT_GE(query.queryItemValue(QStringLiteral("state")).size(), 43);
  EXPECT_FALSE(query.queryItemValue(QStringLiteral("client_id")).isEmpty());
  EXPECT_EQ(query.queryItemValue(QStringLiteral("scope"), QUrl::FullyDecoded), QStringLiteral("openid email"));
  // Offline access is what makes Google hand out a refresh token; without it nothing could be kept
  // for a silent sign-in later.
  EXPECT_EQ(query.queryItemValue(QStringLiteral("access_type")), QStringLiteral("offline"));

  ASSERT_TRUE(browser->sawListenerPage());
  EXPECT_EQ(browser->listenerPage->status, 200);
  EXPECT_TRUE(browser->listenerPage->body.contains("Signed in to Google"));
  // The listener took its one answer and closed.
  EXPECT_FALSE(accepts(QHostAddress::LocalHost, redirectPortOf(consent).toUShort()));

  // The headers carry an access token Google takes; the refresh token is in the keyring.
  const std::optional<HttpHeaders> headers = await(signIn->authHeaders());
  ASSERT_TRUE(headers);
  EXPECT_EQ(userInfoStatus(*headers), 200);
  const std::optional<Json> kept = keptEntry();
  ASSERT_TRUE(kept);
  const QString refreshToken = toQ(kept->value("refreshToken", ""));
  EXPECT_EQ(refreshStatus(refreshToken), 200);
  EXPECT_EQ(toQ(kept->value("email", "")), kEmail);

  // The OpenID token names the account as Google's own would: issuer, this client, a stable account id.
  const std::optional<QString> idToken = signIn->idToken();
  ASSERT_TRUE(idToken);
  const std::optional<Json> claims = decodeJwtPayload(*idToken);
  ASSERT_TRUE(claims);
  EXPECT_EQ(toQ(claims->value("email", "")), kEmail);
  EXPECT_EQ(toQ(claims->value("sub", "")), standin::GoogleStandin::subjectFor(kEmail));
  EXPECT_EQ(toQ(claims->value("aud", "")), query.queryItemValue(QStringLiteral("client_id")));
  EXPECT_EQ(toQ(claims->value("iss", "")), "https://accounts.google.com");
  // The whole entry is searched as text, so the token would be found under whatever field name it
  // was stored.
  EXPECT_FALSE(kept->dump().find(idToken->toStdString()) != std::string::npos) << "kept in memory only";

  const QString all = log.lines().join(QLatin1Char('\n'));
  // Every string contains the empty string, so an empty code would make the loop below report a
  // leak that did not happen.
  ASSERT_FALSE(browser->code.isEmpty());
  // The access token is taken from the first header's value by dropping the 7 characters of
  // "Bearer ". Searching for the full header value would miss a token logged without that prefix.
  for (const QString& secret :
       {browser->code, refreshToken, *idToken, QString::fromLatin1(headers->first().second.mid(7)),
        query.queryItemValue(QStringLiteral("state")), query.queryItemValue(QStringLiteral("code_challenge"))}) {
    EXPECT_FALSE(all.contains(secret)) << all.toStdString();
  }
  // The verifier is never seen by the test: no long random word is logged at all.
  EXPECT_FALSE(all.contains(QRegularExpression(QStringLiteral("[A-Za-z0-9_-]{32,}")))) << all.toStdString();
}

// The stand-in's Google side as the application relies on it: the consent page takes only a loopback
// redirect and PKCE S256, and its code is exchanged once, for the redirect address and verifier it was
// given, for tokens that include an OpenID token the Authentication emulator takes.
// A desktop without a browser: the consent page's address is shown for copying and the sign-in waits; the
// address pasted into a browser completes it, and the notice goes. Nothing logged holds the state.
TEST_F(DesktopGoogleSignInTest, WithoutABrowserTheAddressIsShownAndPastingItCompletesTheSignIn) {
  // Claims it can launch and then fails to, so the fallback has to follow from the result of the
  // launch and not from canLaunch. The address is recorded before the refusal, to compare with the
  // one shown to the user.
  struct NoBrowser final : UrlOpener {
    QList<QUrl> asked;
    QCoro::Task<bool> canLaunch(QUrl) override { co_return true; }
    QCoro::Task<bool> launch(QUrl url) override {
      asked << url;
      co_return false;
    }
  };
  testing::LogCapture log;
  auto noBrowser = std::make_shared<NoBrowser>();
  auto notice = std::make_shared<BrowserAddressNotice>();
  DesktopGoogleSignIn::Options o = options();
  o.urlOpener = noBrowser;
  o.addressNotice = notice;
  auto signIn = client(o);
  // The outer optional says whether the sign-in has ended, the inner one is its answer. With a
  // single optional, a cancelled sign-in would look the same as one still waiting.
  std::optional<std::optional<GoogleAccount>> result;
  // Awaiting here would block for good, since the sign-in ends only after the test itself has
  // pasted the address. The lambda takes pointers as parameters because a coroutine copies those
  // into its frame, while captures would die with the temporary lambda. The client and the result
  // must outlive the coroutine.
  runDetached(
      [](DesktopGoogleSignIn* s, std::optional<std::optional<GoogleAccount>>* out) -> QCoro::Task<> {
        *out = co_await s->signIn();
      }(signIn.get(), &result),
      QStringLiteral("google sign-in"));
  ASSERT_TRUE(spinUntil([&] { return notice->showing(); }, 30000));
  ASSERT_EQ(noBrowser->asked.size(), 1);
  EXPECT_EQ(notice->address(), noBrowser->asked.first().toString(QUrl::FullyEncoded));
  EXPECT_FALSE(result) << "the sign-in waits on";
  // The address travels through the real clipboard, so this also shows that the copied text is
  // still a complete, usable address.
  notice->copy();
  await(browser->browse(QUrl(QGuiApplication::clipboard()->text())));
  ASSERT_TRUE(spinUntil([&] { return result.has_value(); }, 30000));
  EXPECT_EQ(*result, GoogleAccount{kEmail});
  EXPECT_FALSE(notice->showing());
  const QString state = QUrlQuery(noBrowser->asked.first()).queryItemValue(QStringLiteral("state"));
  EXPECT_FALSE(log.lines().join('\n').contains(state));
}

// Talks to the local Google directly, without the sign-in class. The other tests rest on these
// refusals: if the server took a code with the wrong verifier, for instance, the swapped-challenge
// case below would prove nothing.
TEST_F(DesktopGoogleSignInTest, TheStandinsCodeIsOneUseAndBoundToItsRedirectAndVerifier) {
  const QUrl base = google.apiBase();
  // 48 characters, within the 43 to 128 that PKCE allows, and letters, digits and hyphens only.
  // That is why the exchange below can send it without percent-encoding, unlike the code and the
  // redirect address.
  const QByteArray verifier = "a-verifier-of-the-application-43-characters-long";
  const QByteArray challenge = QCryptographicHash::hash(verifier, QCryptographicHash::Sha256)
                                   .toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals);
  // No listener is set up on this port: the code is read from the location the server redirects
  // to.
  const QString redirect = QStringLiteral("http://127.0.0.1:1/");
  const auto consent = [&](const QString& redirectUri, const QString& method) {
    QUrl page = base.resolved(QUrl(QStringLiteral("o/oauth2/auth")));
    QUrlQuery q;
    q.addQueryItem(QStringLiteral("redirect_uri"), redirectUri);
    q.addQueryItem(QStringLiteral("code_challenge"), QString::fromLatin1(challenge));
    q.addQueryItem(QStringLiteral("code_challenge_method"), method);
    page.setQuery(q);
    return await(testing::fetch(network, page)).status;
  };
  // The accepted request comes first, and the two after it each change one value, so a 400 can be
  // put down to that value.
  EXPECT_EQ(consent(redirect, QStringLiteral("S256")), 200);
  EXPECT_EQ(consent(QStringLiteral("http://example.com/"), QStringLiteral("S256")), 400) << "not a loopback address";
  EXPECT_EQ(consent(redirect, QStringLiteral("plain")), 400) << "PKCE S256 only";

  QUrlQuery answer;
  // The fields the consent page would send back when the user agrees. The challenge and redirect
  // address given here are the ones the later exchange has to match.
  for (const auto& [k, v] : {std::pair{"redirect_uri", redirect},
                             {"scope", QStringLiteral("openid email")},
                             {"state", QStringLiteral("s")},
                             {"code_challenge", QString::fromLatin1(challenge)},
                             {"email", kEmail},
                             {"decision", QStringLiteral("grant")}}) {
    answer.addQueryItem(QString::fromLatin1(k), v);
  }
  const testing::Fetched granted =
      await(testing::fetch(network, base.resolved(QUrl(QStringLiteral("o/oauth2/consent"))),
                           answer.toString(QUrl::FullyEncoded).toLatin1()));
  const QString code = QUrlQuery(granted.location).queryItemValue(QStringLiteral("code"), QUrl::FullyDecoded);
  ASSERT_FALSE(code.isEmpty());
  const auto exchange = [&](const QString& redirectUri, const QByteArray& codeVerifier) {
    QUrlQuery form;
    form.addQueryItem(QStringLiteral("grant_type"), QStringLiteral("authorization_code"));
    // QUrlQuery leaves a "+" as it is, and a form decoder reads that as a space. Encoding the
    // value beforehand keeps it intact, and the escapes already present are not encoded a second
    // time.
    form.addQueryItem(QStringLiteral("code"), QString::fromLatin1(QUrl::toPercentEncoding(code)));
    form.addQueryItem(QStringLiteral("code_verifier"), QString::fromLatin1(codeVerifier));
    form.addQueryItem(QStringLiteral("redirect_uri"), QString::fromLatin1(QUrl::toPercentEncoding(redirectUri)));
    form.addQueryItem(QStringLiteral("client_id"), QStringLiteral("desktop-client"));
    return await(testing::fetch(network, base.resolved(QUrl(QStringLiteral("token"))),
                                form.toString(QUrl::FullyEncoded).toLatin1()));
  };
  // Uses the same code as the exchange that follows. Since that one still succeeds, this also
  // shows that a refused attempt does not use the code up.
  EXPECT_EQ(exchange(QStringLiteral("http://127.0.0.1:2/"), verifier).status, 400) << "another redirect address";
  const testing::Fetched tokens = exchange(redirect, verifier);
  ASSERT_EQ(tokens.status, 200) << tokens.body.toStdString();
  const Json body = Json::parse(tokens.body.toStdString());
  const std::optional<Json> claims = decodeJwtPayload(toQ(body.value("id_token", "")));
  ASSERT_TRUE(claims);
  // The audience is the client_id sent in the exchange, so the token is issued for whoever asked
  // and not for a fixed client.
  EXPECT_EQ(toQ(claims->value("aud", "")), "desktop-client");
  EXPECT_EQ(toQ(claims->value("email", "")), kEmail);
  EXPECT_EQ(exchange(redirect, verifier).status, 400) << "a code is exchanged once";
}

TEST_F(DesktopGoogleSignInTest, AnswersThatAreNotTheApplicationsAreRefused) {
  testing::LogCapture log;
  // A made-up state is refused and its code never exchanged; the real answer that follows still counts.
  {
    browser->answer = ConsentBrowser::Answer::ForgedFirst;
    auto signIn = client();
    EXPECT_EQ(await(signIn->signIn()), GoogleAccount{kEmail});
    ASSERT_TRUE(browser->forgedPage);
    EXPECT_EQ(browser->forgedPage->status, 400);
    // An absolute count works here because nothing in this test has reached the token endpoint
    // before. Exchanging the forged code as well would have made it 2.
    EXPECT_EQ(tokenRequests(google.google), 1);
    EXPECT_TRUE(log.lines().contains(
        QStringLiteral("Google sign-in: an answer that does not belong to this sign-in was refused")));
    // Removes the kept account; otherwise the next block's check for an empty keyring would find
    // this one.
    await(signIn->signOut());
  }
  // A code bound to another challenge: Google refuses our verifier, nothing is kept, the page says so.
  {
    browser->answer = ConsentBrowser::Answer::SwappedChallenge;
    auto signIn = client();
    // The message is checked as well as the type, hence the try block. An exception of another
    // type is not caught here and fails the test.
    try {
      await(signIn->signIn());
      ADD_FAILURE() << "the sign-in went through";
    } catch (const GoogleSignInError& e) {
      EXPECT_STREQ(e.what(), "Google refused the sign-in's code (invalid_grant)");
    }
    EXPECT_EQ(signIn->currentUser(), std::nullopt);
    EXPECT_EQ(keptEntry(), std::nullopt);
    ASSERT_TRUE(browser->sawListenerPage());
    EXPECT_TRUE(browser->listenerPage->body.contains("did not complete"));
    EXPECT_FALSE(log.lines().join(QLatin1Char('\n')).contains(browser->code));
  }
  // Denied on the consent page: none, as a cancel.
  {
    browser->answer = ConsentBrowser::Answer::Deny;
    // The two blocks above have already used the token endpoint, so only the difference shows that
    // a denial exchanges nothing.
    const int before = tokenRequests(google.google);
    auto signIn = client();
    // A denial is an ordinary answer of none, unlike the refused code above, which throws.
    EXPECT_EQ(await(signIn->signIn()), std::nullopt);
    EXPECT_EQ(tokenRequests(google.google), before);
    ASSERT_TRUE(browser->sawListenerPage());
    EXPECT_TRUE(browser->listenerPage->body.contains("Google sign-in cancelled"));
  }
}

TEST_F(DesktopGoogleSignInTest, TheListenerTakesOnlyThisMachinesLoopbackAndGivesUpAtTheTimeLimit) {
  testing::LogCapture log;
  browser->answer = ConsentBrowser::Answer::Stay;
  DesktopGoogleSignIn::Options o = options();
  // Long enough that the limit cannot end the sign-in during the probes below, each of which may
  // wait 2 seconds for an address that does not respond.
  o.consentTimeout = std::chrono::minutes(10);
  auto signIn = client(o);
  std::optional<std::optional<GoogleAccount>> outcome;
  runDetached(
      [](DesktopGoogleSignIn* c, auto* out) -> QCoro::Task<> { *out = co_await c->signIn(); }(signIn.get(), &outcome),
      QStringLiteral("sign-in"));
  ASSERT_TRUE(spinUntil([&] { return !browser->opened.isEmpty(); }));
  const quint16 port = redirectPortOf(browser->opened.first()).toUShort();
  // This empty connection must not use up the listener's single answer: the sign-in still has to
  // complete further down.
  EXPECT_TRUE(accepts(QHostAddress::LocalHost, port));
  // Not on the IPv6 loopback (when this machine has one) nor on any other address of the machine.
  QTcpServer v6;
  // The server only finds out whether the machine has an IPv6 loopback, and takes any free port
  // for that. The probe itself goes to the sign-in's port.
  if (v6.listen(QHostAddress::LocalHostIPv6, 0)) EXPECT_FALSE(accepts(QHostAddress::LocalHostIPv6, port));
  for (const QHostAddress& address : QNetworkInterface::allAddresses()) {
    if (!address.isLoopback()) EXPECT_FALSE(accepts(address, port)) << address.toString().toStdString();
  }
  // The browser brings the answer in the end.
  await(browser->browse(browser->opened.first()));
  ASSERT_TRUE(spinUntil([&] { return outcome.has_value(); }));
  EXPECT_EQ(*outcome, GoogleAccount{kEmail});

  // The page left open: after the time limit the sign-in gives none and the listener is gone.
  o.consentTimeout = std::chrono::milliseconds(200);
  // The options are handed over when a client is made, so the shorter limit needs a new one. Its
  // 200 milliseconds appear as "0.2 s" in the log line checked below.
  auto abandoned = client(o);
  EXPECT_EQ(await(abandoned->signIn()), std::nullopt);
  EXPECT_FALSE(accepts(QHostAddress::LocalHost, redirectPortOf(browser->opened.last()).toUShort()));
  EXPECT_TRUE(log.lines().contains(
      QStringLiteral("Google sign-in: no answer from the browser within 0.2 s; the sign-in is abandoned")));
}

TEST_F(DesktopGoogleSignInTest, AKeptAccountSignsInSilentlyAndRefreshesItsToken) {
  {
    // The first client goes out of scope without signing out, so the keyring is all that carries
    // the account to the next one.
    auto first = client();
    ASSERT_EQ(await(first->signIn()), GoogleAccount{kEmail});
  }
  // A new client object (the next run) finds the account in the keyring without any browser.
  DesktopGoogleSignIn::Options o = options();
  o.expiryMargin = std::chrono::hours(2);  // every token counts as run out: each request refreshes
  auto next = client(o);
  // Making a client does not read the keyring into it; the account appears only after the silent
  // sign-in.
  EXPECT_EQ(next->currentUser(), std::nullopt);
  EXPECT_EQ(await(next->signInSilently()), GoogleAccount{kEmail});
  // The one address is from the first client's sign-in, so the silent one opened nothing.
  EXPECT_EQ(browser->opened.size(), 1);
  EXPECT_TRUE(next->idToken()) << "the refresh brings a fresh OpenID token";
  // Taken after the silent sign-in, which refreshed too. From here the two header requests must
  // add exactly two refreshes, and their headers must differ because each carries a new access
  // token.
  const int before = tokenRequests(google.google);
  const std::optional<HttpHeaders> a = await(next->authHeaders());
  const std::optional<HttpHeaders> b = await(next->authHeaders());
  ASSERT_TRUE(a && b);
  EXPECT_NE(*a, *b);
  EXPECT_EQ(tokenRequests(google.google), before + 2);
  EXPECT_EQ(userInfoStatus(*b), 200);

  // The token endpoint unreachable: an error to retry later; the account stays.
  {
    // Listening briefly yields a port number that was free, and closing the server makes
    // connections to it fail. The port has to be read before the close, as a closed server reports
    // 0.
    QTcpServer closed;
    ASSERT_TRUE(closed.listen(QHostAddress::LocalHost, 0));
    // Copied from the options with the two-hour margin, so asking for headers needs a refresh and
    // has to reach the dead endpoint. The silent sign-in still gives the account, taken from the
    // keyring.
    DesktopGoogleSignIn::Options offline = o;
    offline.tokenEndpoint = QUrl(QStringLiteral("http://127.0.0.1:%1/token").arg(closed.serverPort()));
    closed.close();
    auto unreachable = client(offline);
    EXPECT_EQ(await(unreachable->signInSilently()), GoogleAccount{kEmail});
    // An unreachable endpoint throws and keeps the account, while a refused refresh token, further
    // down, gives none and forgets it. Callers can tell a passing failure from a lost grant by
    // this.
    EXPECT_THROW(await(unreachable->authHeaders()), GoogleSignInError);
    EXPECT_EQ(unreachable->currentUser(), GoogleAccount{kEmail});
    EXPECT_TRUE(keptEntry());
  }

  // Consent revoked at Google: the refresh is refused, the account and its keyring entry are forgotten.
  testing::LogCapture log;
  QNetworkRequest revoke(google.apiBase().resolved(QUrl(QStringLiteral("google-admin/revoke-consent"))));
  revoke.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json"));
  ASSERT_EQ(
      await(httpPost(network, revoke, "{\"email\":\"planner-user@example.com\"}", std::chrono::seconds(10))).status,
      200);
  EXPECT_EQ(await(next->authHeaders()), std::nullopt);
  EXPECT_EQ(next->currentUser(), std::nullopt);
  EXPECT_EQ(keptEntry(), std::nullopt);
  // The capture began after the offline part, so the list must hold this one line and nothing else
  // from the sign-in.
  EXPECT_EQ(log.linesStartingWith(QStringLiteral("Google sign-in:")),
            QStringList{QStringLiteral(
                "Google sign-in: Google refused the refresh token (invalid_grant); the account is signed out")});
  EXPECT_EQ(await(client()->signInSilently()), std::nullopt);
}

TEST_F(DesktopGoogleSignInTest, MorePermissionIsAskedForOnTheConsentPageWithWhatWasGranted) {
  auto signIn = client();
  ASSERT_EQ(await(signIn->signIn()), GoogleAccount{kEmail});
  EXPECT_TRUE(await(signIn->requestScopes({kGoogleCalendarEventsScope})));
  ASSERT_EQ(browser->opened.size(), 2);
  const QUrlQuery query(browser->opened.last());
  EXPECT_EQ(query.queryItemValue(QStringLiteral("include_granted_scopes")), QStringLiteral("true"));
  // The hint names the signed-in account, so the consent page asks for more permission for that
  // account and not for another one in the browser.
  EXPECT_EQ(query.queryItemValue(QStringLiteral("login_hint"), QUrl::FullyDecoded), kEmail);
  EXPECT_TRUE(signIn->grantedScopes().contains(kGoogleCalendarEventsScope));
  EXPECT_TRUE(signIn->grantedScopes().contains(QStringLiteral("email")));

  // Declined: not granted, and the account stays signed in.
  browser->answer = ConsentBrowser::Answer::Deny;
  EXPECT_FALSE(await(signIn->requestScopes({QStringLiteral("https://www.googleapis.com/auth/drive")})));
  EXPECT_EQ(signIn->currentUser(), GoogleAccount{kEmail});
  // Nobody signed in: nothing is asked.
  EXPECT_FALSE(await(client()->requestScopes({kGoogleCalendarEventsScope})));
  // Three pages in all: the sign-in, the calendar request and the declined one. The last request
  // came from a new client that had not signed in, although the keyring holds an account, and it
  // opened none.
  EXPECT_EQ(browser->opened.size(), 3);
}

TEST_F(DesktopGoogleSignInTest, SignOutRevokesTheGrantAndForgetsTheRefreshToken) {
  struct Case {
    const char* name;
    bool revocationReachable;
  };
  for (const Case& c : {Case{"revoked", true}, Case{"revocation unreachable", false}}) {
    SCOPED_TRACE(c.name);
    DesktopGoogleSignIn::Options o = options();
    if (!c.revocationReachable) o.revocationEndpoint = QUrl(QStringLiteral("http://127.0.0.1:9/revoke"));
    auto signIn = client(o);
    ASSERT_EQ(await(signIn->signIn()), GoogleAccount{kEmail});
    // Read before signing out, because the entry is gone afterwards and the token is needed to ask
    // Google about it.
    const QString refreshToken = toQ(keptEntry()->value("refreshToken", ""));
    await(signIn->signOut());
    EXPECT_EQ(signIn->currentUser(), std::nullopt);
    EXPECT_EQ(signIn->idToken(), std::nullopt);
    EXPECT_EQ(keptEntry(), std::nullopt);
    // With revocation reachable Google refuses the token, 400. With the endpoint replaced it still
    // takes it, 200, which shows that the local sign-out checked above does not depend on Google's
    // answer.
    EXPECT_EQ(refreshStatus(refreshToken), c.revocationReachable ? 400 : 200);
    EXPECT_EQ(await(client()->signInSilently()), std::nullopt);
  }
}

// The application's Google client, as its providers make it: a session belongs to the planner user who
// connected it, ends with that user's session however it ends, and is never used for anyone else.
TEST_F(DesktopGoogleSignInTest, TheApplicationsGoogleSessionBelongsToThePlannerUserWhoConnectedIt) {
  const QString a = QStringLiteral("google-owner-a");
  const QString b = QStringLiteral("google-owner-b");
  // The store the application's own client is expected to use, opened a second time so that the
  // test can look into it.
  std::shared_ptr<SecretStore> keyring = makeKeychainSecretStore();
  // The entry may stand under the plain key or under one with a user's id appended. The test looks
  // through these and does not depend on which is used.
  const QStringList keys{DesktopGoogleSignIn::kSecretKey, DesktopGoogleSignIn::kSecretKey + ":" + a,
                         DesktopGoogleSignIn::kSecretKey + ":" + b};
  auto clearKeyring = [&] {
    for (const QString& key : keys) await(keyring->remove(key));
  };
  clearKeyring();
  auto keptFor = [&](const QString& key) -> std::optional<Json> {
    const std::optional<QByteArray> kept = await(keyring->read(key));
    if (!kept) return std::nullopt;
    return Json::parse(kept->toStdString());
  };
  auto firebase = std::make_shared<testing::FakeAuthClient>();
  auto config = std::make_shared<BackendConfig>();
  config->googleStandinHost = google.host();
  // Builds an application around the given session, replacing only the backend configuration, the
  // browser and the authentication client. Calling it again with another session plays the part of
  // a restart, since the keyring carries over.
  auto application = [&](std::shared_ptr<AuthClient> auth) {
    return std::make_unique<ProviderContainer>(std::vector<ProviderOverride>{
        backendConfigProvider.overrideWithValue(std::shared_ptr<const BackendConfig>(config)),
        urlOpenerProvider.overrideWithValue(std::static_pointer_cast<UrlOpener>(browser)),
        firebaseAuthProvider.overrideWithValue(std::move(auth)),
    });
  };

  // A connects Google.
  firebase->signIn(testing::FakeAuthClient::user(a));
  auto app = application(firebase);
  std::shared_ptr<GoogleSignInClient> googleClient = app->read(sharedGoogleSignInProvider);
  ASSERT_EQ(await(googleClient->signIn()), GoogleAccount{kEmail});
  ASSERT_TRUE(await(googleClient->authHeaders()));
  std::optional<Json> kept;
  for (const QString& key : keys) {
    if ((kept = keptFor(key))) break;
  }
  ASSERT_TRUE(kept);
  const QString refreshToken = toQ(kept->value("refreshToken", ""));

  // The service ends A's session (no sign-out of the application), and B signs in: nothing of A's Google
  // session is B's, and A's is signed out.
  firebase->signOutNow();
  firebase->signIn(testing::FakeAuthClient::user(b));
  // Checked straight after the switch, with no waiting in between: the old account must be hidden
  // at once, even though removing it from the keyring may take longer.
  EXPECT_EQ(googleClient->currentUser(), std::nullopt);
  EXPECT_EQ(await(googleClient->authHeaders()), std::nullopt) << "B's blocks would go to A's calendar";
  EXPECT_EQ(googleClient->idToken(), std::nullopt);
  EXPECT_EQ(await(googleClient->signInSilently()), std::nullopt);
  // Polled because nothing here can be awaited for the clean-up that a change of user sets off.
  // The revocation is checked after it.
  EXPECT_TRUE(spinUntil(
      [&] { return std::none_of(keys.begin(), keys.end(), [&](const QString& key) { return keptFor(key); }); }, 20000))
      << "A's Google session is still kept";
  EXPECT_EQ(refreshStatus(refreshToken), 400) << "A's grant was not revoked";

  // A connects again; an application started later with B signed in never uses A's kept session, one with
  // A signed in does.
  firebase->signOutNow();
  firebase->signIn(testing::FakeAuthClient::user(a));
  ASSERT_EQ(await(googleClient->signIn()), GoogleAccount{kEmail});
  app.reset();
  // B goes first on purpose: A's success afterwards shows that a run under B neither used A's kept
  // session nor removed it.
  for (const auto& [uid, expected] : {std::pair{b, std::optional<GoogleAccount>()},
                                      std::pair{a, std::optional<GoogleAccount>(GoogleAccount{kEmail})}}) {
    auto later = std::make_shared<testing::FakeAuthClient>();
    later->signIn(testing::FakeAuthClient::user(uid));
    auto restarted = application(later);
    EXPECT_EQ(await(restarted->read(sharedGoogleSignInProvider)->signInSilently()), expected) << uid.toStdString();
  }
  // TearDown clears the fixture's own store and not this one, so the session A has just used would
  // otherwise remain.
  clearKeyring();
}

}  // namespace
}  // namespace tarvo
