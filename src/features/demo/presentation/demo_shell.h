#pragma once

#include "features/demo/application/demo_read_only_guard.h"

#include <QtQml/qqmlregistration.h>
#include <QObject>
#include <QPointer>

#include <memory>

class QQmlEngine;
class QJSEngine;

namespace tarvo {

class AppScope;

// The demo markers' way to the demo state of their engine: QML reaches it as the singleton `DemoShell`,
// whose `view` is the container's DemoModeView once the start-up has attached a container (null before).
class DemoShell : public QObject {
  Q_OBJECT
  QML_NAMED_ELEMENT(DemoShell)
  QML_SINGLETON
  Q_PROPERTY(tarvo::DemoModeView* view READ view NOTIFY viewChanged)

 public:
  static DemoShell* create(QQmlEngine* qmlEngine, QJSEngine* jsEngine);
  // The engine's one DemoShell (made on first use; owned by the engine's scope).
  static DemoShell* forEngine(QQmlEngine* engine);

  DemoModeView* view() const { return view_.get(); }

 signals:
  void viewChanged();

 private:
  explicit DemoShell(AppScope* scope);
  void follow();

  QPointer<AppScope> scope_;
  std::shared_ptr<DemoModeView> view_;
};

}  // namespace tarvo
