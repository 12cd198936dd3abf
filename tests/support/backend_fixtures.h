#pragma once

#include "platform/json.h"

#include <QHash>
#include <QString>
#include <QUrl>

#include <functional>
#include <memory>

namespace tarvo {
class RestAuthClient;
}

namespace tarvo::testing {

// The project id every local backend process of the tests uses.
inline const QString kLocalProjectId = QStringLiteral("demo-tarvo-planner");

// The KEY=VALUE lines of <build>/emulators/<name>.env, written by a CTest fixture. Throws
// std::runtime_error naming the fixture when the file is missing.
QHash<QString, QString> readFixtureEnv(const QString& name);

// "127.0.0.1:<port>" of the Authentication emulator: FIREBASE_AUTH_EMULATOR_HOST when set, else the
// address the fixture "auth_emulator" wrote.
QString authEmulatorHost();
// "127.0.0.1:<port>" of the backend stand-in: TARVO_BACKEND_STANDIN_HOST when set, else the address the
// fixture "backend_standin" wrote.
QString backendStandinHost();
// "127.0.0.1:<port>" of the Google endpoints alone: TARVO_GOOGLE_STANDIN_HOST when set, else the address the
// fixture "google_standin" wrote.
QString googleStandinHost();

// An authentication client of the local project on the Authentication emulator, its session kept in memory.
std::unique_ptr<RestAuthClient> emulatorAuthClient();
// The address of a callable function of the local project, by name, on a host ("127.0.0.1:<port>").
std::function<QUrl(const QString& name)> callableFunctionsAt(const QString& host);

// A unique e-mail address for one test (the emulator is shared by every test of a run).
QString uniqueEmail(const QString& tag = QStringLiteral("user"));

// Administrative calls on the Authentication emulator (as the project owner), waiting on the event loop.
namespace authadmin {
// Replaces the custom claims of an account; they appear in its next ID token.
void setCustomClaims(const QString& host, const QString& uid, const Json& claims);
// Creates an e-mail and password account with a chosen uid.
void createAccount(const QString& host, const QString& uid, const QString& email, const QString& password);
// Deletes an account: its refresh tokens stop working and a lookup of its ID tokens answers USER_NOT_FOUND.
void deleteAccount(const QString& host, const QString& uid);
// Disables an account: its refresh is refused with USER_DISABLED.
void disableAccount(const QString& host, const QString& uid);
}  // namespace authadmin

// An unsigned custom token for the emulator (it does not check signatures).
QString unsignedCustomToken(const QString& uid, const Json& claims = Json::object());
// A Google ID token the emulator accepts as a fake identity-provider token.
QString fakeGoogleIdToken(const QString& subject, const QString& email);

}  // namespace tarvo::testing
