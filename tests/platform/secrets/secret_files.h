#pragma once

#include <QByteArray>
#include <QDirIterator>
#include <QFile>
#include <QStringList>
#include <QTemporaryDir>

#include "platform/secrets/secret_store.h"
#include "support/async.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

namespace tarvo::testing {

// Every file below `dir` whose bytes hold `needle` (a fallback to a plain file would show here).
inline QStringList filesHolding(const QString& dir, const QByteArray& needle) {
  QStringList found;
  QDirIterator it(dir, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
  while (it.hasNext()) {
    QFile file(it.next());
    if (file.open(QIODevice::ReadOnly) && file.readAll().contains(needle)) found << file.fileName();
  }
  return found;
}

// The keyring store where no keyring can be reached: every call says there is no keyring, and the secret is
// written nowhere (no plain file in place of the keyring).
inline void expectNoKeyringAndNothingWritten() {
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
  EXPECT_TRUE(filesHolding(home.path(), secret).isEmpty());
  EXPECT_TRUE(filesHolding(home.path(), secret.toBase64()).isEmpty());
}

}  // namespace tarvo::testing
