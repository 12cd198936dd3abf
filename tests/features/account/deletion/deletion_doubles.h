#pragma once

// Doubles of the backend's deletion functions for the deletion screens' tests.

#include "platform/firebase/functions/callable_client.h"
#include "support/fake_auth_client.h"

#include <QHash>
#include <QList>
#include <QStringList>

namespace tarvo::testing {

// The three deletion functions: each call noted; an answer or a failure code per function.
class DeletionFunctions final : public CallableClient {
 public:
  QCoro::Task<Json> call(const QString& name, Json data, CallableOptions) override {
    calls << name;
    sent << data;
    if (failures.contains(name)) throw FirebaseFunctionsException(failures.value(name), QStringLiteral("refused"));
    co_return Json(answers.value(name, Json::object()));
  }
  QStringList calls;
  QList<Json> sent;
  QHash<QString, Json> answers;
  QHash<QString, QString> failures;
};

inline const Json kDeletionSummary = Json::parse(R"({"uid": "u1", "email": "u1@example.org",
  "scheduledDeleteAt": "2026-04-13T09:00:00.000Z", "canCancelUntil": "2026-04-13T09:00:00.000Z",
  "collectionCounts": {"cycles": 2, "timeBlocks": 41, "sleep": 0}})");

// Signs "u1" (u1@example.org) in with a password entry, or with an entry of `socialProvider` alone.
inline void signInDeletionUser(FakeAuthClient& auth, const QString& socialProvider = QString()) {
  AuthUser user = FakeAuthClient::user(QStringLiteral("u1"), QStringLiteral("u1@example.org"));
  const QString provider = socialProvider.isEmpty() ? QStringLiteral("password") : socialProvider;
  user.providerData = {{provider, QStringLiteral("u1"), user.email, std::nullopt}};
  auth.signIn(user);
}

}  // namespace tarvo::testing
