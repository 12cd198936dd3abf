// The account profile: the text rules it is shown with, and the profile read and the nickname written
// through the Authentication and Firestore emulators, under each zone of the time-zone matrix.

#include "features/account/domain/account_profile.h"
#include "core/session/auth_providers.h"
#include "data/services/cloud_document_layout.h"
#include "data/services/firestore_clients_provider.h"
#include "features/account/application/account_profile_providers.h"
#include "features/account/domain/account_display_identity.h"
#include "platform/firebase/auth/rest_auth_client.h"
#include "platform/firebase/firestore/firestore_types.h"
#include "platform/runtime/error_hook.h"
#include "support/async.h"
#include "support/backend_fixtures.h"
#include "support/emulator_clients.h"
#include "support/qt_printers.h"
#include "support/sync_harness.h"

#include <gtest/gtest.h>

#include <QTimeZone>

namespace tarvo {
namespace {

using testing::await;

// The provider-specific uid is derived from the id, so "github.com" would give "github.com-id".
// The last two fields stay default-initialised, leaving the provider id as the one input that
// matters to these rules.
AuthUserInfo entry(const QString& providerId) { return {providerId, providerId + QStringLiteral("-id"), {}, {}}; }

TEST(AccountProfileRulesTest, ProviderIdsAreUniqueAndSortedAndDocumentFieldsAreRead) {
  AuthUser user;
  user.uid = QStringLiteral("u1");
  user.email = QStringLiteral("mina@example.com");
  // Google comes twice and after the password entry, so this single list checks both that
  // duplicates collapse and that the result is sorted rather than kept in input order.
  user.providerData = {entry(kPasswordProviderId), entry(kGoogleProviderId), entry(kGoogleProviderId)};
  user.metadata.creationTime = QDateTime(QDate(2026, 1, 9), QTime(22, 30), Qt::UTC);

  // The two text fields are treated differently: the display name loses its outer spaces, while
  // the created-at text is passed on unchanged.
  const AccountProfileData profile =
      buildAccountProfile(user, Json{{"displayName", "  Mina  "}, {"createdAt", "2025-12-01T00:00:00.000Z"}});
  EXPECT_EQ(profile.providerIds, (QStringList{kGoogleProviderId, kPasswordProviderId}));
  EXPECT_TRUE(profile.isGoogleLinked());
  EXPECT_TRUE(profile.hasPasswordProvider());
  EXPECT_EQ(profile.displayName, QStringLiteral("Mina"));
  EXPECT_EQ(profile.createdAt, QStringLiteral("2025-12-01T00:00:00.000Z"));
  EXPECT_EQ(profile.creationTime, user.metadata.creationTime);

  user.providerData = {entry(kPasswordProviderId), entry(kAppleProviderId), entry(kGoogleProviderId)};
  // With the email gone the profile holds an empty string, unlike the name and the created-at
  // text, which become nullopt when they are unusable.
  user.email.reset();
  const AccountProfileData bare = buildAccountProfile(user, Json{{"displayName", "   "}, {"createdAt", 17}});
  EXPECT_EQ(bare.providerIds, (QStringList{kAppleProviderId, kGoogleProviderId, kPasswordProviderId}));
  EXPECT_EQ(bare.email, QString());
  EXPECT_EQ(bare.displayName, std::nullopt) << "a blank name is none";
  EXPECT_EQ(bare.createdAt, std::nullopt) << "a number is no created-at text";
  EXPECT_EQ(buildAccountProfile(user, Json()).displayName, std::nullopt) << "a missing document has no fields";
  EXPECT_EQ(buildAccountProfile(user, Json{{"displayName", 3}}).displayName, std::nullopt);
}

TEST(AccountProfileRulesTest, CreatedAtTakesTextAndStoreTimestampsOnly) {
  // The second field counts nanoseconds: 250'000'000 of them are 250 ms, which the expected text
  // shows as ".250Z" after 22:30:05.
  const firestore::Timestamp stamp{QDateTime(QDate(2026, 1, 9), QTime(22, 30, 5), Qt::UTC).toSecsSinceEpoch(),
                                   250'000'000};
  // Text passes through with its spaces and is not checked for being a date; that is left to the
  // joined-date rule. A map holding nothing but "seconds" is not taken for a store timestamp, so
  // having an object there is not enough.
  const struct {
    const char* name;
    Json value;
    std::optional<QString> text;
  } cases[] = {
      {"a store timestamp", stamp.toJson(), QStringLiteral("2026-01-09T22:30:05.250Z")},
      {"a text as it is", "  2026-01-01  ", QStringLiteral("  2026-01-01  ")},
      {"a number", 1767998000000, std::nullopt},
      {"a map", Json{{"seconds", 1}}, std::nullopt},
      {"null", nullptr, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(profileCreatedAtText(c.value), c.text);
  }
}

TEST(AccountProfileRulesTest, EmailPartsAndDisplayNames) {
  // The split is at the first "@", and the domain keeps that sign: "a@b@c" gives "a" and "@b@c". A
  // side with nothing in it is nullopt, so "someone@" has no domain rather than a bare "@". The
  // local part is trimmed again after the split, which is why "jo.kim @example.com" gives "jo.kim"
  // although the normalized text keeps its inner space.
  const struct {
    std::optional<QString> text;
    std::optional<QString> normalized;
    std::optional<QString> local;
    std::optional<QString> domain;
  } cases[] = {
      {QStringLiteral("  jo.kim @example.com "), QStringLiteral("jo.kim @example.com"), QStringLiteral("jo.kim"),
       QStringLiteral("@example.com")},
      {QStringLiteral("someone@"), QStringLiteral("someone@"), QStringLiteral("someone"), std::nullopt},
      {QStringLiteral("no-at-sign"), QStringLiteral("no-at-sign"), QStringLiteral("no-at-sign"), std::nullopt},
      {QStringLiteral("@host.org"), QStringLiteral("@host.org"), std::nullopt, QStringLiteral("@host.org")},
      {QStringLiteral("a@b@c"), QStringLiteral("a@b@c"), QStringLiteral("a"), QStringLiteral("@b@c")},
      {QStringLiteral(" \t "), std::nullopt, std::nullopt, std::nullopt},
      {std::nullopt, std::nullopt, std::nullopt, std::nullopt},
  };
  for (const auto& c : cases) {
    // A missing text has no characters to print, so the trace shows a placeholder for it.
    SCOPED_TRACE(c.text.value_or(QStringLiteral("<none>")).toStdString());
    EXPECT_EQ(normalizeAccountDisplayName(c.text), c.normalized);
    EXPECT_EQ(emailLocalPart(c.text), c.local);
    EXPECT_EQ(emailDomainPart(c.text), c.domain);
  }
}

TEST(AccountProfileRulesTest, ProviderLabelsInBothLanguages) {
  // An id without a label of its own, such as "github.com", is shown as it is in both languages,
  // so an unfamiliar provider still gets a readable entry.
  const struct {
    QString id;
    const char* en;
    const char* ko;
  } cases[] = {
      {kPasswordProviderId, "Email/Password", "이메일/비밀번호"},
      {kGoogleProviderId, "Google", "Google"},
      {kAppleProviderId, "Apple", "Apple"},
      {QStringLiteral("github.com"), "github.com", "github.com"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(providerLabel(c.id, false), QString::fromUtf8(c.en));
    EXPECT_EQ(providerLabel(c.id, true), QString::fromUtf8(c.ko));
  }
}

// The joined date is the local calendar date: 22:30 UTC is already the next day nine hours east of UTC.
TEST(AccountProfileRulesTest, JoinedDateIsTheLocalDateOfTheCreationTimeElseOfTheCreatedAtText) {
  const QDateTime lateEvening(QDate(2026, 1, 9), QTime(22, 30), Qt::UTC);
  // The offset is asked for at this very instant, so daylight saving is accounted for. The two-way
  // choice fits zones exactly nine hours ahead and zones less than an hour and a half ahead of UTC
  // or behind it; at two hours ahead the local time would already be 00:30 on the 10th, so such a
  // zone needs its own branch.
  const bool nineHoursAhead = lateEvening.toLocalTime().offsetFromUtc() == 9 * 3600;
  const QString localDay = nineHoursAhead ? QStringLiteral("2026-01-10") : QStringLiteral("2026-01-09");
  EXPECT_EQ(formatDateYmd(lateEvening), localDay);
  EXPECT_EQ(formatDateYmd(QDateTime(QDate(812, 3, 4), QTime(12, 0))), "0812-03-04") << "the year has four digits";

  // The first row pairs the creation time with a date in 2020, so using the wrong source would
  // show. 07:30 at +09:00 is the same instant as 22:30 UTC and must give the same day. A bare date
  // is not converted: read as midnight UTC, it would become the 8th in any zone west of UTC.
  const struct {
    const char* name;
    std::optional<QDateTime> creationTime;
    std::optional<QString> createdAt;
    QString en;
  } cases[] = {
      {"creation time first", lateEvening, QStringLiteral("2020-05-05T00:00:00.000Z"), localDay},
      {"else the created-at stamp", std::nullopt, QStringLiteral("2026-01-09T22:30:00.000Z"), localDay},
      {"with microseconds", std::nullopt, QStringLiteral("2026-01-09T22:30:00.250113Z"), localDay},
      {"with an offset", std::nullopt, QStringLiteral("2026-01-10T07:30:00+09:00"), localDay},
      {"a date alone is that local day", std::nullopt, QStringLiteral("2026-01-09"), QStringLiteral("2026-01-09")},
      {"blank", std::nullopt, QStringLiteral("   "), QStringLiteral("Unavailable")},
      {"not a date", std::nullopt, QStringLiteral("yesterday"), QStringLiteral("Unavailable")},
      {"nothing", std::nullopt, std::nullopt, QStringLiteral("Unavailable")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(buildJoinedDateText(c.creationTime, c.createdAt, false), c.en);
  }
  // The last argument selects Korean; the fallback wording is the part of this text that depends
  // on the language.
  EXPECT_EQ(buildJoinedDateText(std::nullopt, std::nullopt, true), "확인 불가");
  EXPECT_EQ(parseDateString(QStringLiteral(" 2026-01-09T22:30:00Z")), std::nullopt) << "parsed untrimmed";
}

// Each test gets an account of its own, so user documents never collide. The container's providers
// are overridden to reach the emulators through the same signed-in client, while a separate owner
// client seeds and inspects documents without going through the code under test.
class AccountProfileEmulatorTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The order matters: the Firestore clients are built from the auth client, and the container
    // takes both as overrides. Signing up comes last, so the account is in place before a test
    // first reads the profile.
    auth = testing::emulatorAuthClient();
    clients = testing::emulatorClients(auth, testing::kLocalProjectId);
    container = std::make_unique<ProviderContainer>(std::vector<ProviderOverride>{
        firebaseAuthProvider.overrideWithValue(auth), firestoreClientsProvider.overrideWithValue(clients)});
    uid = await(auth->createUserWithEmailAndPassword(testing::uniqueEmail(QStringLiteral("profile")),
                                                     QStringLiteral("secret-1")))
              .user->uid;
  }
  // Dropping the container here ends its providers while the clients they use are still alive.
  void TearDown() override { container.reset(); }

  // The profile once it has left the loading state, while something listens to it.
  AsyncValue<AccountProfileData> settled() {
    // The subscription is held in a local, so it lasts through the wait and until the result has
    // been copied out. A timeout is recorded as a failure but does not stop the test; the caller
    // then gets a value that is still loading.
    ProviderSubscription listening = container->listen(accountProfileProvider, [] {});
    EXPECT_TRUE(testing::spinUntil([&] { return !container->read(accountProfileProvider).isLoading(); }, 15000));
    return container->read(accountProfileProvider);
  }
  Json storedUser() { return await(owner->getDocument(cloudlayout::userDocument(uid))).data(); }

  std::shared_ptr<AuthClient> auth;
  std::shared_ptr<FirestoreClients> clients;
  std::unique_ptr<ProviderContainer> container;
  std::unique_ptr<firestore::FirestoreClient> owner = testing::ownerClient(testing::kLocalProjectId);
  QString uid;
};

TEST_F(AccountProfileEmulatorTest, ReadsTheAccountAndTheUserDocument) {
  const QDateTime created(QDate(2026, 1, 9), QTime(22, 30, 5, 250), Qt::UTC);
  // The document is seeded before the first read of the profile, so no invalidation is needed
  // here.
  await(owner->set(
      cloudlayout::userDocument(uid),
      Json{{"createdAt", firestore::Timestamp::fromDateTime(created).toJson()}, {"displayName", "  Mina Park "}}));

  const AsyncValue<AccountProfileData> profile = settled();
  ASSERT_TRUE(profile.hasValue()) << runtime::describeError(profile.error()).toStdString();
  EXPECT_EQ(profile.value().displayName, QStringLiteral("Mina Park"));
  EXPECT_EQ(profile.value().createdAt, QStringLiteral("2026-01-09T22:30:05.250Z"));
  EXPECT_EQ(profile.value().providerIds, QStringList{kPasswordProviderId});
  EXPECT_EQ(profile.value().email, auth->currentUser()->email.value_or(QString()));
  ASSERT_TRUE(profile.value().creationTime);
  // The creation time comes from the account made in the setup, not from the January date seeded
  // above. The difference is taken as an absolute value because the emulator's clock may be
  // slightly ahead or behind.
  EXPECT_LE(qAbs(profile.value().creationTime->secsTo(QDateTime::currentDateTimeUtc())), 120);
}

TEST_F(AccountProfileEmulatorTest, NicknameIsMergedTrimmedAndABlankOneRemovesTheField) {
  // This unrelated field is what tells a merge from an overwrite later on.
  await(owner->set(cloudlayout::userDocument(uid), Json{{"seedVersion", 1}}));
  const std::shared_ptr<const AccountProfileController> controller = container->read(accountProfileControllerProvider);

  await(controller->setDisplayName(QStringLiteral("  Jo  ")));
  Json stored = storedUser();
  EXPECT_EQ(stored.value("displayName", ""), "Jo");
  EXPECT_EQ(stored.value("seedVersion", 0), 1) << "merged, other fields stay";
  const QString updatedAt = toQ(stored.value("updatedAt", ""));
  EXPECT_TRUE(updatedAt.endsWith(QLatin1Char('Z')) && parseDateString(updatedAt)) << updatedAt.toStdString();
  // Invalidating makes the next read build the profile again from the stored document instead of
  // returning an earlier result.
  container->invalidate(accountProfileProvider);
  EXPECT_EQ(settled().value().displayName, QStringLiteral("Jo"));

  await(controller->setDisplayName(QStringLiteral("   ")));
  stored = storedUser();
  // Checking for the key itself rules out a stored empty string or null, which a read with a
  // default could hide.
  EXPECT_FALSE(stored.contains("displayName")) << stored.dump();
  container->invalidate(accountProfileProvider);
  EXPECT_EQ(settled().value().displayName, std::nullopt);
}

TEST_F(AccountProfileEmulatorTest, EveryAuthEventReadsAgainAndNobodySignedInIsAnError) {
  // This subscription spans the whole test, whereas the one inside settled() ends when it returns;
  // the provider therefore still has a listener when the sign-out arrives.
  ProviderSubscription listening = container->listen(accountProfileProvider, [] {});
  ASSERT_TRUE(settled().hasValue());
  const int builds = container->buildCount(accountProfileProvider);

  await(auth->signOut());
  // Waiting for a new build comes first, because settled() would accept the old, already loaded
  // profile if the sign-out had not been processed yet.
  ASSERT_TRUE(testing::spinUntil([&] { return container->buildCount(accountProfileProvider) > builds; }));
  const AsyncValue<AccountProfileData> signedOut = settled();
  ASSERT_TRUE(signedOut.hasError());
  EXPECT_EQ(runtime::describeError(signedOut.error()), "No authenticated user");
  EXPECT_THROW(await(container->read(accountProfileControllerProvider)->setDisplayName(QStringLiteral("x"))),
               std::runtime_error);
}

}  // namespace
}  // namespace tarvo
