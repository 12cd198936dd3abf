/*
 * Runs a page's life between the provider container and the item that shows it. componentComplete
 * or start leads to startOn, which stores the container and calls onReady once. Watches the page
 * adds become entries in slots_, reopened or closed when the item's visibility changes, when a
 * provider they follow changes, or through a PageWatch handle. Two flags decide whether a slot may
 * open: the page's onTop_ and the slot's own stopped. Failures of page callbacks are caught here
 * and end in reportError.
 */
#include "core/pages/page_state.h"

#include "core/composition/planner_repository_provider.h"
#include "core/pages/app_scope.h"
#include "platform/clock_provider.h"
#include "platform/run_detached.h"
#include "platform/runtime/error_hook.h"

#include <QQmlEngine>
#include <QQuickItem>

#include <algorithm>
#include <stdexcept>

namespace tarvo {

namespace {

// The class name of a page state without its namespace, for labels ("WeeklyPageState").
QString classNameOf(const QObject* object) {
  return QString::fromUtf8(object->metaObject()->className()).section(QStringLiteral("::"), -1);
}

}  // namespace

std::shared_ptr<PlannerRepositoryInterface> currentPlannerRepository(ProviderContainer& container) {
  return container.read(plannerRepositoryProvider);
}

const ProviderBase& plannerRepositoryProviderBase() { return plannerRepositoryProvider; }

void PageWatch::restart() {
  auto slot = slot_.lock();
  if (page_ && slot) page_->restartSlot(slot);
}

void PageWatch::stop() {
  auto slot = slot_.lock();
  if (page_ && slot) page_->stopSlot(slot);
}

bool PageWatch::isOpen() const {
  auto slot = slot_.lock();
  return page_ && slot && slot->isOpen;
}

PageState::PageState(QObject* parent) : QObject(parent) {}

PageState::~PageState() {
  QObject::disconnect(scopeConnection_);
  // Subscriptions end before the container reference goes (members would do the same, in this order).
  for (auto& slot : slots_) slot->close();
  slots_.clear();
  followed_.clear();
  listeners_.clear();
}

void PageState::componentComplete() {
  // Done before the container is looked up, so a page created hidden already counts as covered
  // when onReady adds its watches, and they stay closed until it is shown.
  trackItem();
  try {
    QQmlEngine* engine = qmlEngine(this);
    if (!engine) throw std::logic_error("The page state was not created by a QML engine");
    AppScope* scope = AppScope::forEngine(engine);
    if (scope->container()) {
      startOn(scope->container());
      return;
    }
    // The page came before the start-up finished: start once the container is attached.
    QPointer<AppScope> weakScope(scope);
    scopeConnection_ = connect(scope, &AppScope::readyChanged, this, [this, weakScope] {
      // readyChanged is emitted at every attach; a page that already has a container ignores it
      // and keeps the first one.
      if (!weakScope || !weakScope->container() || container_) return;
      QObject::disconnect(scopeConnection_);
      startOn(weakScope->container());
    });
  } catch (...) {
    failStart(std::current_exception());
  }
}

void PageState::start(std::shared_ptr<ProviderContainer> container) {
  try {
    if (!container) throw std::logic_error("The page state was started without a provider container");
    startOn(std::move(container));
  } catch (...) {
    failStart(std::current_exception());
  }
}

void PageState::startOn(std::shared_ptr<ProviderContainer> container) {
  if (container_) return;
  // Stored before onReady runs, because container(), repository() and the watches opened there
  // throw without it.
  container_ = std::move(container);
  const QString label = classNameOf(this) + QStringLiteral(".onReady");
  runSafely(label, [this] { onReady(); });
  // Emitted even when onReady threw: the page then counts as ready and shows the failure in its
  // error line.
  emit readyChanged();
}

void PageState::failStart(std::exception_ptr error) {
  reportError(classNameOf(this) + QStringLiteral(": start"), error);
}

void PageState::trackItem() {
  QObject* owner = parent();
  while (owner && !qobject_cast<QQuickItem*>(owner)) owner = owner->parent();
  item_ = qobject_cast<QQuickItem*>(owner);
  if (!item_) return;
  connect(item_, &QQuickItem::visibleChanged, this, [this] { updateOnTopFromItem(); });
  // The signal reports only later changes, so the present visibility is read once here.
  updateOnTopFromItem();
}

void PageState::updateOnTopFromItem() {
  // The item's effective visibility: false when it or one of its ancestors (the router's page holder
  // of a covered page) is hidden.
  if (item_) setOnTop(item_->isVisible());
}

void PageState::setOnTop(bool onTop) {
  if (onTop == onTop_) return;
  onTop_ = onTop;
  const QString className = classNameOf(this);
  if (onTop_) {
    if (container_) {
      // Iterates over a copy: opening a slot can deliver a value at once, and a callback that adds
      // a watch would grow slots_ and invalidate the iterators.
      for (const auto& slot : std::vector(slots_)) {
        if (!slot->stopped) openSlot(*slot);
      }
    }
    emit onTopChanged();
    if (container_) runSafely(className + QStringLiteral(".onUncovered"), [this] { onUncovered(); });
  } else {
    for (const auto& slot : slots_) slot->close();
    emit onTopChanged();
    if (container_) runSafely(className + QStringLiteral(".onCovered"), [this] { onCovered(); });
  }
}

int PageState::openWatchCount() const {
  return int(std::count_if(slots_.begin(), slots_.end(), [](const auto& slot) { return slot->isOpen; }));
}

QString PageState::errorLine(const QString&, std::exception_ptr error) const { return runtime::describeError(error); }

ProviderContainer& PageState::container() const {
  if (!container_) throw std::logic_error("The page is not ready: it has no provider container yet");
  return *container_;
}

std::shared_ptr<PlannerRepositoryInterface> PageState::repository() const {
  return currentPlannerRepository(container());
}

QDateTime PageState::now() const { return nowOf(container()); }

QDate PageState::today() const { return todayOf(container()); }

// The inner lambda captures nothing. Page, work and name are parameters, so the coroutine frame
// holds them after the lambda object itself is gone.
void PageState::runGuarded(QCoro::Task<> task, const QString& label) {
  // Named before the call: no temporary with a destructor inside the coroutine's first expression.
  auto guarded = [](QPointer<PageState> page, QCoro::Task<> work, QString name) -> QCoro::Task<> {
    try {
      co_await std::move(work);
    } catch (...) {
      const std::exception_ptr error = std::current_exception();
      if (page) {
        page->reportError(name, error);
      } else {
        runtime::reportUncaughtError(error, name);
      }
    }
  };
  runDetached(guarded(QPointer<PageState>(this), std::move(task), label), label);
}

bool PageState::runSafely(const QString& label, const std::function<void()>& fn) {
  try {
    fn();
    return true;
  } catch (...) {
    reportError(label, std::current_exception());
    return false;
  }
}

void PageState::reportError(const QString& label, std::exception_ptr error) {
  // The hook hears of the failure first, so it is reported even if the page's own errorLine
  // throws; the plain description is the fallback text then.
  runtime::reportUncaughtError(error, label);
  QString text;
  try {
    text = errorLine(label, error);
  } catch (...) {
    text = runtime::describeError(error);
  }
  setErrorText(text);
}

void PageState::setErrorText(const QString& text) {
  if (text == errorText_) return;
  errorText_ = text;
  emit errorTextChanged();
}

void PageState::follow(const ProviderBase& provider, std::function<void()> changed, const QString& label) {
  listeners_.push_back(
      container().listen(provider, [this, label, changed = std::move(changed)] { runSafely(label, changed); }));
}

void PageState::followRepository(RepositoryReplaced replaced, const QString& label) {
  // The stack the page saw last; a rebuild that hands out the same one changes nothing.
  auto seen = std::make_shared<std::shared_ptr<PlannerRepositoryInterface>>(repository());
  follow(
      plannerRepositoryProvider,
      [this, seen, replaced = std::move(replaced)] {
        std::shared_ptr<PlannerRepositoryInterface> repo = repository();
        if (*seen == repo) return;
        // The new stack is recorded before the callback runs, so a callback that throws is not
        // called again for the same change. With A seen and B arriving, replaced receives A; a
        // later rebuild that yields B again returns above.
        const std::shared_ptr<PlannerRepositoryInterface> previous = std::exchange(*seen, std::move(repo));
        replaced(previous);
      },
      label);
}

PageWatch PageState::addSlot(std::shared_ptr<detail::PageWatchSlot> slot) {
  for (const ProviderBase* provider : slot->follows) {
    // One subscription per provider serves the whole page: two watches of the repository share a
    // single listener, and providerChanged finds both slots.
    if (followed_.count(provider)) continue;
    followed_.emplace(provider, container().listen(*provider, [this, provider] { providerChanged(provider); }));
  }
  // Registered before it is opened, so a watch whose first open fails stays in the list and is
  // tried again on a restart, a provider change or an uncovering.
  slots_.push_back(slot);
  if (onTop_) openSlot(*slot);
  return PageWatch(QPointer<PageState>(this), slot);
}

void PageState::openSlot(detail::PageWatchSlot& slot) {
  try {
    slot.open();
  } catch (...) {
    slot.close();
    reportError(slot.label, std::current_exception());
  }
}

void PageState::restartSlot(const std::shared_ptr<detail::PageWatchSlot>& slot) {
  // Clearing the flag means that restart also revives a watch that stop() had ended. On a covered
  // page only the flag changes, and setOnTop opens the slot later.
  slot->stopped = false;
  if (onTop_ && container_) openSlot(*slot);
}

void PageState::stopSlot(const std::shared_ptr<detail::PageWatchSlot>& slot) {
  // Closing alone would not last: the flag keeps setOnTop and providerChanged from opening the
  // slot again.
  slot->stopped = true;
  slot->close();
}

void PageState::providerChanged(const ProviderBase* provider) {
  // A covered page's watches are closed; they open on the new value when the page is on top again.
  if (!onTop_) return;
  // A copy for the same reason as in setOnTop. Slots that do not list this provider keep their
  // running subscription.
  for (const auto& slot : std::vector(slots_)) {
    if (slot->stopped) continue;
    if (std::find(slot->follows.begin(), slot->follows.end(), provider) == slot->follows.end()) continue;
    openSlot(*slot);
  }
}

}  // namespace tarvo
