// Token refresh of RestAuthClient: a timer refreshes the ID token shortly before it expires, and every
// hand-out of a token refreshes first when it is due. One refresh runs at a time; callers that arrive
// meanwhile wait for it and share its outcome.

#include "platform/firebase/auth/auth_exception.h"
#include "platform/firebase/auth/rest_auth_client.h"
#include "platform/run_detached.h"

#include <qcoro/qcorosignal.h>

#include <algorithm>
#include <limits>

namespace tarvo {

namespace {

constexpr int kRetryAfterFailedRefreshMs = 30 * 1000;

}  // namespace

void RestAuthClient::scheduleRefresh() {
  refreshTimer_.stop();
  if (!session_) return;
  const qint64 due = now().msecsTo(session_->expiresAt) - qint64(options_.refreshMargin.count());
  refreshTimer_.start(int(std::clamp<qint64>(due, 0, std::numeric_limits<int>::max())));
}

void RestAuthClient::onRefreshDue() {
  QPointer<RestAuthClient> self(this);
  runDetached(
      [](QPointer<RestAuthClient> client) -> QCoro::Task<> {
        if (!client) co_return;
        try {
          co_await client->refreshToken(true);
        } catch (const FirebaseAuthException& e) {
          if (client && client->session_ && e.code() == QStringLiteral("network-request-failed")) {
            client->refreshTimer_.start(kRetryAfterFailedRefreshMs);
          }
        } catch (...) {
          // An unexpected failure is reported, and the refresh is tried again later.
          if (client && client->session_) client->refreshTimer_.start(kRetryAfterFailedRefreshMs);
          throw;
        }
      }(self),
      QStringLiteral("FirebaseAuth token refresh"));
}

QCoro::Task<> RestAuthClient::refreshToken(bool force) {
  if (!session_) co_return;
  if (!force && session_->expiresAt.isValid() &&
      now().msecsTo(session_->expiresAt) > qint64(options_.refreshMargin.count())) {
    co_return;
  }
  if (refreshing_) {
    co_await qCoro(this, &RestAuthClient::refreshFinished);
    if (lastRefreshError_) std::rethrow_exception(lastRefreshError_);
    co_return;
  }
  QPointer<RestAuthClient> self(this);
  refreshing_ = true;
  const quint64 generation = generation_;
  const QString token = session_->refreshToken;
  const QString lastIdToken = session_->idToken;
  std::exception_ptr failure;
  std::optional<SessionEndedByService> ended;
  try {
    const AuthTokens t = co_await transport_->refreshTokens(token, options_.requestTimeout);
    if (!self) co_return;
    if (generation == generation_ && session_) {
      session_->idToken = t.idToken;
      session_->refreshToken = t.refreshToken;
      session_->expiresAt = now().addSecs(t.expiresInSeconds);
      setSession(session_, true);
      co_await persist();
      if (!self) co_return;
    }
  } catch (const FirebaseAuthException& e) {
    failure = std::current_exception();
    if (self && generation == generation_ && session_ && isFatalForSession(e.code())) {
      // The service no longer accepts this session (account deleted or disabled, token revoked).
      ended = SessionEndedByService{session_->user.uid, e.code()};
      ++generation_;
      setSession(std::nullopt, true);
    }
  } catch (...) {
    // Any other failure ends this refresh too: the next one must still run.
    failure = std::current_exception();
  }
  if (!self) co_return;
  if (failure && !session_) co_await persist();
  if (!self) co_return;
  if (ended) {
    ended->code = co_await whyRefused(lastIdToken, ended->code);
    if (!self) co_return;
    sessionEnds_.notify(*ended);
  }
  refreshing_ = false;
  lastRefreshError_ = failure;
  Q_EMIT refreshFinished();
  if (failure) std::rethrow_exception(failure);
}

QCoro::Task<> RestAuthClient::endSessionRefusedByService(QString uid, QString code) {
  QPointer<RestAuthClient> self(this);
  if (!session_ || session_->user.uid != uid) co_return;
  ++generation_;
  setSession(std::nullopt, true);
  co_await persist();
  if (!self) co_return;
  sessionEnds_.notify(SessionEndedByService{uid, code});
}

QCoro::Task<QString> RestAuthClient::whyRefused(QString lastIdToken, QString code) {
  // A refused refresh token reads the same whether the account was deleted or only its tokens revoked
  // (INVALID_REFRESH_TOKEN, TOKEN_EXPIRED); a lookup with the last ID token says "user-not-found" only for
  // an account that is gone.
  if (code != QStringLiteral("invalid-user-token") && code != QStringLiteral("user-token-expired")) co_return code;
  try {
    (void)co_await transport_->lookupUser(lastIdToken, options_.requestTimeout);
  } catch (const FirebaseAuthException& e) {
    if (e.code() == QStringLiteral("user-not-found")) co_return e.code();
  } catch (...) {
    // No answer: the refusal stays what the refresh said.
  }
  co_return code;
}

bool RestAuthClient::isFatalForSession(const QString& code) {
  return code == QStringLiteral("user-token-expired") || code == QStringLiteral("user-not-found") ||
         code == QStringLiteral("user-disabled") || code == QStringLiteral("invalid-user-token");
}

}  // namespace tarvo
