/*
 * Brings the application up and ties it to its window, its lifecycle and its launch links.
 * componentComplete starts a detached coroutine that awaits the start-up, publishes the container
 * and hands it to initState; the first shown frame then releases the work that was held back.
 * container_ is the gate: the lifecycle, link and first-frame handlers return at once until
 * initState has set it. The element can be destroyed during an await, so the coroutines check a
 * QPointer before they touch members again.
 */
#include "app/tarvo_planner_app_state.h"

#include "core/composition/planner_repository_provider.h"
#include "core/external_sync/google_calendar_providers.h"
#include "core/pages/app_routes.h"
#include "core/pages/app_scope.h"
#include "core/theme/app_fonts.h"
#include "core/widget_bridge/widget_bridge_service.h"
#include "features/account/application/session_end_handler.h"
#include "platform/log.h"
#include "platform/run_detached.h"
#include "platform/runtime/error_hook.h"

#include <QGuiApplication>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>

namespace tarvo {

TarvoPlannerAppState::TarvoPlannerAppState(QObject* parent) : QObject(parent) {}

TarvoPlannerAppState::~TarvoPlannerAppState() { dispose(); }

void TarvoPlannerAppState::componentComplete() { runDetached(start(), QStringLiteral("TarvoPlannerApp start-up")); }

QCoro::Task<> TarvoPlannerAppState::start() {
  QPointer<TarvoPlannerAppState> self(this);
  QQmlEngine* engine = qmlEngine(this);
  StartupEnvironment environment = StartupEnvironment::production(engine);
  if (engine) environment.testOverrides = AppScope::forEngine(engine)->startupOverrides();
  StartupResult result = co_await runAppStartup(std::move(environment));
  if (!self) co_return;
  startup_ = result;
  // Attached before initState emits readyChanged, so QML that reacts to ready finds the container
  // in the scope.
  if (engine) AppScope::forEngine(engine)->attach(result.container);
  initState(result.container);
  // The router has no initial location of its own: it starts at "/".
  result.container->read(appRouterProvider)->go(QStringLiteral("/"));
  // The host creates the root before it puts it into its window, and the start-up may finish before that:
  // then the first frame is watched once the root has a window.
  auto* item = qobject_cast<QQuickItem*>(parent());
  if (!item) co_return;
  if (item->window()) {
    watchFirstFrame(item->window());
  } else {
    windowConnection_ = connect(item, &QQuickItem::windowChanged, this, [this](QQuickWindow* window) {
      if (!window) return;
      // A window is taken once: without the disconnect, moving the item to another window would
      // build a second guard and run the first-frame work again.
      QObject::disconnect(windowConnection_);
      watchFirstFrame(window);
    });
  }
}

void TarvoPlannerAppState::watchFirstFrame(QQuickWindow* window) {
  if (container_) closeGuard_ = std::make_unique<WindowCloseGuard>(window, container_->read(pendingWritesProvider));
  QPointer<TarvoPlannerAppState> self(this);
  QPointer<QQuickWindow> w(window);
  // With this object as context the handler runs in its thread, even when the render thread emits
  // frameSwapped; the single-shot connection drops itself after one frame.
  connect(
      window, &QQuickWindow::frameSwapped, this,
      [self, w] {
        if (!self) return;
        if (QQmlEngine* engine = qmlEngine(self)) AppScope::forEngine(engine)->markFirstFrameShown();
        self->onFirstFrame();
      },
      Qt::SingleShotConnection);
  // Asks for a frame, since a window that has already drawn its content might not swap again by
  // itself and the handler would go on waiting.
  window->update();
}

void TarvoPlannerAppState::initState(std::shared_ptr<ProviderContainer> container) {
  container_ = std::move(container);
  sessionEndHandler_ = container_->listen(sessionEndHandlerProvider, [] {});
  lifecycleConnection_ = connect(qGuiApp, &QGuiApplication::applicationStateChanged, this,
                                 [this](Qt::ApplicationState state) { didChangeAppLifecycleState(state); });
  // On a host without the widget's native side the subscription fails; like every launch-link call
  // that fails, it goes to the uncaught-error hook and the application goes on.
  try {
    QPointer<TarvoPlannerAppState> self(this);
    container_->read(homeWidgetBridgeProvider)->subscribeLaunchLinks([self](const QUrl& link) {
      if (self) self->handleWidgetUri(link);
    });
    // Set only once subscribing has succeeded, so dispose does not unsubscribe after a failure.
    launchLinksSubscribed_ = true;
  } catch (...) {
    runtime::reportUncaughtError(std::current_exception(), QStringLiteral("TarvoPlannerAppState: launch links"));
  }
  // Comes last, when ready() is already true and the lifecycle is being followed.
  emit readyChanged();
}

void TarvoPlannerAppState::onFirstFrame() {
  if (!container_) return;
  loadRemainingBundledFontsLater();
  const WidgetBridgeRefresh refresh = container_->read(widgetBridgeRefreshProvider);
  runDetached(refresh(), QStringLiteral("widgetBridgeRefresh"));
  const CalendarQueueFlush flush = container_->read(googleCalendarQueueFlushProvider);
  runDetached(flush(), QStringLiteral("googleCalendarQueueFlush"));
  runDetached(handleInitialWidgetLaunch(), QStringLiteral("handleInitialWidgetLaunch"));
}

QCoro::Task<> TarvoPlannerAppState::handleInitialWidgetLaunch() {
  QPointer<TarvoPlannerAppState> self(this);
  // The local shared pointer keeps the bridge alive across the await, even if this object goes
  // away.
  const std::shared_ptr<HomeWidgetBridge> bridge = container_->read(homeWidgetBridgeProvider);
  const std::optional<QUrl> link = co_await bridge->initialLaunchLink();
  if (self) self->handleWidgetUri(link);
}

void TarvoPlannerAppState::handleWidgetUri(const std::optional<QUrl>& uri) {
  if (!uri || !container_) return;
  if (uri->scheme() == QStringLiteral("tarvoplanner") || uri->host() == QStringLiteral("today")) {
    const std::shared_ptr<AppRouter> router = container_->read(appRouterProvider);
    router->go(QStringLiteral("/daily"));
    // User info, query and fragment are left out of the log. The location is read after go, so the
    // line tells where the router ended up.
    logLine(
        QStringLiteral("App: launch link %1 asked for /daily; %2 is shown")
            .arg(uri->toString(QUrl::RemoveUserInfo | QUrl::RemoveQuery | QUrl::RemoveFragment), router->location()));
  }
}

void TarvoPlannerAppState::didChangeAppLifecycleState(Qt::ApplicationState state) {
  if (!container_) return;
  switch (state) {
    case Qt::ApplicationSuspended:
    case Qt::ApplicationInactive: {
      // Never reset: from the first departure on, each return to active flushes. The sequence
      // Active, Inactive, Active gives nothing, a refresh, then a flush.
      leftActive_ = true;
      const WidgetBridgeRefresh refresh = container_->read(widgetBridgeRefreshProvider);
      runDetached(refresh(), QStringLiteral("widgetBridgeRefresh"));
      break;
    }
    case Qt::ApplicationActive: {
      // Becoming active the first time is the start, not a return; the first frame flushes then.
      if (!leftActive_) break;
      const CalendarQueueFlush flush = container_->read(googleCalendarQueueFlushProvider);
      runDetached(flush(), QStringLiteral("googleCalendarQueueFlush"));
      break;
    }
    case Qt::ApplicationHidden: leftActive_ = true; break;
  }
}

void TarvoPlannerAppState::dispose() {
  QObject::disconnect(lifecycleConnection_);
  sessionEndHandler_.cancel();
  // The flag makes a second call, such as the destructor's after an explicit dispose, skip the
  // unsubscribe.
  if (launchLinksSubscribed_ && container_) {
    container_->read(homeWidgetBridgeProvider)->unsubscribeLaunchLinks();
    launchLinksSubscribed_ = false;
  }
}

}  // namespace tarvo
