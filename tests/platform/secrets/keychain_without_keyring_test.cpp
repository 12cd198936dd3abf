// The keyring store on a desktop bus where no keyring service runs (the fixture's second bus): every call
// says there is no keyring, and the secret is written nowhere.

#include "platform/secrets/secret_store.h"
#include "secret_files.h"
#include "support/async.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

namespace tarvo {
namespace {

using testing::await;

TEST(KeychainWithoutKeyringTest, EveryCallSaysThereIsNoKeyringAndNothingIsWritten) {
  QTemporaryDir home;
  qputenv("XDG_CONFIG_HOME", home.filePath(QStringLiteral("config")).toUtf8());
  qputenv("XDG_DATA_HOME", home.filePath(QStringLiteral("data")).toUtf8());
  auto store = makeKeychainSecretStore(QStringLiteral("Tarvo Planner Tests"));
  const QByteArray secret = "refresh-token-that-must-not-land-anywhere";

  const std::vector<std::function<QCoro::Task<>()>> calls = {
      [&]() -> QCoro::Task<> { co_await store->write(QStringLiteral("k"), secret); },
      [&]() -> QCoro::Task<> { co_await store->read(QStringLiteral("k")); },
      [&]() -> QCoro::Task<> { co_await store->remove(QStringLiteral("k")); },
  };
  for (const auto& call : calls) {
    try {
      await(call());
      ADD_FAILURE() << "a call succeeded without a keyring";
    } catch (const SecretStoreUnavailable& e) {
      EXPECT_STREQ(e.what(), "no keyring service runs on the desktop bus");
    }
  }
  EXPECT_TRUE(testing::filesHolding(home.path(), secret).isEmpty());
  EXPECT_TRUE(testing::filesHolding(home.path(), secret.toBase64()).isEmpty());
}

}  // namespace
}  // namespace tarvo
