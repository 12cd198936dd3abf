// The keyring store: it keeps a secret in the desktop keyring or nowhere, never in a plain file.

#include "platform/secrets/secret_store.h"
#include "support/async.h"

#include <gtest/gtest.h>

#include <QDirIterator>
#include <QFile>
#include <QTemporaryDir>
#include <QUuid>

namespace tarvo {
namespace {

using testing::await;

// Every file below `dir` whose bytes hold `needle`.
QStringList filesHolding(const QString& dir, const QByteArray& needle) {
  QStringList found;
  QDirIterator it(dir, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
  while (it.hasNext()) {
    QFile file(it.next());
    if (file.open(QIODevice::ReadOnly) && file.readAll().contains(needle)) found << file.fileName();
  }
  return found;
}

TEST(KeychainSecretStoreTest, KeepsTheSecretInTheKeyringOrNowhere) {
  QTemporaryDir home;
  ASSERT_TRUE(home.isValid());
  // Any settings file a fallback would write lands in this folder.
  qputenv("XDG_CONFIG_HOME", home.filePath(QStringLiteral("config")).toUtf8());
  qputenv("XDG_DATA_HOME", home.filePath(QStringLiteral("data")).toUtf8());

  auto store = makeKeychainSecretStore(QStringLiteral("Tarvo Planner Tests"));
  const QString key = QStringLiteral("test-") + QUuid::createUuid().toString(QUuid::Id128);
  const QByteArray secret = "refresh-" + QUuid::createUuid().toString(QUuid::Id128).toLatin1();

  bool keyring = true;
  try {
    await(store->write(key, secret));
  } catch (const SecretStoreUnavailable& e) {
    keyring = false;
    EXPECT_FALSE(QString::fromUtf8(e.what()).contains(QString::fromLatin1(secret)));
  }
  if (keyring) {
    EXPECT_EQ(await(store->read(key)), std::optional<QByteArray>(secret));
    await(store->remove(key));
    EXPECT_EQ(await(store->read(key)), std::nullopt);
    await(store->remove(key));  // removing what is gone succeeds
  } else {
    // Without a keyring nothing is stored anywhere: reading refuses too instead of finding a copy.
    EXPECT_THROW(await(store->read(key)), SecretStoreUnavailable);
  }
  EXPECT_TRUE(filesHolding(home.path(), secret).isEmpty());
  EXPECT_TRUE(filesHolding(home.path(), secret.toBase64()).isEmpty());
}

TEST(InMemorySecretStoreTest, SharedBetweenUsersAndRefusingWhenUnavailable) {
  InMemorySecretStore store;
  await(store.write(QStringLiteral("k"), "v"));
  EXPECT_EQ(await(store.read(QStringLiteral("k"))), std::optional<QByteArray>("v"));
  EXPECT_EQ(await(store.read(QStringLiteral("k"))), std::optional<QByteArray>("v")) << "reading leaves the value";
  store.setUnavailable(true);
  EXPECT_THROW(await(store.read(QStringLiteral("k"))), SecretStoreUnavailable);
  store.setUnavailable(false);
  await(store.remove(QStringLiteral("k")));
  EXPECT_EQ(await(store.read(QStringLiteral("k"))), std::nullopt);
}

}  // namespace
}  // namespace tarvo
