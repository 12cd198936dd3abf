// The keyring store against a real Secret Service (gnome-keyring-daemon on the test's private session
// bus): a secret is kept in the keyring and nowhere else, and a locked keyring refuses single calls
// without making the store give up.

#include "platform/secrets/secret_store.h"
#include "secret_files.h"
#include "support/async.h"
#include "support/qt_printers.h"
#include "support/secret_service.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <QUuid>

namespace tarvo {
namespace {

using testing::await;

class KeychainSecretStoreTest : public ::testing::Test {
 protected:
  KeychainSecretStoreTest() {
    // Any settings file a fallback would write lands in this folder.
    qputenv("XDG_CONFIG_HOME", home.filePath(QStringLiteral("config")).toUtf8());
    qputenv("XDG_DATA_HOME", home.filePath(QStringLiteral("data")).toUtf8());
  }
  ~KeychainSecretStoreTest() override { testing::keyring::unlock(); }

  QTemporaryDir home;
  std::shared_ptr<SecretStore> store = makeKeychainSecretStore(QStringLiteral("Tarvo Planner Tests"));
  const QString key = QStringLiteral("test-") + QUuid::createUuid().toString(QUuid::Id128);
  const QByteArray secret = "refresh-" + QUuid::createUuid().toString(QUuid::Id128).toLatin1();
};

TEST_F(KeychainSecretStoreTest, KeepsTheSecretInTheKeyringAndNowhereElse) {
  EXPECT_EQ(await(store->read(key)), std::nullopt);
  await(store->write(key, secret));
  // Another store object (as after a restart) reads it from the keyring.
  auto again = makeKeychainSecretStore(QStringLiteral("Tarvo Planner Tests"));
  EXPECT_EQ(await(again->read(key)), std::optional<QByteArray>(secret));
  EXPECT_EQ(await(makeKeychainSecretStore(QStringLiteral("Another Service"))->read(key)), std::nullopt)
      << "entries are kept per service name";
  await(store->write(key, secret + "-2"));
  EXPECT_EQ(await(store->read(key)), std::optional<QByteArray>(secret + "-2"));
  EXPECT_TRUE(testing::filesHolding(home.path(), secret).isEmpty());
  EXPECT_TRUE(testing::filesHolding(home.path(), secret.toBase64()).isEmpty());

  await(store->remove(key));
  EXPECT_EQ(await(store->read(key)), std::nullopt);
  await(store->remove(key));  // removing what is gone succeeds
}

TEST_F(KeychainSecretStoreTest, ALockedKeyringRefusesEachCallUntilItIsUnlocked) {
  await(store->write(key, secret));
  testing::keyring::lock();
  // Refused, and not taken for a machine without keyring.
  for (int call = 0; call < 2; ++call) {
    try {
      await(store->write(key, secret + "-new"));
      ADD_FAILURE() << "a locked keyring took the write";
    } catch (const SecretStoreUnavailable& e) {
      ADD_FAILURE() << "taken for no keyring: " << e.what();
    } catch (const SecretStoreError& e) {
      EXPECT_FALSE(QString::fromUtf8(e.what()).contains(QString::fromLatin1(secret)));
    }
  }
  EXPECT_THROW(await(store->remove(key)), SecretStoreError);
  testing::keyring::unlock();
  EXPECT_EQ(await(store->read(key)), std::optional<QByteArray>(secret)) << "the refused write changed nothing";
  await(store->write(key, secret + "-new"));
  EXPECT_EQ(await(store->read(key)), std::optional<QByteArray>(secret + "-new"));
  await(store->remove(key));
}

// The keyring is reached from a thread of its own: calls started together each end with their own answer,
// and a call keeps going after the store that started it is gone (the sign-in saved as a window closes).
TEST_F(KeychainSecretStoreTest, CallsStartedTogetherOrLeftByTheirStoreEachEndWithTheirOwnAnswer) {
  const QString other = key + QStringLiteral("-other");
  QCoro::Task<> first = store->write(key, secret);
  QCoro::Task<> second = makeKeychainSecretStore(QStringLiteral("Tarvo Planner Tests"))->write(other, secret + "-2");
  QCoro::Task<std::optional<QByteArray>> missing = store->read(key + QStringLiteral("-never-written"));
  store.reset();
  await(std::move(first));
  await(std::move(second));
  EXPECT_EQ(await(std::move(missing)), std::nullopt);

  auto again = makeKeychainSecretStore(QStringLiteral("Tarvo Planner Tests"));
  QCoro::Task<std::optional<QByteArray>> one = again->read(key);
  QCoro::Task<std::optional<QByteArray>> two = again->read(other);
  EXPECT_EQ(await(std::move(two)), std::optional<QByteArray>(secret + "-2"));
  EXPECT_EQ(await(std::move(one)), std::optional<QByteArray>(secret));
  await(again->remove(key));
  await(again->remove(other));
}

TEST(InMemorySecretStoreTest, SharedBetweenUsersAndRefusingWhenUnavailable) {
  InMemorySecretStore store;
  await(store.write(QStringLiteral("k"), "v"));
  EXPECT_EQ(await(store.read(QStringLiteral("k"))), std::optional<QByteArray>("v"));
  EXPECT_EQ(await(store.read(QStringLiteral("k"))), std::optional<QByteArray>("v")) << "reading leaves the value";
  store.setUnavailable(true);
  EXPECT_THROW(await(store.read(QStringLiteral("k"))), SecretStoreUnavailable);
  store.setUnavailable(false);
  store.failNextCalls(1);
  EXPECT_THROW(await(store.remove(QStringLiteral("k"))), SecretStoreError);
  await(store.remove(QStringLiteral("k")));
  EXPECT_EQ(await(store.read(QStringLiteral("k"))), std::nullopt);
}

}  // namespace
}  // namespace tarvo
