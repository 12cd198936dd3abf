#pragma once

#include "app/app_startup.h"
#include "core/pages/window_close_guard.h"
#include "platform/providers/provider_container.h"

#include <QtQml/qqmlregistration.h>
#include <QObject>
#include <QPointer>
#include <QQmlParserStatus>
#include <QUrl>

#include <memory>
#include <optional>

class QQuickWindow;

namespace tarvo {

// The state of the root element `TarvoPlannerApp`. Placed in QML, it runs the application's start-up
// when the element is complete and then hosts the router; it follows the application lifecycle for its
// whole life: the widget snapshot is refreshed when the application becomes inactive or is suspended,
// the calendar queue is flushed when it becomes active again. After the first frame it refreshes the
// snapshot, flushes the queue and handles the launch link (scheme "tarvoplanner" or host "today" opens
// "/daily"; on this desktop the link is a command-line argument). Closing the window waits for the pending
// writes of the open pages (WindowCloseGuard).
class TarvoPlannerAppState : public QObject, public QQmlParserStatus {
  Q_OBJECT
  Q_INTERFACES(QQmlParserStatus)
  QML_ELEMENT
  Q_PROPERTY(bool ready READ ready NOTIFY readyChanged)

 public:
  explicit TarvoPlannerAppState(QObject* parent = nullptr);
  ~TarvoPlannerAppState() override;

  void classBegin() override {}
  void componentComplete() override;

  bool ready() const { return container_ != nullptr; }

  // Starts following the lifecycle and the launch links with the application's container.
  void initState(std::shared_ptr<ProviderContainer> container);
  // The work after the first frame: widget refresh, calendar flush, initial launch link (none awaited), and
  // the fonts the first screen did not need.
  void onFirstFrame();
  void didChangeAppLifecycleState(Qt::ApplicationState state);
  void handleWidgetUri(const std::optional<QUrl>& uri);
  void dispose();

 signals:
  void readyChanged();

 private:
  QCoro::Task<> start();
  QCoro::Task<> handleInitialWidgetLaunch();
  void watchFirstFrame(QQuickWindow* window);

  std::shared_ptr<ProviderContainer> container_;
  StartupResult startup_;
  QMetaObject::Connection lifecycleConnection_;
  QMetaObject::Connection windowConnection_;
  std::unique_ptr<WindowCloseGuard> closeGuard_;
  // Keeps the application-wide handler of sessions the service ended alive from start-up on.
  ProviderSubscription sessionEndHandler_;
  bool launchLinksSubscribed_ = false;
  bool leftActive_ = false;
};

}  // namespace tarvo
