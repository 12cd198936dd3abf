#pragma once

#include "app/page_state.h"

#include <QtQml/qqmlregistration.h>
#include <QString>

namespace tarvo {

// Which screen the authentication gate on "/" shows: "setup" while the backend is not ready, "loading"
// until the first authentication event, "landing" with nobody signed in, "migrationGate" for a
// signed-in user. (The gate's re-emission of the current user after 4 s of silence comes with the
// accounts screens.)
class AuthGatePageState : public PageState {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(QString view READ view NOTIFY viewChanged)

 public:
  explicit AuthGatePageState(QObject* parent = nullptr);

  QString view() const { return view_; }

 signals:
  void viewChanged();

 protected:
  void onReady() override;

 private:
  void update();

  QString view_ = QStringLiteral("loading");
};

}  // namespace tarvo
