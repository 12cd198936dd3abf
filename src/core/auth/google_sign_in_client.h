#pragma once

#include <qcoro/qcorotask.h>

#include "platform/google/calendar/google_calendar_client.h"

#include <QString>
#include <QStringList>

#include <optional>

namespace tarvo {

// A Google account signed in to the application's Google client.
struct GoogleAccount {
  QString email;

  bool operator==(const GoogleAccount&) const = default;
};

// What the application uses of a Google sign-in client: the current account, a silent and an interactive
// sign-in, a request for further permission, and the authentication headers of requests made for the
// account. Everything runs on the main thread.
class GoogleSignInClient {
 public:
  virtual ~GoogleSignInClient() = default;

  virtual std::optional<GoogleAccount> currentUser() const = 0;
  // Signs in without any user interface (a kept session); none when that is not possible.
  virtual QCoro::Task<std::optional<GoogleAccount>> signInSilently() = 0;
  // Signs in with the user (a browser page); none when the user cancels.
  virtual QCoro::Task<std::optional<GoogleAccount>> signIn() = 0;
  // Asks the current account for more permissions; true when all of them are granted.
  virtual QCoro::Task<bool> requestScopes(QStringList scopes) = 0;
  // Headers that authenticate a request as the current account (a fresh token when the last one ran
  // out); none when no account is signed in any more (a refresh the server refused forgets the account).
  // Other failures (the token endpoint unreachable) throw.
  virtual QCoro::Task<std::optional<HttpHeaders>> authHeaders() = 0;
  // The OpenID token Google gave with the current account's last sign-in or token refresh (none when it
  // gave none): the proof of the account that linking it to the signed-in user sends. A secret: never
  // logged or shown, kept in memory only.
  virtual std::optional<QString> idToken() const { return std::nullopt; }
  virtual QCoro::Task<> signOut() = 0;
};

// The Calendar events scope, asked for only when the user switches the export on.
inline const QString kGoogleCalendarEventsScope = QStringLiteral("https://www.googleapis.com/auth/calendar.events");

// A client that never has an account (no desktop Google sign-in is configured): every sign-in gives none
// and signing out does nothing.
class NoGoogleSignIn final : public GoogleSignInClient {
 public:
  std::optional<GoogleAccount> currentUser() const override { return std::nullopt; }
  QCoro::Task<std::optional<GoogleAccount>> signInSilently() override { co_return std::nullopt; }
  QCoro::Task<std::optional<GoogleAccount>> signIn() override { co_return std::nullopt; }
  QCoro::Task<bool> requestScopes(QStringList) override { co_return false; }
  QCoro::Task<std::optional<HttpHeaders>> authHeaders() override { co_return std::nullopt; }
  QCoro::Task<> signOut() override { co_return; }
};

}  // namespace tarvo
