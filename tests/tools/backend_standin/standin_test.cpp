// The backend stand-in as the application meets it: its five functions, its hosted sign-in page and its
// demo accounts, over the real emulators. Also checks that none of that puts a secret into a log line.

#include "tarvo_test_paths.h"
#include "standin.h"
#include "demo_data.h"
#include "emulator_clients.h"

#include "data/utils/iso8601.h"
#include "data/utils/planner_date_utils.h"
#include "platform/backend_config.h"
#include "platform/firebase/auth/auth_exception.h"
#include "platform/firebase/auth/id_token.h"
#include "platform/firebase/auth/rest_auth_client.h"
#include "platform/firebase/firestore/firestore_client.h"
#include "platform/firebase/functions/http_callable_client.h"
#include "support/async.h"
#include "support/backend_fixtures.h"
#include "support/emulator_hosts.h"
#include "support/fake_clock.h"
#include "support/log_capture.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QUrlQuery>

namespace tarvo {
namespace {

using testing::await;
using testing::spinUntil;

// Shared by the accounts created here with a password. The log test also searches for it, so it is
// a phrase that would not turn up in a log line by chance.
const QString kPassword = QStringLiteral("open sesame 42");

// `functions` draws its ID tokens from `auth`. It is declared after it and so destroyed first, and
// as `auth` sits on the heap its address stays the same when an Account is moved.
struct Account {
  std::unique_ptr<RestAuthClient> auth;
  std::unique_ptr<HttpCallableClient> functions;
  QString uid;
  QString email;
};

// The token is looked up at each call rather than here, so a client may be made while `auth` is
// signed out and used after a sign-in; the demo tests do so. While `auth` is signed out, calls go
// out without a user.
std::unique_ptr<HttpCallableClient> functionsFor(RestAuthClient& auth) {
  return std::make_unique<HttpCallableClient>(testing::callableFunctionsAt(testing::backendStandinHost()),
                                              idTokenSourceFor(auth));
}

// A fresh account signed in with its own clients.
Account newAccount() {
  // The address is unique because the emulator keeps the accounts of other tests and earlier runs,
  // and creating one twice would fail.
  Account a;
  a.auth = testing::emulatorAuthClient();
  a.email = testing::uniqueEmail(QStringLiteral("standin"));
  a.uid = await(a.auth->createUserWithEmailAndPassword(a.email, kPassword)).user->uid;
  a.functions = functionsFor(*a.auth);
  return a;
}

// Gives the error code of a refused call and an empty string for one that succeeds, so comparing
// with an expected code also fails when the call goes through. Other exception types pass on to
// the test.
QString failureCode(CallableClient& client, const QString& name, const Json& data) {
  try {
    await(client.call(name, data));
  } catch (const FirebaseFunctionsException& e) {
    return e.code();
  }
  return {};
}

// Reads a document of the stand-in's project as the owner.
std::optional<Json> readDocument(const QString& path) {
  // Each read opens its own connection and waits for the answer before the locals go. A document
  // that does not exist gives no value, which the deletion tests use as proof of removal.
  QNetworkAccessManager network;
  standin::FirestoreEmulator store(network, testing::firestoreEmulatorHost(), testing::kLocalProjectId);
  return await(store.get(path));
}

// `collection` is a full path such as "users/x/sleep", not just the collection's name.
int countDocuments(const QString& collection) {
  QNetworkAccessManager network;
  standin::FirestoreEmulator store(network, testing::firestoreEmulatorHost(), testing::kLocalProjectId);
  return await(store.count(collection));
}

// A raw request to the stand-in, redirects not followed.
struct RawReply {
  int status = 0;
  QByteArray body;
  QUrl location;
  QList<QNetworkReply::RawHeaderPair> headers;
};
// Goes around the callable client so that a test can send what that client would not: odd verbs,
// wrong content types, altered tokens. An empty body sends no content type and an empty
// `authorization` no such header.
RawReply raw(const QByteArray& verb, const QString& pathAndQuery, const QByteArray& body = {},
             const QByteArray& contentType = "application/x-www-form-urlencoded",
             const QByteArray& authorization = {}) {
  QNetworkAccessManager network;
  QNetworkRequest request(QUrl(QStringLiteral("http://%1%2").arg(testing::backendStandinHost(), pathAndQuery)));
  // The sign-in page redirects to a local port where no test listens. Following it would end in a
  // connection error and lose the Location header that carries the result.
  request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
  if (!body.isEmpty()) request.setHeader(QNetworkRequest::ContentTypeHeader, contentType);
  if (!authorization.isEmpty()) request.setRawHeader("Authorization", authorization);
  QNetworkReply* reply = network.sendCustomRequest(request, verb, body);
  // Runs the event loop, which the reply needs to make progress, for at most 30 seconds.
  spinUntil([&] { return reply->isFinished(); }, 30000);
  // Everything is copied out here because the reply belongs to the local network manager and does
  // not outlive this function.
  RawReply out;
  out.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
  out.body = reply->readAll();
  out.location = reply->header(QNetworkRequest::LocationHeader).toUrl();
  out.headers = reply->rawHeaderPairs();
  reply->deleteLater();
  return out;
}

// An absent key gives an empty string, which is how the cancel case below checks that no token was
// handed out.
QString queryValue(const QUrl& url, const char* key) {
  return QUrlQuery(url).queryItemValue(QString::fromLatin1(key), QUrl::FullyDecoded);
}

// ---- demo accounts and the demo session -------------------------------------------------------------

TEST(BackendStandinTest, EveryPersonaSignsInToItsFixedAccountWithTheDemoClaims) {
  const BackendConfig config = BackendConfig::fromJson(Json(), QProcessEnvironment());
  // One client serves all personas in turn: the first call is made signed out, the later ones
  // while signed in as the previous persona, and each sign-in replaces the user.
  auto visitor = testing::emulatorAuthClient();
  auto functions = functionsFor(*visitor);
  for (const DemoAccountSetting& account : config.demoAccounts) {
    const Json answer =
        await(functions->call(QStringLiteral("startDemoSession"), Json{{"persona", toStd(account.slug)}}));
    const QString token = toQ(answer.value("token", std::string()));
    const UserCredential credential = await(visitor->signInWithCustomToken(token));
    EXPECT_EQ(credential.user->uid, account.uid) << account.slug.toStdString();
    EXPECT_EQ(credential.user->email, std::optional<QString>(account.email));
    // `true` forces a refresh, so the claims are read from a newly issued ID token and must
    // outlast the first one.
    const IdTokenResult result = await(visitor->getIdTokenResult(true));
    EXPECT_EQ(result.claims.value("demoReadOnly", false), true) << account.slug.toStdString();
    EXPECT_EQ(toQ(result.claims.value("demoPersona", std::string())), account.slug);
  }
  // An unknown persona and a missing one are both refused as bad arguments; neither falls back to
  // a default persona.
  EXPECT_EQ(failureCode(*functions, QStringLiteral("startDemoSession"), Json{{"persona", "astronaut"}}),
            QStringLiteral("invalid-argument"));
  EXPECT_EQ(failureCode(*functions, QStringLiteral("startDemoSession"), Json::object()),
            QStringLiteral("invalid-argument"));
}

TEST(BackendStandinTest, DemoAccountsHoldTwelveWeeksOfPlannerDocuments) {
  const QString uid = BackendConfig::fromJson(Json(), QProcessEnvironment()).demoAccounts.at(1).uid;  // kr-developer
  const std::optional<Json> user = readDocument(QStringLiteral("users/") + uid);
  ASSERT_TRUE(user);
  EXPECT_EQ(user->value("uid", std::string()), uid.toStdString());
  EXPECT_EQ(user->value("seedVersion", 0), 1);
  EXPECT_EQ(user->value("displayName", std::string()), "개발자");

  // The cycle of today is there under its index.
  const QDate today = QDate::currentDate();
  const QDate monday = mondayOf(today);
  // Weeks since 1 January, counted in rounds of 13. For 2026-03-25 the Monday is 03-23, 81 days
  // after 1 January, so 81 / 7 = 11 and the cycle began 11 weeks earlier, on 2026-01-05. A Monday
  // still in the old year gives a small negative number that divides to 0, so that week starts a
  // cycle.
  const qint64 g = ((QDate(today.year(), 1, 1).daysTo(monday) / 7) % 13 + 13) % 13;
  const QDate cycleStart = monday.addDays(-7 * g);
  const int index = PlannerDateUtils::cycleIndexForStart(cycleStart);
  const std::optional<Json> cycle = readDocument(QStringLiteral("users/%1/cycles/cycle_%2").arg(uid).arg(index));
  ASSERT_TRUE(cycle);
  EXPECT_EQ(cycle->value("cycleIndex", 0), index);
  // The stored text is local wall time with milliseconds and no zone suffix, spelled out here
  // rather than through the application's own formatter.
  EXPECT_EQ(cycle->value("startDate", std::string()),
            cycleStart.startOfDay().toString("yyyy-MM-ddTHH:mm:ss.zzz").toStdString());

  EXPECT_EQ(countDocuments(QStringLiteral("users/%1/weeklyTemplates").arg(uid)), 12);
  // A lower bound of two blocks a day over 84 days, 168 in all, since the exact number depends on
  // the persona's plan.
  EXPECT_GE(countDocuments(QStringLiteral("users/%1/timeBlocks").arg(uid)), 12 * 7 * 2);
  // Eleven full weeks plus the days of this week before today: 77 on a Monday, 79 on a Wednesday.
  // Today's night is not recorded yet.
  EXPECT_EQ(countDocuments(QStringLiteral("users/%1/sleep").arg(uid)), 7 * 11 + monday.daysTo(today));
}

// The sample documents are shared by every visitor of a persona: a genuine demo token reads them, and
// the store's rules refuse every change it tries, whatever the app does.
TEST(BackendStandinTest, ADemoTokenReadsItsPersonasDocumentsAndTheRulesRefuseEveryWrite) {
  auto visitor = testing::emulatorAuthClient();
  auto functions = functionsFor(*visitor);
  const Json answer = await(functions->call(QStringLiteral("startDemoSession"), Json{{"persona", "kr-academic"}}));
  const QString uid = await(visitor->signInWithCustomToken(toQ(answer.value("token", std::string())))).user->uid;
  // Stops here if the token lacks the demo claim, as the refusals below would then say nothing
  // about demo accounts.
  ASSERT_EQ(await(visitor->getIdTokenResult(true)).claims.value("demoReadOnly", false), true);

  firestore::ClientSettings settings;
  settings.projectId = testing::kLocalProjectId;
  settings.emulatorHost = testing::firestoreEmulatorHost();
  // The token callback keeps this bare pointer, so `visitor` must outlive `store`; being declared
  // earlier, it does.
  RestAuthClient* auth = visitor.get();
  firestore::FirestoreClient store(settings, [auth](bool force) { return auth->getIdToken(force); });
  const firestore::DocumentReference user(QStringLiteral("users/") + uid);
  // This read passes through the security rules with the visitor's token, unlike readDocument(),
  // so it shows that reading is allowed.
  const auto blocks = await(store.getCollection(user.collection(QStringLiteral("timeBlocks"))));
  ASSERT_FALSE(blocks.documents.empty());
  // A block that really exists, so the first two cases try to change stored data rather than a
  // made-up path.
  const firestore::DocumentReference block = blocks.documents.front().reference();

  // The emulator names each refused operation with the line of the rule that refused it (the lines move as
  // the rules grow, so only the operations are compared).
  const std::string createOrUpdate = "create update";
  // Never looked for in a message: the loop compares with `createOrUpdate`, and this value just
  // has to differ from it.
  const std::string createOnly = "create";
  // `write` is a function, so nothing is sent until the loop calls it inside its try block. The
  // lambdas refer to the store and the references above, which outlive the loop.
  struct Case {
    const char* what;
    std::function<QCoro::Task<>()> write;
    std::string error;
  };
  // A merge or a set may create or update as far as the rules can tell, so both operations are
  // evaluated and named; create() demands a new document and is refused as a create alone.
  const std::vector<Case> cases = {
      {"change a block",
       [&] {
         return store.merge(block, Json{{"title", "changed by a visitor"}});
       },
       createOrUpdate},
      {"replace a block",
       [&] {
         return store.set(block, Json{{"title", "replaced"}});
       },
       createOrUpdate},
      {"add a block",
       [&] {
         return store.create(user.collection(QStringLiteral("timeBlocks")).document("new"), Json{{"title", "x"}});
       },
       createOnly},
      {"change the user document",
       [&] {
         return store.merge(user, Json{{"displayName", "visitor"}});
       },
       createOrUpdate},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    try {
      await(c.write());
      // Reached when no exception came. Without it an accepted write would pass unnoticed.
      ADD_FAILURE() << "the write was accepted";
    } catch (const firestore::FirestoreError& e) {
      EXPECT_EQ(e.code(), firestore::ErrorCode::PermissionDenied);
      const std::string what = e.what();
      // rfind with position 0 matches at the very start only, so this tests the prefix.
      EXPECT_EQ(what.rfind("[cloud_firestore/permission-denied] \n", 0), 0u) << what;
      EXPECT_NE(what.find("false for 'create'"), std::string::npos) << what;
      // Both sides are yes-or-no values that must agree. For "add a block" the message does not
      // name 'update' and c.error is "create", so false equals false.
      EXPECT_EQ(what.find("false for 'update'") != std::string::npos, c.error == createOrUpdate) << what;
    }
  }
  // Read as the owner after all attempts: the title is still the one the visitor saw, so a write
  // that was reported as refused did not get through either.
  EXPECT_EQ(readDocument(block.path())->value("title", std::string()),
            blocks.documents.front().data().value("title", std::string()));
  EXPECT_FALSE(readDocument(user.collection(QStringLiteral("timeBlocks")).document("new").path()));
}

// ---- cycle narrative --------------------------------------------------------------------------------

TEST(BackendStandinTest, CycleSummaryIsWrittenFromTheDigestForSignedInUsersOnly) {
  // The figures are picked so that each expected phrase has one source: 40.5 is the largest weekly
  // value and stands third, and the word counts 5, 4 and 2 alternate between two fields.
  const Json digest = Json::parse(R"({
    "journaledDayCount": 60, "totalDayCount": 91, "totalLoggedHours": 412.5, "fillRatePercent": 23.4,
    "topCategories": [{"categoryKey": "impact_direct", "category": "Deep Work", "hours": 200.0},
                      {"categoryKey": "growth", "category": "Neon Amber", "hours": 80.5}],
    "averageSleepHours": 7.1, "minSleepHours": 5.5, "maxSleepHours": 8.5, "sleepDayCount": 80,
    "weeklyLoggedHours": [30.0, 31.0, 40.5, 28.0, 33.0, 30.0, 31.0, 30.0, 29.0, 35.0, 36.0, 30.0, 10.0],
    "wordFrequencyByField": {"reflection_wins": [{"word": "shipped", "count": 5}, {"word": "calm", "count": 2}],
                             "reflection_thanks": [{"word": "family", "count": 4}]},
    "excerpts": []})");
  Account a = newAccount();
  const Json en =
      await(a.functions->call(QStringLiteral("generateCycleSummary"), Json{{"locale", "en"}, {"digest", digest}}));
  for (const char* key : {"summary", "timeInsight", "sleepInsight", "suggestion", "closing"}) {
    ASSERT_TRUE(en.contains(key) && en.at(key).is_string() && !en.at(key).get<std::string>().empty()) << key;
  }
  EXPECT_NE(en.at("summary").get<std::string>().find("60 of 91 days"), std::string::npos);
  EXPECT_NE(en.at("summary").get<std::string>().find("Deep Work"), std::string::npos);
  // Index 2 of weeklyLoggedHours holds the maximum, which makes week 3.
  EXPECT_NE(en.at("timeInsight").get<std::string>().find("week 3"), std::string::npos);
  // Words of both fields are ranked together: shipped 5, family 4, calm 2. Taking the fields one
  // after the other would put calm second.
  EXPECT_EQ(en.at("reflectionThemes"), Json::parse(R"(["shipped", "family", "calm"])"));
  EXPECT_EQ(en.at("strengths").size(), 2u);
  EXPECT_EQ(en.at("overcame").size(), 2u);

  const Json again =
      await(a.functions->call(QStringLiteral("generateCycleSummary"), Json{{"locale", "en"}, {"digest", digest}}));
  EXPECT_EQ(again, en) << "the same digest gives the same narrative";
  const Json ko =
      await(a.functions->call(QStringLiteral("generateCycleSummary"), Json{{"locale", "ko"}, {"digest", digest}}));
  EXPECT_NE(ko.at("summary").get<std::string>().find("91일 중 60일"), std::string::npos);

  // A locale other than the two supported ones is an error, not a silent switch to English; a
  // digest that is text instead of an object is refused in the same way.
  EXPECT_EQ(
      failureCode(*a.functions, QStringLiteral("generateCycleSummary"), Json{{"locale", "fr"}, {"digest", digest}}),
      QStringLiteral("invalid-argument"));
  EXPECT_EQ(
      failureCode(*a.functions, QStringLiteral("generateCycleSummary"), Json{{"locale", "en"}, {"digest", "text"}}),
      QStringLiteral("invalid-argument"));
  // The arguments are valid here, so the missing sign-in is the one reason left for the refusal.
  auto signedOut = testing::emulatorAuthClient();
  auto anonymous = functionsFor(*signedOut);
  EXPECT_EQ(failureCode(*anonymous, QStringLiteral("generateCycleSummary"), Json{{"locale", "en"}, {"digest", digest}}),
            QStringLiteral("unauthenticated"));
}

// ---- account deletion -------------------------------------------------------------------------------

TEST(BackendStandinTest, DeletionIsPreparedScheduledAndCancelledForTheCallerOnly) {
  Account a = newAccount();
  Account b = newAccount();
  const QString requestA = QStringLiteral("deletionRequests/") + a.uid;

  // The dry run has to be asked for explicitly; an empty argument is refused rather than taken as
  // a wish to delete.
  EXPECT_EQ(failureCode(*a.functions, QStringLiteral("prepareAccountDeletion"), Json::object()),
            QStringLiteral("invalid-argument"));
  const Json summary = await(a.functions->call(QStringLiteral("prepareAccountDeletion"), Json{{"dryRun", true}}));
  EXPECT_EQ(toQ(summary.value("uid", std::string())), a.uid);
  EXPECT_EQ(toQ(summary.value("email", std::string())), a.email);
  // The comparison is exact, so a fresh account must report every collection with a zero instead
  // of leaving the empty ones out.
  EXPECT_EQ(summary.at("collectionCounts"),
            Json::parse(R"({"cycles": 0, "weeklyTemplates": 0, "timeBlocks": 0, "sleep": 0, "reviews": 0})"));
  const QDateTime scheduledAt =
      QDateTime::fromString(toQ(summary.value("scheduledDeleteAt", std::string())), Qt::ISODateWithMs);
  ASSERT_TRUE(scheduledAt.isValid());
  // daysTo() counts calendar dates, so a run around midnight can be a day off; the tolerance of
  // one day absorbs that.
  EXPECT_NEAR(double(QDateTime::currentDateTimeUtc().daysTo(scheduledAt)), 14.0, 1.0);
  EXPECT_FALSE(readDocument(requestA)) << "preparing writes nothing";

  const Json scheduled = await(a.functions->call(QStringLiteral("scheduleAccountDeletion"), Json::object()));
  const std::optional<Json> request = readDocument(requestA);
  ASSERT_TRUE(request);
  EXPECT_EQ(request->value("status", std::string()), "pending");
  EXPECT_EQ(toQ(request->value("uid", std::string())), a.uid);
  EXPECT_EQ(toQ(request->value("email", std::string())), a.email);
  // The dates shown to the user and the stored ones, which the later deletion goes by, must be the
  // same text.
  EXPECT_EQ(request->value("scheduledDeleteAt", std::string()), scheduled.value("scheduledDeleteAt", std::string()));
  EXPECT_EQ(request->value("canCancelUntil", std::string()), scheduled.value("canCancelUntil", std::string()));
  // Scheduling again hands back the first date. If it set a new one, each repeated call would push
  // the deletion further away.
  const Json twice = await(a.functions->call(QStringLiteral("scheduleAccountDeletion"), Json::object()));
  EXPECT_EQ(twice.value("scheduledDeleteAt", std::string()), scheduled.value("scheduledDeleteAt", std::string()));

  // Another user cannot reach A's request, whatever the request names.
  EXPECT_EQ(failureCode(*b.functions, QStringLiteral("cancelAccountDeletion"), Json{{"uid", toStd(a.uid)}}),
            QStringLiteral("not-found"));
  // The uid in the request was ignored: the call looked for a request of B, found none, and left
  // A's in place.
  EXPECT_TRUE(readDocument(requestA));

  await(a.functions->call(QStringLiteral("cancelAccountDeletion"), Json::object()));
  EXPECT_FALSE(readDocument(requestA));
  // Cancelling removed the document, so a second cancel is told that there is nothing to cancel
  // instead of succeeding quietly.
  EXPECT_EQ(failureCode(*a.functions, QStringLiteral("cancelAccountDeletion"), Json::object()),
            QStringLiteral("not-found"));
}

TEST(BackendStandinTest, RefusesCallersWithoutAValidTokenAndDemoAccounts) {
  Account a = newAccount();
  // The raw form of a callable's address: project, region, function name.
  const QString path = QStringLiteral("/%1/asia-northeast3/scheduleAccountDeletion").arg(testing::kLocalProjectId);
  const QByteArray body = R"({"data": {}})";
  const std::optional<QString> good = await(a.auth->getIdToken(false));
  ASSERT_TRUE(good);

  // A token of another project, an expired one and a made-up one name A but prove nothing.
  auto forged = [&](const Json& changes) {
    // Starts from A's genuine payload and overwrites just the given fields, so each case differs
    // from a valid token in one respect. Header and third part are reused; split() keeps empty
    // parts, so the third exists even when it is empty.
    Json payload = *decodeJwtPayload(*good);
    payload.update(changes);
    const QStringList parts = good->split(QLatin1Char('.'));
    return (parts.at(0) + QLatin1Char('.') +
            QString::fromLatin1(QByteArray::fromStdString(payload.dump())
                                    .toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals)) +
            QLatin1Char('.') + parts.at(2))
        .toUtf8();
  };
  // Each entry breaks one condition: header present, bearer scheme, readable token, right project,
  // not expired, user known. The last one changes `user_id` and `sub` together so that the two do
  // not contradict each other.
  const std::vector<std::pair<const char*, QByteArray>> refused = {
      {"no token", QByteArray()},
      {"not a bearer token", "Basic " + good->toUtf8()},
      {"garbage", "Bearer not-a-token"},
      {"other project", "Bearer " + forged(Json{{"aud", "another-project"}})},
      {"expired", "Bearer " + forged(Json{{"exp", QDateTime::currentSecsSinceEpoch() - 60}})},
      {"unknown user", "Bearer " + forged(Json{{"user_id", "nobody-here"}, {"sub", "nobody-here"}})},
  };
  for (const auto& [name, authorization] : refused) {
    const RawReply reply = raw("POST", path, body, "application/json", authorization);
    EXPECT_EQ(reply.status, 401) << name;
    // The callable protocol carries the reason in the body too, and clients take their error code
    // from there.
    EXPECT_EQ(Json::parse(reply.body.toStdString()).at("error").at("status"), "UNAUTHENTICATED") << name;
  }

  // A known limitation, kept visible here: a token made up by the caller for an existing account passes,
  // since the Authentication emulator neither signs its tokens nor checks signatures. Only a real
  // backend, which verifies the signature, refuses it.
  Account victim = newAccount();
  // Fresh issue and sign-in times, so the token is not turned down for its age.
  const qint64 now = QDateTime::currentSecsSinceEpoch();
  const QByteArray madeUp = "Bearer " + forged(Json{{"user_id", toStd(victim.uid)},
                                                    {"sub", toStd(victim.uid)},
                                                    {"email", toStd(victim.email)},
                                                    {"iat", now},
                                                    {"auth_time", now}});
  // The dry run is used because it writes nothing, so this call leaves no deletion request behind
  // for the second account.
  const RawReply accepted =
      raw("POST", QStringLiteral("/%1/asia-northeast3/prepareAccountDeletion").arg(testing::kLocalProjectId),
          R"({"data": {"dryRun": true}})", "application/json", madeUp);
  EXPECT_EQ(accepted.status, 200) << "limitation: a forged token for an existing account is accepted";
  EXPECT_EQ(Json::parse(accepted.body.toStdString()).at("result").at("uid"), toStd(victim.uid));

  // No cross-origin access: a preflight gets no Access-Control answer.
  const RawReply preflight = raw("OPTIONS", path);
  EXPECT_EQ(preflight.status, 204);
  // Header names are case-insensitive, hence the lower-casing before the comparison.
  for (const auto& [header, value] : preflight.headers) {
    EXPECT_FALSE(header.toLower().startsWith("access-control-")) << header.toStdString();
  }
  // All the refused calls named A and asked for scheduling; none of them may have left a request.
  EXPECT_FALSE(readDocument(QStringLiteral("deletionRequests/") + a.uid));
  // The token is good this time, so 400 comes from the body, which lacks the `data` wrapper of the
  // callable protocol.
  EXPECT_EQ(raw("POST", path, "{}", "application/json", "Bearer " + good->toUtf8()).status, 400) << "no data field";
  EXPECT_EQ(raw("GET", path).status, 405);

  // A demo account may use the functions but cannot be scheduled for deletion.
  auto visitor = testing::emulatorAuthClient();
  auto functions = functionsFor(*visitor);
  const Json answer = await(functions->call(QStringLiteral("startDemoSession"), Json{{"persona", "freelancer"}}));
  await(visitor->signInWithCustomToken(toQ(answer.value("token", std::string()))));
  // The token is valid, so the answer is permission-denied and not unauthenticated: the caller is
  // known but, as a demo account, not allowed to do this.
  EXPECT_EQ(failureCode(*functions, QStringLiteral("scheduleAccountDeletion"), Json::object()),
            QStringLiteral("permission-denied"));
}

// ---- final deletion ---------------------------------------------------------------------------------

// Writes documents as the project owner (past the security rules).
void writeDocuments(const QList<standin::DocumentWrite>& writes) {
  // All writes go out in one commit, so a test does not start from half of its data.
  QNetworkAccessManager network;
  standin::FirestoreEmulator store(network, testing::firestoreEmulatorHost(), testing::kLocalProjectId);
  await(store.commit(writes));
}

// An account with a user document, documents two levels down and a document that exists only as the
// parent of a sub-collection, plus a pending request due at `due`.
void giveDataAndRequest(const Account& a, const QDateTime& due) {
  // Six documents are written, a number that the sweep test expects in the log.
  // "weeklyTemplates/w1" is never written itself, so a deletion that walks existing documents only
  // would miss the one below it.
  const QString user = QStringLiteral("users/") + a.uid;
  writeDocuments({{user, Json{{"uid", toStd(a.uid)}}},
                  {user + QStringLiteral("/timeBlocks/b1"), Json{{"title", "focus"}}},
                  {user + QStringLiteral("/cycles/c1"), Json{{"cycleIndex", 1}}},
                  {user + QStringLiteral("/cycles/c1/notes/n1"), Json{{"text", "deep"}}},
                  {user + QStringLiteral("/weeklyTemplates/w1/extra/x1"), Json{{"text", "orphan parent"}}},
                  {QStringLiteral("deletionRequests/") + a.uid, Json{{"status", "pending"},
                                                                     {"uid", toStd(a.uid)},
                                                                     {"scheduledDeleteAt", toStd(toIsoUtc(due))},
                                                                     {"canCancelUntil", toStd(toIsoUtc(due))}}}});
}

// Whether the account and everything of it are gone: the account lookup refused, no document left.
void expectAccountGone(Account& a) {
  // The paths checked are the six that giveDataAndRequest() writes, so a document added there
  // needs a line here, and the count in the sweep test changes as well.
  const QString user = QStringLiteral("users/") + a.uid;
  try {
    await(a.auth->reload());
    ADD_FAILURE() << "a deleted account is still found";
  } catch (const FirebaseAuthException& e) {
    EXPECT_EQ(e.code(), QStringLiteral("user-not-found"));
  }
  for (const QString& path :
       {user, user + QStringLiteral("/timeBlocks/b1"), user + QStringLiteral("/cycles/c1"),
        user + QStringLiteral("/cycles/c1/notes/n1"), user + QStringLiteral("/weeklyTemplates/w1/extra/x1"),
        QStringLiteral("deletionRequests/") + a.uid}) {
    EXPECT_FALSE(readDocument(path)) << path.toStdString();
  }
}

// Looks at the deepest document and at the request, the ends of the tree that a partial deletion
// would be likely to have touched.
void expectAccountKept(Account& a) {
  EXPECT_NO_THROW(await(a.auth->reload()));
  EXPECT_TRUE(readDocument(QStringLiteral("users/%1/cycles/c1/notes/n1").arg(a.uid)));
  EXPECT_TRUE(readDocument(QStringLiteral("deletionRequests/") + a.uid));
}

RawReply runDueDeletions(const QByteArray& body, const QByteArray& contentType = "application/json") {
  return raw("POST", QStringLiteral("/admin/run-due-deletions"), body, contentType);
}

TEST(BackendStandinTest, RunDueDeletionsRemovesTheAccountItsWholeTreeAndTheRequestWhenTheirTimeHasCome) {
  // Far in the future, so that no other request of the shared emulator falls in the window.
  const QDateTime due(QDate(2999, 6, 1), QTime(0, 30), Qt::UTC);
  // Two accounts due a minute apart, at 00:30 and 00:31, so that each call can be aimed at one of
  // them.
  Account a = newAccount();
  Account b = newAccount();
  giveDataAndRequest(a, due);
  giveDataAndRequest(b, due.addSecs(60));
  const auto uidOnly = [](const Account& x, const char* now) {
    return QByteArray::fromStdString(Json{{"now", now}, {"uid", toStd(x.uid)}}.dump());
  };

  // One millisecond before the due time. Having nothing to delete is a success with an empty list,
  // not an error.
  RawReply early = runDueDeletions(uidOnly(a, "2999-06-01T00:29:59.999Z"));
  EXPECT_EQ(early.status, 200);
  EXPECT_EQ(Json::parse(early.body.toStdString()), Json::parse(R"({"deleted": []})"));
  expectAccountKept(a);

  // The time given counts as now, in any zone it is written in.
  RawReply onTime = runDueDeletions(uidOnly(a, "2999-06-01T09:30:00+09:00"));
  // 09:30 at +09:00 is 00:30 UTC, exactly the due time, so a request counts as due at that moment
  // and not just after it. Comparing the texts instead of the instants would give a wrong order
  // here.
  EXPECT_EQ(onTime.status, 200);
  // The inner braces make an array of one uid. The outer parentheses are needed because the macro
  // would otherwise split its arguments at the comma inside the braces.
  EXPECT_EQ(Json::parse(onTime.body.toStdString()), (Json{{"deleted", {toStd(a.uid)}}}));
  expectAccountGone(a);
  expectAccountKept(b);  // only the account named

  // Again the exact due time, now for the second account, which shows that the first call did not
  // disturb its request.
  RawReply again = runDueDeletions(uidOnly(b, "2999-06-01T00:31:00Z"));
  EXPECT_EQ(Json::parse(again.body.toStdString()), (Json{{"deleted", {toStd(b.uid)}}}));
  expectAccountGone(b);
}

TEST(BackendStandinTest, RunDueDeletionsRefusesWhatABrowserPageCouldSendAndBadTimes) {
  // The expected status tells which check answered: 415 for the content type, 400 for the content,
  // 405 for the verb.
  struct Case {
    const char* what;
    QByteArray verb;
    QByteArray body;
    QByteArray contentType;
    int status;
  };
  const std::vector<Case> cases = {
      {"a form post", "POST", "now=2999-01-01", "application/x-www-form-urlencoded", 415},
      {"plain text", "POST", R"({"now": "2999-01-01T00:00:00Z"})", "text/plain", 415},
      {"not an object", "POST", "[]", "application/json", 400},
      {"not JSON", "POST", "{", "application/json", 400},
      {"a time that does not parse", "POST", R"({"now": "soon"})", "application/json", 400},
      {"a time that is not text", "POST", R"({"now": 5})", "application/json", 400},
      {"a uid that is not text", "POST", R"({"uid": 5})", "application/json", 400},
      {"GET", "GET", {}, {}, 405},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(raw(c.verb, QStringLiteral("/admin/run-due-deletions"), c.body, c.contentType).status, c.status)
        << c.what;
  }
}

// A stand-in of its own whose clock is eleven days ahead: its sweep finds a request due in ten days and
// leaves one due in twelve (and the other tests' fourteen-day requests) alone.
TEST(BackendStandinTest, TheSweepCarriesOutDueRequestsOnItsOwn) {
  // Set up before the sweeper exists, so that none of its lines can be missed.
  testing::LogCapture logs;
  const QDateTime now = QDateTime::currentDateTimeUtc();
  testing::FakeClock clock(now.addDays(11));
  standin::StandinOptions options;
  options.authEmulatorHost = testing::authEmulatorHost();
  options.firestoreEmulatorHost = testing::firestoreEmulatorHost();
  // Held by address, so the clock must outlive the sweeper; it is declared first and destroyed
  // last.
  options.clock = &clock;
  options.deletionSweepInterval = std::chrono::milliseconds(50);
  standin::BackendStandin sweeper(options);

  Account due = newAccount();
  Account later = newAccount();
  // Against a clock at day 11, day 10 has passed and day 12 has not.
  giveDataAndRequest(due, now.addDays(10));
  giveDataAndRequest(later, now.addDays(12));
  // Starts listening after both requests are stored, so the sweeper meets complete data.
  ASSERT_TRUE(sweeper.listen());
  // The six are the five documents of the user's tree and the deletion request.
  const QString line = QStringLiteral("standin: deleted account %1 and 6 documents").arg(due.uid);
  // The sweeper runs on this thread's event loop, which spinUntil keeps turning. The collected
  // lines are printed on failure to show what the sweep did instead.
  EXPECT_TRUE(spinUntil([&] { return logs.lines().contains(line); }, 30000)) << logs.lines().join('\n').toStdString();
  expectAccountGone(due);
  expectAccountKept(later);
}

// ---- website pages -----------------------------------------------------------------------------------

TEST(BackendStandinTest, ServesTheEightWebsitePagesForTheViewerAndNothingElse) {
  for (const char* name : {"manual_ko.html", "manual_en.html", "developer.html", "developer_en.html", "terms_ko.html",
                           "terms_en.html", "privacy_ko.html", "privacy_en.html"}) {
    SCOPED_TRACE(name);
    // The query is part of what the viewer asks for; it must not become part of the file name.
    const RawReply page = raw("GET", QStringLiteral("/site/") + QString::fromUtf8(name) + "?theme=dark");
    EXPECT_EQ(page.status, 200);
    // The viewer restyles pages at these exact texts.
    EXPECT_TRUE(page.body.contains("<head>"));
    EXPECT_TRUE(page.body.contains("<body>"));
    EXPECT_TRUE(page.body.contains("font-family: -apple-system"));
    EXPECT_FALSE(page.body.contains("src=\"http")) << "nothing loaded from elsewhere";
  }
  // A file that does not exist, a path that climbs out of the folder, the folder itself, and a
  // name in the wrong letter case all get the same 404, so the last one does not depend on the
  // file system of the machine.
  for (const char* path : {"/site/missing.html", "/site/../standin.cpp", "/site/", "/site/Terms_ko.html"}) {
    SCOPED_TRACE(path);
    EXPECT_EQ(raw("GET", QString::fromUtf8(path)).status, 404);
  }
}

// ---- hosted sign-in page ----------------------------------------------------------------------------

TEST(BackendStandinTest, HostedPageSignsThePickedAccountInAndCallsTheListenerBack) {
  // Contains the punctuation that may stand unescaped in a URL, so the test notices when the value
  // is altered on its way through page, form and redirect.
  const QString state = QStringLiteral("AbC-._xyz0123456789AbC-._xyz012");
  const QString email = testing::uniqueEmail(QStringLiteral("google"));

  // First all parameters are missing, then the port lies above 65535, the largest there is. Both
  // are refused before a page is shown.
  EXPECT_EQ(raw("GET", QStringLiteral("/auth_callback.html")).status, 400);
  EXPECT_EQ(raw("GET", QStringLiteral("/auth_callback.html?port=70000&state=s&provider=google.com")).status, 400);
  const RawReply page =
      raw("GET", QStringLiteral("/auth_callback.html?port=5050&state=%1&provider=google.com").arg(state));
  EXPECT_EQ(page.status, 200);
  EXPECT_TRUE(page.body.contains("Sign in with Google"));
  // The page carries the state as a form value, because the later POST has no other way to know
  // it.
  EXPECT_TRUE(page.body.contains("value=\"" + state.toUtf8() + "\""));
  // The encoded state decodes to a quote, an angle bracket and a script tag, which would close the
  // attribute and become markup if it were inserted unescaped.
  const RawReply markup =
      raw("GET", QStringLiteral("/auth_callback.html?port=5050&state=%22%3E%3Cscript%3E&provider=apple.com"));
  EXPECT_FALSE(markup.body.contains("<script>")) << "the state is written as text";

  // Builds what the page's own form would post. Full encoding matters because the address contains
  // "@" and the state must arrive unchanged.
  auto form = [&](const QString& action, const QString& address) {
    QUrlQuery q;
    q.addQueryItem(QStringLiteral("port"), QStringLiteral("5050"));
    q.addQueryItem(QStringLiteral("state"), state);
    q.addQueryItem(QStringLiteral("provider"), QStringLiteral("google.com"));
    q.addQueryItem(QStringLiteral("email"), address);
    q.addQueryItem(QStringLiteral("action"), action);
    return q.query(QUrl::FullyEncoded).toUtf8();
  };

  const RawReply first = raw("POST", QStringLiteral("/auth_callback/complete"), form(QStringLiteral("signin"), email));
  // Everything below reads the redirect target, so the test ends here if there is none.
  ASSERT_EQ(first.status, 302);
  // The answer goes to the loopback address at the port the listener named when it opened the
  // page.
  EXPECT_EQ(first.location.host(), QStringLiteral("127.0.0.1"));
  EXPECT_EQ(first.location.port(), 5050);
  EXPECT_EQ(queryValue(first.location, "state"), state);
  // The address has not been used before, so the page creates the account and says so; the second
  // round below must say the opposite.
  EXPECT_EQ(queryValue(first.location, "isNewUser"), QStringLiteral("true"));
  const QString token = queryValue(first.location, "customToken");
  EXPECT_EQ(token.split(QLatin1Char('.')).size(), 3);

  // The token signs in the account that the page created, with its Google entry.
  auto auth = testing::emulatorAuthClient();
  const UserCredential credential = await(auth->signInWithCustomToken(token));
  // Accounts keep their address in lower case, so the expected value is lowered too.
  EXPECT_EQ(credential.user->email, std::optional<QString>(email.toLower()));
  EXPECT_TRUE(credential.user->hasProvider(kGoogleProviderId));
  EXPECT_EQ(toQ(decodeJwtPayload(token)->value("uid", std::string())), credential.user->uid);

  // The same address again must lead to the existing account: not new, and with the uid of the
  // first sign-in.
  const RawReply second = raw("POST", QStringLiteral("/auth_callback/complete"), form(QStringLiteral("signin"), email));
  EXPECT_EQ(queryValue(second.location, "isNewUser"), QStringLiteral("false"));
  EXPECT_EQ(toQ(decodeJwtPayload(queryValue(second.location, "customToken"))->value("uid", std::string())),
            credential.user->uid);
  EXPECT_TRUE(raw("GET", QStringLiteral("/auth_callback.html?port=5050&state=s&provider=google.com"))
                  .body.contains(email.toLower().toUtf8()))
      << "the page offers the accounts used before";

  // Cancelling also redirects to the listener, with the state and an error but no token; otherwise
  // the application would go on waiting.
  const RawReply cancelled =
      raw("POST", QStringLiteral("/auth_callback/complete"), form(QStringLiteral("cancel"), QString()));
  EXPECT_EQ(cancelled.status, 302);
  EXPECT_EQ(queryValue(cancelled.location, "state"), state);
  EXPECT_FALSE(queryValue(cancelled.location, "error").isEmpty());
  EXPECT_TRUE(queryValue(cancelled.location, "customToken").isEmpty());

  // A malformed address gets a plain 400 and no redirect, so the user stays with the page and the
  // listener hears nothing.
  EXPECT_EQ(raw("POST", QStringLiteral("/auth_callback/complete"),
                form(QStringLiteral("signin"), QStringLiteral("no-at-sign")))
                .status,
            400);

  // The stand-in's own log names paths and statuses only.
  QFile log(QStringLiteral(TARVO_BINARY_DIR "/emulators/standin.log"));
  if (log.open(QIODevice::ReadOnly)) {
    const QByteArray text = log.readAll();
    EXPECT_FALSE(text.contains(state.toUtf8()));
    EXPECT_FALSE(text.contains(token.toUtf8()));
  }
}

// ---- secrets stay out of the log --------------------------------------------------------------------

TEST(BackendStandinTest, NoSecretReachesALogLine) {
  // Capturing starts before the first client is made, so the lines of its creation are covered
  // too.
  testing::LogCapture logs;
  auto auth = testing::emulatorAuthClient();
  const QString email = testing::uniqueEmail(QStringLiteral("quiet"));
  await(auth->createUserWithEmailAndPassword(email, kPassword));
  await(auth->signOut());
  const UserCredential credential = await(auth->signInWithEmailAndPassword(email, kPassword));
  // Two ID tokens are collected, the one from signing in and the one from a forced refresh,
  // because the refresh takes another request that could be logged.
  const QString firstToken = *await(auth->getIdToken(false));
  const QString refreshed = *await(auth->getIdToken(true));
  auto functions = functionsFor(*auth);
  await(functions->call(QStringLiteral("prepareAccountDeletion"), Json{{"dryRun", true}}));
  // The code is not looked at; the call is made to provoke a failure, since errors are where
  // request details tend to be logged.
  failureCode(*functions, QStringLiteral("cancelAccountDeletion"), Json::object());
  // A failed sign-in and a refused call too.
  try {
    // The wrong password contains the right one, so the single search for kPassword finds either
    // of them.
    await(auth->signInWithEmailAndPassword(email, QStringLiteral("wrong ") + kPassword));
  } catch (const FirebaseAuthException&) {
  }
  const Json demo = await(functions->call(QStringLiteral("startDemoSession"), Json{{"persona", "academic"}}));
  const QString customToken = toQ(demo.value("token", std::string()));

  // Besides the values themselves, the header scheme and the field names are searched for, which
  // catches a logged request or answer whose token is not in this list.
  const QStringList secrets = {kPassword,
                               firstToken,
                               refreshed,
                               customToken,
                               QStringLiteral("Bearer"),
                               QStringLiteral("refresh_token"),
                               QStringLiteral("refreshToken")};
  for (const QString& line : logs.lines()) {
    for (const QString& secret : secrets) {
      EXPECT_FALSE(line.contains(secret)) << line.toStdString();
    }
  }
  Q_UNUSED(credential);
}

}  // namespace
}  // namespace tarvo
