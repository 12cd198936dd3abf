#pragma once

#include "platform/providers/provider_container.h"

#include <QtQml/qqmlregistration.h>
#include <QObject>
#include <QQmlParserStatus>
#include <QString>

namespace tarvo {

// Which screen the authentication gate on "/" shows: "setup" while the backend is not ready, "loading"
// until the first authentication event, "landing" with nobody signed in, "migrationGate" for a
// signed-in user. (The gate's re-emission of the current user after 4 s of silence comes with the
// accounts screens.)
class AuthGatePageState : public QObject, public QQmlParserStatus {
  Q_OBJECT
  Q_INTERFACES(QQmlParserStatus)
  QML_ELEMENT
  Q_PROPERTY(QString view READ view NOTIFY viewChanged)

 public:
  explicit AuthGatePageState(QObject* parent = nullptr);

  void classBegin() override {}
  void componentComplete() override;

  QString view() const { return view_; }

 signals:
  void viewChanged();

 private:
  void update();

  ProviderContainer* container_ = nullptr;
  ProviderSubscription authSubscription_;
  QString view_ = QStringLiteral("loading");
};

}  // namespace tarvo
