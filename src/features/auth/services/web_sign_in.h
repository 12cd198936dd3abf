#pragma once

#include "platform/firebase/auth/auth_types.h"
#include "platform/url_opener/url_opener.h"

#include <qcoro/qcorotask.h>

#include <QString>
#include <QUrl>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

namespace tarvo {

// Google and Apple sign-in through the system browser. The hosted sign-in page signs the person in with
// the provider, obtains a custom token from the backend and sends it to a listener of ours on 127.0.0.1:
//   GET http://127.0.0.1:<port>/?state=<state>&customToken=<token>&isNewUser=true|false   or  ...&error=<text>
// The listener takes one request per connection, bounds what a peer can send, compares the state in
// constant time and closes as soon as the run has its outcome (the answer being written still arrives).
// Nothing logged or thrown holds the state, a token, a request address or its query.

// 32 characters, each drawn uniformly from a 64-character alphabet by the system's secure random source.
QString generateNonce();

// The "uid" claim of a custom token's payload (its signature is not checked here); none when the token is
// not three segments or its payload cannot be read (that is logged).
std::optional<QString> getUidFromCustomToken(const QString& token);

struct WebSignInOptions {
  // "https://<hosting domain>", or "http://<loopback host:port>" of the local stand-in.
  QString pageOrigin;
  QString providerId;
  std::shared_ptr<UrlOpener> urlOpener;
  // When set, a browser that could not be opened does not end the run: this is handed the page's address
  // (to be shown for copying; it holds the state) and the run waits on as usual. Without it the run fails
  // with "browser-launch-failed".
  std::function<void(const QUrl&)> browserNotOpened;
  // Given up with "user-cancelled" when the page has not called back by then.
  std::chrono::milliseconds timeout{180'000};
  // A connection to the listener that has not delivered a whole request by then is closed unanswered.
  std::chrono::milliseconds requestTimeout{10'000};
};

struct WebSignInResult {
  QString customToken;
  bool isNewUser = false;
};

// One run: listener bound, browser opened, the first callback carrying the run's state taken, listener
// closed. A request without that state is answered 400 and changes nothing. Failures are
// FirebaseAuthExceptions with the codes "browser-launch-failed", "web-oauth-failed", "invalid-credential"
// and "user-cancelled".
QCoro::Task<WebSignInResult> runWebSignIn(WebSignInOptions options);

// The sign-in page address with its state hidden, for log lines and messages.
QString redactedSignInAddress(const QUrl& address);

}  // namespace tarvo
