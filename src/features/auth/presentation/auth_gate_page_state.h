#pragma once

#include "core/pages/page_state.h"
#include "platform/firebase/auth/auth_types.h"

#include <QtQml/qqmlregistration.h>
#include <QString>

#include <chrono>
#include <optional>

class QTimer;

namespace tarvo {

// How long the gate waits for the authentication state before it takes the client's current user
// itself (a session restored offline may never say).
extern const StateProvider<std::chrono::milliseconds> authGateSilencePeriodProvider;

// Which screen the authentication gate on "/" shows: "setup" while the backend is not ready, "loading"
// until the first value, "landing" with nobody signed in, "migrationGate" for a signed-in user.
//
// Values come from the authentication state; each restarts a countdown (which also starts with the
// gate). When the countdown runs out, the client's current user is taken once, and the countdown starts
// again only with the next event. A value for the same user keeps the migration gate; another user
// changes `gateUser`, and the page builds a new gate for that user.
class AuthGatePageState : public PageState {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(QString view READ view NOTIFY viewChanged)
  // The user id the migration gate is shown for (empty otherwise).
  Q_PROPERTY(QString gateUser READ gateUser NOTIFY viewChanged)

 public:
  explicit AuthGatePageState(QObject* parent = nullptr);

  QString view() const { return view_; }
  QString gateUser() const { return gateUser_; }

 signals:
  void viewChanged();

 protected:
  void onReady() override;

 private:
  void onAuthEvent();
  void onSilence();
  void take(std::optional<AuthUser> user);
  void update();

  QTimer* silence_ = nullptr;
  bool hasValue_ = false;
  std::optional<AuthUser> user_;
  quint64 lastEvent_ = 0;
  QString view_ = QStringLiteral("loading");
  QString gateUser_;
};

}  // namespace tarvo
