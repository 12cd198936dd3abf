#include "standin.h"

#include "narrative.h"

#include "data/utils/iso8601.h"
#include "platform/log.h"
#include "platform/run_detached.h"

#include <qcoro/qcorosignal.h>

#include <QFile>
#include <QPointer>
#include <QRegularExpression>
#include <QUrlQuery>

namespace tarvo::standin {

namespace {

// Used both for the date shown by the dry run and for the one stored when scheduling, so the two
// agree. It also sets canCancelUntil, which equals the deletion time.
constexpr qint64 kDeletionWaitDays = 14;
const QString kCustomTokenAudience =
    QStringLiteral("https://identitytoolkit.googleapis.com/google.identity.identitytoolkit.v1.IdentityToolkit");

// The segments of a JWT use the URL alphabet without padding, so the trailing "=" signs must go.
QByteArray base64Url(const QByteArray& bytes) {
  return bytes.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals);
}

// The error body of the callable protocol: {"error": {"status": ..., "message": ...}}. The HTTP
// status is not part of it; the caller has to pass a matching one to the response.
QByteArray callableError(const char* status, const QString& message) {
  const Json body = {{"error", {{"status", status}, {"message", toStd(message)}}}};
  return QByteArray::fromStdString(body.dump());
}

QString providerLabel(const QString& providerId) {
  if (providerId == QStringLiteral("google.com")) return QStringLiteral("Google");
  if (providerId == QStringLiteral("apple.com")) return QStringLiteral("Apple");
  return providerId;
}

// The pages and the form handler both check this before the provider reaches the auth emulator or
// a query string. A new provider needs an entry here and a label in providerLabel.
bool knownProvider(const QString& providerId) {
  return providerId == QStringLiteral("google.com") || providerId == QStringLiteral("apple.com");
}

// The form fields of a urlencoded body ("+" is a space there).
QUrlQuery formFields(const QByteArray& body) {
  QByteArray text = body;
  // This has to come before percent-decoding. In "a%2Bb+c" only the second plus is a space, and
  // after decoding the two could no longer be told apart.
  text.replace('+', ' ');
  return QUrlQuery(QString::fromUtf8(text));
}

// A field that is absent gives an empty string, the same as one left blank, so callers test with
// isEmpty().
QString field(const QUrlQuery& query, const char* name) {
  return query.queryItemValue(QString::fromLatin1(name), QUrl::FullyDecoded);
}

// Accepts 1 to 65535; "0", "65536" and text that is not a number give no port.
std::optional<int> loopbackPort(const QString& text) {
  bool ok = false;
  const int port = text.toInt(&ok);
  if (!ok || port < 1 || port > 65535) return std::nullopt;
  return port;
}

// The address the browser is sent to at the end of sign-in. The host is fixed to loopback and only
// the port comes from the request, so the token goes to a listener on this machine.
QUrl loopbackCallback(int port, const QList<QPair<QString, QString>>& items) {
  QUrl url(QStringLiteral("http://127.0.0.1:%1/").arg(port));
  QUrlQuery query;
  // Values are encoded before they enter the query, so that characters such as "&", "%" and "+" in
  // the state reach the application unchanged: "a+b&c" travels as "a%2Bb%26c".
  for (const auto& [k, v] : items) query.addQueryItem(k, QString::fromLatin1(QUrl::toPercentEncoding(v)));
  url.setQuery(query.query(QUrl::FullyEncoded), QUrl::StrictMode);
  return url;
}

bool looksLikeEmail(const QString& email) {
  const int at = email.indexOf(QLatin1Char('@'));
  return at > 0 && at == email.lastIndexOf(QLatin1Char('@')) && email.indexOf(QLatin1Char('.'), at) > at + 1 &&
         !email.contains(QLatin1Char(' ')) && email.size() <= 254;
}

}  // namespace

// The options are moved into options_ and the later initialisers read them from there, since the
// parameter is then moved from. C++ initialises members in the order of their declaration, so
// options_ and network_ have to be declared before the members built from them. The sweep timer is
// only connected here; listen() starts it.
BackendStandin::BackendStandin(StandinOptions options, QObject* parent)
    : QObject(parent),
      options_(std::move(options)),
      auth_(network_, options_.authEmulatorHost, options_.projectId),
      firestore_(network_, options_.firestoreEmulatorHost, options_.projectId),
      personas_(demoPersonas(options_.config)),
      server_([this](HttpRequest request) { return handle(std::move(request)); }, standinHttpOptions()) {
  connect(&deletionSweep_, &QTimer::timeout, this, &BackendStandin::sweepDueDeletions);
}

// Token times, deletion dates and seeding take the time from here, so a clock passed in the
// options moves them all together. The result is in UTC.
QDateTime BackendStandin::now() const {
  return (options_.clock ? options_.clock->now() : QDateTime::currentDateTime()).toUTC();
}

// Binds to the loopback address only. The sweep starts once the port is open, and an interval of 0
// leaves it off, so that deletions run only through the admin route.
bool BackendStandin::listen(quint16 port) {
  if (!server_.listen(QHostAddress::LocalHost, port)) return false;
  if (options_.deletionSweepInterval.count() > 0) deletionSweep_.start(options_.deletionSweepInterval);
  return true;
}

// Guards the demo accounts twice: runFunction refuses their deletion calls, and runDueDeletions
// skips them even if a pending request for one exists.
bool BackendStandin::isDemoAccount(const QString& uid) const {
  for (const DemoPersona& p : personas_) {
    if (p.uid == uid) return true;
  }
  return false;
}

// Makes an unsigned JWT: header "alg": "none", the payload, and an empty signature after the last
// dot, which has to stay because a token has three parts. The auth emulator takes such tokens; the
// hosted service requires a signature. The token is valid for 3600 seconds from now().
QString BackendStandin::mintCustomToken(const QString& uid, const Json& claims) const {
  const qint64 iat = now().toSecsSinceEpoch();
  const QString account = QStringLiteral("standin@%1.iam.gserviceaccount.com").arg(options_.projectId);
  Json payload = {{"iss", toStd(account)}, {"sub", toStd(account)}, {"aud", toStd(kCustomTokenAudience)}, {"iat", iat},
                  {"exp", iat + 3600},     {"uid", toStd(uid)}};
  // Without extra claims the key is left out altogether, as for an ordinary sign-in.
  if (!claims.empty()) payload["claims"] = claims;
  const Json header = {{"alg", "none"}, {"typ", "JWT"}};
  return QString::fromLatin1(base64Url(QByteArray::fromStdString(header.dump())) + '.' +
                             base64Url(QByteArray::fromStdString(payload.dump())) + '.');
}

// The parameters are taken by value because the coroutine goes on after the call that started it
// has returned; the copies live in its frame.
QCoro::Task<> BackendStandin::seedPersona(DemoPersona persona, QDate today, QDateTime seededAt) {
  // These are the same two claims that startDemoSession puts into its token, so a change to one
  // place needs the other changed too.
  co_await auth_.upsertAccount(persona.uid, persona.email, persona.displayName,
                               Json{{"demoReadOnly", true}, {"demoPersona", toStd(persona.slug)}});
  const QList<DemoDocument> docs = demoDocuments(persona, today, seededAt);
  QList<DocumentWrite> batch;
  for (const DemoDocument& doc : docs) {
    batch << DocumentWrite{doc.path, doc.fields};
    // Writes in commits of at most 400 documents: 950 documents go out as 400, 400 and 150.
    // std::exchange hands over the full batch and leaves an empty one to fill.
    if (batch.size() == 400) co_await firestore_.commit(std::exchange(batch, {}));
  }
  if (!batch.isEmpty()) co_await firestore_.commit(batch);
}

QCoro::Task<> BackendStandin::seedDemoAccounts() {
  // Taken once, so that every persona gets the same seeding time and the same day even if the
  // writing runs past midnight.
  const QDateTime seededAt = now();
  // The demo day is a local calendar date, while now() is in UTC; without the conversion it could
  // be off by a day around midnight.
  const QDate today = options_.demoToday.value_or(now().toLocalTime().date());
  // Tasks start at once, so the personas are written side by side; then each is awaited.
  std::vector<QCoro::Task<>> running;
  for (const DemoPersona& persona : personas_) running.push_back(seedPersona(persona, today, seededAt));
  for (auto& task : running) co_await task;
  logLine(QStringLiteral("standin: seeded %1 demo accounts").arg(personas_.size()));
}

// ---- routing ----------------------------------------------------------------------------------------

QCoro::Task<HttpResponse> BackendStandin::handle(HttpRequest request) {
  if (GoogleStandin::handles(request)) co_return co_await google_.handle(std::move(request));
  // Callable functions live at /<project>/<region>/<function>. Empty parts are dropped, so a
  // trailing slash makes no difference. The project and region must match the options, otherwise
  // the path goes on to the other routes.
  const QStringList parts = request.url.path().split(QLatin1Char('/'), Qt::SkipEmptyParts);
  if (parts.size() == 3 && parts.at(0) == options_.projectId && parts.at(1) == options_.region) {
    if (request.method == "OPTIONS") {
      // No cross-origin answer: only the application (not a web page of another origin) calls these.
      HttpResponse r{204, "text/plain", {}, {}};
      r.headers = {{"Allow", "POST, OPTIONS"}};
      co_return r;
    }
    if (request.method != "POST")
      co_return HttpResponse::json(405, callableError("INVALID_ARGUMENT", QStringLiteral("POST only")));
    co_return co_await callable(parts.at(2), std::move(request));
  }
  // Here a wrong method gets a 405. The page routes below test path and method together, so a
  // wrong method there falls through to the 404 at the end.
  if (request.url.path() == QStringLiteral("/admin/run-due-deletions")) {
    if (request.method != "POST") co_return HttpResponse::json(405, R"({"error": "POST only"})");
    co_return co_await runDueDeletionsRoute(std::move(request));
  }
  if (request.url.path() == QStringLiteral("/auth_callback.html") && request.method == "GET") {
    co_return co_await signInPageWithAccounts(std::move(request));
  }
  if (request.url.path() == QStringLiteral("/auth_callback/complete") && request.method == "POST") {
    co_return co_await completeSignIn(std::move(request));
  }
  if (request.url.path().startsWith(QStringLiteral("/site/")) && request.method == "GET") {
    co_return websitePage(request.url.path().mid(int(qstrlen("/site/"))));
  }
  if (request.url.path() == QStringLiteral("/") && request.method == "GET") {
    co_return HttpResponse::html(200,
                                 "<!doctype html><meta charset=\"utf-8\"><title>Local backend</title>"
                                 "<p>Tarvo Planner local backend stand-in.</p>");
  }
  co_return HttpResponse{404, "text/plain; charset=utf-8", "Not Found", {}};
}

// ---- website pages ----------------------------------------------------------------------------------

HttpResponse BackendStandin::websitePage(const QString& name) {
  // The name comes from the URL and is joined to a resource path, so only lower-case letters and
  // underscores before ".html" are let through; a slash or ".." does not match.
  static const QRegularExpression pageName(QStringLiteral("^[a-z_]+\\.html$"));
  QFile file(QStringLiteral(":/website/") + name);
  // The name is tested before open(), and a refused name gets the same 404 as a page that does not
  // exist.
  if (!pageName.match(name).hasMatch() || !file.open(QIODevice::ReadOnly)) {
    return HttpResponse::html(404,
                              "<!doctype html><html><head><meta charset=\"utf-8\"><title>Not Found</title></head>"
                              "<body><p>This page does not exist.</p></body></html>");
  }
  return HttpResponse::html(200, file.readAll());
}

// ---- callable functions -----------------------------------------------------------------------------

QCoro::Task<HttpResponse> BackendStandin::callable(QString function, HttpRequest request) {
  // The last argument turns parse exceptions off; bad JSON gives a discarded value, which the next
  // check answers with a 400. Arguments come wrapped as {"data": ...}.
  const Json envelope = Json::parse(request.body.constBegin(), request.body.constEnd(), nullptr, false);
  if (envelope.is_discarded() || !envelope.is_object() || !envelope.contains("data")) {
    co_return HttpResponse::json(400, callableError("INVALID_ARGUMENT", QStringLiteral("Bad Request")));
  }
  std::optional<VerifiedUser> caller;
  const QByteArray authorization = request.header("authorization");
  // No header at all is allowed and leaves the caller empty, because startDemoSession works
  // without signing in. runFunction decides which functions need a caller.
  if (!authorization.isEmpty()) {
    if (!authorization.startsWith("Bearer ")) {
      co_return HttpResponse::json(401, callableError("UNAUTHENTICATED", QStringLiteral("Unauthenticated")));
    }
    caller = co_await auth_.verifyIdToken(QString::fromUtf8(authorization.mid(7).trimmed()));
    // A token that does not verify is refused outright, as the hosted functions do.
    if (!caller) co_return HttpResponse::json(401, callableError("UNAUTHENTICATED", QStringLiteral("Unauthenticated")));
  }
  try {
    // The functions return plain JSON and this wraps it as {"result": ...}. A CallableError thrown
    // anywhere below carries its own HTTP status, status name and message to the reply.
    const Json result = co_await runFunction(function, envelope.at("data"), caller);
    co_return HttpResponse::json(200, QByteArray::fromStdString(Json{{"result", result}}.dump()));
  } catch (const CallableError& e) {
    co_return HttpResponse::json(e.httpStatus, callableError(e.status, e.message));
  }
}

// The order of the checks decides the answer. The demo session needs no caller; an unknown name
// gives 404 even without a token; a known one without a caller gives 401. Demo accounts may still
// ask for a summary, since the refusal comes after that line and covers only the three deletion
// functions.
QCoro::Task<Json> BackendStandin::runFunction(QString function, Json data, std::optional<VerifiedUser> caller) {
  if (function == QStringLiteral("startDemoSession")) co_return startDemoSession(data);
  const bool known =
      function == QStringLiteral("generateCycleSummary") || function == QStringLiteral("prepareAccountDeletion") ||
      function == QStringLiteral("scheduleAccountDeletion") || function == QStringLiteral("cancelAccountDeletion");
  if (!known) throw CallableError{404, "NOT_FOUND", QStringLiteral("Function %1 does not exist.").arg(function)};
  if (!caller)
    throw CallableError{401, "UNAUTHENTICATED", QStringLiteral("The function must be called while authenticated.")};
  if (function == QStringLiteral("generateCycleSummary")) co_return generateCycleSummary(data);
  if (isDemoAccount(caller->uid)) {
    throw CallableError{403, "PERMISSION_DENIED", QStringLiteral("Demo accounts cannot be deleted.")};
  }
  if (function == QStringLiteral("prepareAccountDeletion")) co_return co_await prepareAccountDeletion(data, *caller);
  if (function == QStringLiteral("scheduleAccountDeletion")) co_return co_await scheduleAccountDeletion(*caller);
  co_return co_await cancelAccountDeletion(*caller);
}

Json BackendStandin::startDemoSession(const Json& data) {
  // A missing or non-text persona becomes an empty slug and goes through the same lookup as a real
  // one, so there is one place that refuses.
  const QString slug = data.is_object() && data.contains("persona") && data.at("persona").is_string()
                           ? toQ(data.at("persona").get<std::string>())
                           : QString();
  const DemoPersona* persona = findPersona(personas_, slug);
  if (!persona) throw CallableError{400, "INVALID_ARGUMENT", QStringLiteral("Unknown demo persona.")};
  return Json{{"token", toStd(mintCustomToken(persona->uid,
                                              Json{{"demoReadOnly", true}, {"demoPersona", toStd(persona->slug)}}))}};
}

// The locale is checked here because cycleNarrative treats whatever is not "ko" as English;
// without the check "fr" would get an English text instead of a 400.
Json BackendStandin::generateCycleSummary(const Json& data) {
  if (!data.is_object() || !data.contains("locale") || !data.at("locale").is_string()) {
    throw CallableError{400, "INVALID_ARGUMENT", QStringLiteral("locale must be \"ko\" or \"en\".")};
  }
  const QString locale = toQ(data.at("locale").get<std::string>());
  if (locale != QStringLiteral("ko") && locale != QStringLiteral("en")) {
    throw CallableError{400, "INVALID_ARGUMENT", QStringLiteral("locale must be \"ko\" or \"en\".")};
  }
  if (!data.contains("digest") || !data.at("digest").is_object()) {
    throw CallableError{400, "INVALID_ARGUMENT", QStringLiteral("digest must be a map.")};
  }
  return cycleNarrative(locale, data.at("digest"));
}

QCoro::Task<Json> BackendStandin::prepareAccountDeletion(Json data, VerifiedUser caller) {
  // Only the JSON boolean true passes; a missing value, 1 or "true" is refused. The object check
  // has to stand first because value() throws on other types.
  if (!data.is_object() || data.value("dryRun", Json()) != Json(true)) {
    throw CallableError{400, "INVALID_ARGUMENT", QStringLiteral("prepareAccountDeletion only supports dryRun: true.")};
  }
  const QString uid = caller.uid;
  const std::optional<Json> pending = co_await firestore_.get(QStringLiteral("deletionRequests/") + uid);
  // The dates a request made now would get: on 1 March that is 15 March. If a request is already
  // pending, its stored dates replace them, so the user sees the real deadline and not a later
  // one.
  QString scheduled = toIsoUtc(now().addDays(kDeletionWaitDays));
  QString cancelUntil = scheduled;
  if (pending && pending->value("status", std::string()) == "pending") {
    scheduled = toQ(pending->value("scheduledDeleteAt", toStd(scheduled)));
    cancelUntil = toQ(pending->value("canCancelUntil", toStd(cancelUntil)));
  }
  Json counts = Json::object();
  // Only counts, so this call changes nothing. The names are the subcollections of the user's
  // document; one that is added elsewhere shows up in the reply only if it is listed here too.
  for (const char* collection : {"cycles", "weeklyTemplates", "timeBlocks", "sleep", "reviews"}) {
    counts[collection] = co_await firestore_.count(QStringLiteral("users/%1/%2").arg(uid, QLatin1String(collection)));
  }
  co_return Json{{"uid", toStd(uid)},
                 {"email", caller.email ? Json(toStd(*caller.email)) : Json(nullptr)},
                 {"scheduledDeleteAt", toStd(scheduled)},
                 {"canCancelUntil", toStd(cancelUntil)},
                 {"collectionCounts", counts}};
}

QCoro::Task<Json> BackendStandin::scheduleAccountDeletion(VerifiedUser caller) {
  const QString path = QStringLiteral("deletionRequests/") + caller.uid;
  const std::optional<Json> existing = co_await firestore_.get(path);
  // Scheduling twice does not move the deadline. A request made on 1 March and repeated on 10
  // March still answers 15 March, and nothing is written.
  if (existing && existing->value("status", std::string()) == "pending") {
    co_return Json{{"status", "pending"},
                   {"scheduledDeleteAt", existing->value("scheduledDeleteAt", std::string())},
                   {"canCancelUntil", existing->value("canCancelUntil", std::string())}};
  }
  const QDateTime requested = now();
  const QString scheduled = toIsoUtc(requested.addDays(kDeletionWaitDays));
  // Stored under the uid, so an account has at most one request. runDueDeletions depends on
  // "status" being "pending" and on "scheduledDeleteAt" being a readable ISO time; the uid it
  // takes from the document path.
  const Json request = {{"status", "pending"},
                        {"uid", toStd(caller.uid)},
                        {"email", caller.email ? Json(toStd(*caller.email)) : Json(nullptr)},
                        {"requestedAt", toStd(toIsoUtc(requested))},
                        {"scheduledDeleteAt", toStd(scheduled)},
                        {"canCancelUntil", toStd(scheduled)}};
  co_await firestore_.commit({DocumentWrite{path, request}});
  co_return Json{{"status", "pending"}, {"scheduledDeleteAt", toStd(scheduled)}, {"canCancelUntil", toStd(scheduled)}};
}

QCoro::Task<Json> BackendStandin::cancelAccountDeletion(VerifiedUser caller) {
  const QString path = QStringLiteral("deletionRequests/") + caller.uid;
  const std::optional<Json> existing = co_await firestore_.get(path);
  if (!existing || existing->value("status", std::string()) != "pending") {
    throw CallableError{404, "NOT_FOUND", QStringLiteral("No pending deletion request.")};
  }
  // A write without fields removes the document. With it gone, the sweep finds nothing to do and a
  // later scheduling starts a fresh waiting period.
  co_await firestore_.commit({DocumentWrite{path, std::nullopt}});
  co_return Json{{"status", "cancelled"}};
}

// ---- final deletion ---------------------------------------------------------------------------------

QCoro::Task<HttpResponse> BackendStandin::runDueDeletionsRoute(HttpRequest request) {
  // JSON only: a web page of another origin cannot send that without a preflight, which gets no
  // cross-origin answer, so no page the developer visits can trigger deletions.
  if (!request.header("content-type").trimmed().toLower().startsWith("application/json")) {
    co_return HttpResponse::json(
        415, R"({"error": "send a JSON body: {}, or {\"now\": \"<ISO-8601 time>\", \"uid\": \"<one account>\"}"})");
  }
  const Json body = Json::parse(request.body.constBegin(), request.body.constEnd(), nullptr, false);
  if (body.is_discarded() || !body.is_object()) {
    co_return HttpResponse::json(400, R"({"error": "the body must be a JSON object"})");
  }
  // Without "now" the run uses the current time. A later time makes requests due that are still
  // waiting, which lets the whole deletion be run without waiting 14 days.
  QDateTime asOf = now();
  if (body.contains("now")) {
    const std::optional<QDateTime> given =
        body.at("now").is_string() ? parseIso8601(toQ(body.at("now").get<std::string>())) : std::nullopt;
    if (!given) co_return HttpResponse::json(400, R"({"error": "\"now\" must be an ISO-8601 time"})");
    asOf = given->toUTC();
  }
  // Left empty, the run covers each due request; with a uid it covers that account alone, which
  // must still be pending and due.
  std::optional<QString> onlyUid;
  if (body.contains("uid")) {
    if (!body.at("uid").is_string()) co_return HttpResponse::json(400, R"({"error": "\"uid\" must be text"})");
    onlyUid = toQ(body.at("uid").get<std::string>());
  }
  try {
    const QStringList deleted = co_await runDueDeletions(asOf, onlyUid);
    Json uids = Json::array();
    for (const QString& uid : deleted) uids.push_back(toStd(uid));
    co_return HttpResponse::json(200, QByteArray::fromStdString(Json{{"deleted", uids}}.dump()));
  } catch (const std::exception& e) {
    // Failures of the emulators surface here as exceptions and are answered with a 502, so that
    // the caller does not take the run for a success.
    co_return HttpResponse::json(502, QByteArray::fromStdString(Json{{"error", e.what()}}.dump()));
  }
}

// Started by the timer, so nobody awaits the result; errors are caught and logged inside, and the
// requests that were not finished stay for the next tick.
void BackendStandin::sweepDueDeletions() {
  QPointer<BackendStandin> self(this);
  runDetached(
      [](QPointer<BackendStandin> standin) -> QCoro::Task<> {
        if (!standin) co_return;
        try {
          co_await standin->runDueDeletions(standin->now());
        } catch (const std::exception& e) {
          logLine(QStringLiteral("standin: deletion sweep failed, next try in a minute: ") +
                  QString::fromUtf8(e.what()));
        }
      }(self),
      QStringLiteral("standin deletion sweep"));
}

QCoro::Task<QStringList> BackendStandin::runDueDeletions(QDateTime asOf, std::optional<QString> onlyUid) {
  QPointer<BackendStandin> self(this);
  // Only one run at a time, because the timer and the admin route can overlap while a run is
  // waiting for the network. It is a loop because one signal can wake several waiters: the first
  // takes the flag and the others have to wait again.
  while (deletionsRunning_) {
    co_await qCoro(this, &BackendStandin::dueDeletionsFinished);
    // The object may have been destroyed during the wait, so the guard is tested before a member
    // is touched.
    if (!self) co_return QStringList();
  }
  deletionsRunning_ = true;
  QStringList deleted;
  std::exception_ptr failure;
  try {
    const QList<std::pair<QString, Json>> requests = co_await firestore_.list(QStringLiteral("deletionRequests"));
    for (const auto& [path, request] : requests) {
      // Takes the second part of the path: "deletionRequests/abc" gives "abc".
      const QString uid = path.section(QLatin1Char('/'), 1, 1);
      if (uid.isEmpty() || (onlyUid && uid != *onlyUid)) continue;
      if (request.value("status", std::string()) != "pending" || isDemoAccount(uid)) continue;
      const Json when = request.value("scheduledDeleteAt", Json());
      const std::optional<QDateTime> due = when.is_string() ? parseIso8601(toQ(when.get<std::string>())) : std::nullopt;
      // A missing or unreadable date means the account is not deleted. A request due exactly at
      // asOf is carried out.
      if (!due || *due > asOf) continue;
      co_await deleteAccountAndData(uid);
      deleted << uid;
    }
  } catch (...) {
    // The error is held back so that the flag is cleared and the waiters are woken first;
    // otherwise one failure would block later runs. It also ends this run, leaving the remaining
    // requests for the next one.
    failure = std::current_exception();
  }
  if (!self) co_return QStringList();
  // The flag has to be cleared before the signal, or a woken waiter would find it still set and
  // wait again. After the signal only local variables are used.
  deletionsRunning_ = false;
  Q_EMIT dueDeletionsFinished();
  if (failure) std::rethrow_exception(failure);
  co_return deleted;
}

QCoro::Task<> BackendStandin::deleteAccountAndData(QString uid) {
  // The account first, so that nobody signs in and writes while the documents go; the request last, so
  // that a failure on the way leaves it for the next run.
  co_await auth_.deleteAccount(uid);
  // This is the same tree whose collections prepareAccountDeletion counts.
  const int documents = co_await firestore_.deleteTree(QStringLiteral("users/") + uid);
  co_await firestore_.commit({DocumentWrite{QStringLiteral("deletionRequests/") + uid, std::nullopt}});
  logLine(QStringLiteral("standin: deleted account %1 and %2 documents").arg(uid).arg(documents));
}

// ---- hosted sign-in page ----------------------------------------------------------------------------

QCoro::Task<HttpResponse> BackendStandin::signInPageWithAccounts(HttpRequest request) {
  const QString provider = QUrlQuery(request.url).queryItemValue(QStringLiteral("provider"), QUrl::FullyDecoded);
  QStringList accounts;
  // The emulator is asked only about a provider this page supports. For others the list stays
  // empty and signInPage answers with its 400.
  if (knownProvider(provider)) accounts = co_await auth_.emailsWithProvider(provider);
  co_return signInPage(request, accounts, QString());
}

// Builds the page for both the first visit and a rejected form. A non-empty problem adds the
// message and turns the status into 400. The port, state and provider are read from the request's
// URL, so completeSignIn has to rebuild that URL before it calls this.
HttpResponse BackendStandin::signInPage(const HttpRequest& request, const QStringList& knownAccounts,
                                        const QString& problem) {
  const QUrlQuery query(request.url);
  const QString portText = query.queryItemValue(QStringLiteral("port"), QUrl::FullyDecoded);
  const QString state = query.queryItemValue(QStringLiteral("state"), QUrl::FullyDecoded);
  const QString provider = query.queryItemValue(QStringLiteral("provider"), QUrl::FullyDecoded);
  if (!loopbackPort(portText) || !knownProvider(provider) || state.isEmpty()) {
    return HttpResponse::html(400,
                              "<!doctype html><meta charset=\"utf-8\"><title>Sign-in</title>"
                              "<p>This page needs the query parameters port, state and provider "
                              "(google.com or apple.com).</p>");
  }
  const QString label = providerLabel(provider);
  // Each form carries these three values, because the form's post goes to another path and the
  // query of this page would be lost. They are escaped since they come from the URL.
  QString hidden = QStringLiteral(
                       "<input type=\"hidden\" name=\"port\" value=\"%1\">"
                       "<input type=\"hidden\" name=\"state\" value=\"%2\">"
                       "<input type=\"hidden\" name=\"provider\" value=\"%3\">")
                       .arg(portText.toHtmlEscaped(), state.toHtmlEscaped(), provider.toHtmlEscaped());
  QString known;
  // One form per account, so a single click sends its address. These forms have no name field, and
  // completeSignIn then sees an empty name.
  for (const QString& email : knownAccounts) {
    known += QStringLiteral(
                 "<form method=\"post\" action=\"/auth_callback/complete\">%1"
                 "<input type=\"hidden\" name=\"email\" value=\"%2\">"
                 "<button class=\"account\" name=\"action\" value=\"signin\">%2</button></form>")
                 .arg(hidden, email.toHtmlEscaped());
  }
  if (!known.isEmpty()) known = QStringLiteral("<h2>Accounts used before</h2>") + known;
  // All values go in through one arg() call, which fills the markers in a single pass. With
  // chained calls, a state that contains "%4" would be taken for a marker.
  const QString html =
      QStringLiteral(
          "<!doctype html><html lang=\"en\"><head><meta charset=\"utf-8\">"
          "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">"
          "<title>Sign in with %1 (local backend)</title><style>"
          "body{font-family:system-ui,sans-serif;max-width:28rem;margin:3rem auto;padding:0 1rem;color:#222}"
          "input[type=email],input[type=text]{width:100%;padding:.5rem;margin:.25rem 0 .75rem;box-sizing:border-box}"
          "button{padding:.5rem 1rem;margin:.25rem 0}.account{width:100%;text-align:left}"
          ".problem{color:#b00020}.note{color:#666;font-size:.9rem}</style></head><body>"
          "<h1>Sign in with %1</h1>"
          "<p class=\"note\">Local backend: no %1 account is contacted. Pick or type the account to sign in as.</p>"
          "%2%3"
          "<h2>Another account</h2>"
          "<form method=\"post\" action=\"/auth_callback/complete\">%4"
          "<label>E-mail<input type=\"email\" name=\"email\" required autofocus></label>"
          "<label>Name (optional)<input type=\"text\" name=\"name\"></label>"
          "<button name=\"action\" value=\"signin\">Sign in</button> "
          "<button name=\"action\" value=\"cancel\" formnovalidate>Cancel</button></form>"
          "</body></html>")
          .arg(label.toHtmlEscaped(),
               problem.isEmpty() ? QString()
                                 : QStringLiteral("<p class=\"problem\">%1</p>").arg(problem.toHtmlEscaped()),
               known, hidden);
  return HttpResponse::html(problem.isEmpty() ? 200 : 400, html.toUtf8());
}

QCoro::Task<HttpResponse> BackendStandin::completeSignIn(HttpRequest request) {
  const QUrlQuery form = formFields(request.body);
  // The hidden fields come back from the browser and are checked again as on the page; the
  // redirects below need a valid port and a state.
  const std::optional<int> port = loopbackPort(field(form, "port"));
  const QString state = field(form, "state");
  const QString provider = field(form, "provider");
  if (!port || !knownProvider(provider) || state.isEmpty()) {
    co_return HttpResponse::html(400, "<!doctype html><meta charset=\"utf-8\"><p>Incomplete sign-in form.</p>");
  }
  // Tested before the address, because the cancel button skips the browser's validation and the
  // e-mail field may be empty. The application still gets its state back, together with an error
  // text.
  if (field(form, "action") == QStringLiteral("cancel")) {
    co_return HttpResponse::redirect(loopbackCallback(
        *port,
        {{QStringLiteral("state"), state}, {QStringLiteral("error"), QStringLiteral("Sign-in was cancelled.")}}));
  }
  const QString email = field(form, "email").trimmed();
  if (!looksLikeEmail(email)) {
    // Show the form again, with the same query the browser came with.
    HttpRequest again = request;
    QUrl url(QStringLiteral("/auth_callback.html"));
    QUrlQuery query;
    query.addQueryItem(QStringLiteral("port"), QString::number(*port));
    // Encoded as in loopbackCallback, so that signInPage decodes it to the same state. The port is
    // a plain number and the provider one of two known names, so those need no encoding.
    query.addQueryItem(QStringLiteral("state"), QString::fromLatin1(QUrl::toPercentEncoding(state)));
    query.addQueryItem(QStringLiteral("provider"), provider);
    url.setQuery(query);
    again.url = url;
    co_return signInPage(again, {}, QStringLiteral("That is not an e-mail address."));
  }
  const IdpSignIn signIn = co_await auth_.signInWithProvider(provider, email, field(form, "name").trimmed());
  // A refused sign-in also goes back to the application, as an error beside the state, so that it
  // does not keep waiting for a result.
  if (!signIn.errorCode.isEmpty()) {
    co_return HttpResponse::redirect(
        loopbackCallback(*port, {{QStringLiteral("state"), state}, {QStringLiteral("error"), signIn.errorCode}}));
  }
  // On success the application receives a custom token for the uid, which it can exchange for a
  // session, and isNewUser as the text "true" or "false". The token is minted without the demo
  // claims.
  co_return HttpResponse::redirect(loopbackCallback(
      *port, {{QStringLiteral("state"), state},
              {QStringLiteral("customToken"), mintCustomToken(signIn.uid)},
              {QStringLiteral("isNewUser"), signIn.isNewUser ? QStringLiteral("true") : QStringLiteral("false")}}));
}

}  // namespace tarvo::standin
