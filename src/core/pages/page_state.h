#pragma once

// PageState: the base of every screen's C++ state object (the object a QML page declares and binds to).
//
// A screen's state derives from PageState instead of QObject, registers with QML_ELEMENT and does its
// set-up in onReady():
//
//   class WeeklyPageState : public PageState {
//     Q_OBJECT
//     QML_ELEMENT
//     Q_PROPERTY(tarvo::TimeBlockListModel* blocks READ blocks CONSTANT)
//    public:
//     Q_INVOKABLE void nextWeek();
//    protected:
//     void onReady() override {
//       blocksWatch_ = watchRepository(
//           [this](PlannerRepositoryInterface& repo) { return repo.watchTimeBlocksForRange(start_, end_); },
//           [this](const QList<PlannerTimeBlock>& blocks) { blocks_.setItems(rowsFor(blocks)); },
//           QStringLiteral("WeeklyPage.blocks"));
//     }
//     void onCovered() override { flushPendingSaves(); }
//    private:
//     PageWatch blocksWatch_;
//   };
//
//   void WeeklyPageState::nextWeek() {
//     runSafely(QStringLiteral("WeeklyPage.nextWeek"), [&] {
//       start_ = start_.addDays(7);  // ...
//       blocksWatch_.restart();      // the same subscription, now for the new week
//     });
//   }
//
// and in QML:
//
//   Page {
//       WeeklyPageState { id: pageState }
//       PageErrorLine { pageState: pageState }   // shows errorText, with a close button
//       ...
//   }
//
// What the base does for every page:
// - It resolves the application's provider container once, when QML completes the object (or when the
//   start-up attaches the container, if the page came first). Nothing it does lets an exception reach
//   the QML engine: a failure becomes the page's error line (errorText) and goes to the uncaught-error
//   hook with its label.
// - watch() / watchRepository() hold the page's subscriptions. A subscription that follows a provider is
//   opened again whenever that provider is rebuilt: watchRepository() follows plannerRepositoryProvider,
//   so after a sign-in, sign-out or demo start the page shows the new user's data.
// - While another page covers this one (the router keeps covered pages alive, hidden), its watches are
//   closed, so writes elsewhere do not re-run its queries; when it is on top again they are opened again
//   and deliver the current value first. onCovered() is the place to flush pending saves.
// - runGuarded(task, label) starts work without waiting, as runDetached does, and turns its failure into
//   the error line. Inside the coroutine, keep a QPointer to the page (guardedSelf()) and check it after
//   every co_await before touching the page; a write that must finish after the page closes captures what
//   it needs (repository(), values) by value, never `this`.
// - container(), repository(), now() and today() read the providers at each use: a page never keeps the
//   repository stack, which is replaced when the user changes.
//
// Tests: load the page in a QML engine whose AppScope has a container with fakes attached (see
// tests/support/screen_harness.h), or call start(container) on a page state made in C++.

#include "data/repositories/planner_repository_interface.h"
#include "platform/providers/provider_container.h"
#include "platform/watch.h"

#include <qcoro/qcorotask.h>

#include <QtQml/qqmlregistration.h>
#include <QDate>
#include <QDateTime>
#include <QObject>
#include <QPointer>
#include <QQmlParserStatus>
#include <QString>

#include <exception>
#include <functional>
#include <map>
#include <memory>
#include <type_traits>
#include <utility>
#include <vector>

class QQuickItem;

namespace tarvo {

class PageState;

namespace detail {

// One subscription of a page, type-erased (see PageState::watch).
class PageWatchSlot {
 public:
  virtual ~PageWatchSlot() = default;
  // Ends the current subscription, if any, and opens a new one. May throw (the page catches it).
  virtual void open() = 0;
  // Ends the current subscription; nothing is delivered afterwards.
  virtual void close() = 0;

  QString label;
  std::vector<const ProviderBase*> follows;
  bool isOpen = false;
  bool stopped = false;
};

template <typename T>
class PageWatchSlotOf final : public PageWatchSlot {
 public:
  // Makes the watch; may set `keepAlive` to what must live as long as the watch runs.
  std::function<Watch<T>(std::shared_ptr<const void>& keepAlive)> openWatch;
  std::function<void(const T&)> onValue;
  std::function<void(std::exception_ptr)> onError;

  void open() override {
    close();
    std::shared_ptr<const void> keepAlive;
    Watch<T> next = openWatch(keepAlive);
    next.listen(onValue, onError);
    current_ = std::move(next);
    keepAlive_ = std::move(keepAlive);
    isOpen = true;
  }
  void close() override {
    current_.cancel();
    keepAlive_.reset();
    isOpen = false;
  }

 private:
  Watch<T> current_;
  std::shared_ptr<const void> keepAlive_;
};

}  // namespace detail

// A page's handle on one of its subscriptions. Copyable; the page owns the subscription itself, so the
// handle may outlive it (then every call does nothing).
class PageWatch {
 public:
  PageWatch() = default;

  // Opens the subscription again now (for example after the page changed the week it shows). While the
  // page is covered, it is opened when the page is on top again.
  void restart();
  // Ends the subscription for good.
  void stop();
  // Whether it is delivering right now (false while the page is covered, after stop()).
  bool isOpen() const;

 private:
  friend class PageState;
  PageWatch(QPointer<PageState> page, std::weak_ptr<detail::PageWatchSlot> slot)
      : page_(std::move(page)), slot_(std::move(slot)) {}
  QPointer<PageState> page_;
  std::weak_ptr<detail::PageWatchSlot> slot_;
};

// Options of PageState::watch.
struct PageWatchOptions {
  // Names the subscription in the error hook's lines.
  QString label;
  // Providers whose rebuild opens the subscription again.
  std::vector<const ProviderBase*> follows;
  // Called with a delivered error instead of the default (error line and error hook).
  std::function<void(std::exception_ptr)> onError;
};

class PageState : public QObject, public QQmlParserStatus {
  Q_OBJECT
  Q_INTERFACES(QQmlParserStatus)
  QML_ANONYMOUS
  // True once the container is known and onReady() has run.
  Q_PROPERTY(bool ready READ isReady NOTIFY readyChanged)
  // False while another page covers this one (its watches are closed then).
  Q_PROPERTY(bool onTop READ isOnTop NOTIFY onTopChanged)
  // The page's error line: the last failure's text, empty when there is none.
  Q_PROPERTY(QString errorText READ errorText NOTIFY errorTextChanged)
  Q_PROPERTY(bool hasError READ hasError NOTIFY errorTextChanged)

 public:
  explicit PageState(QObject* parent = nullptr);
  ~PageState() override;

  void classBegin() override {}
  // Resolves the container of the engine that created this object and calls onReady().
  void componentComplete() final;
  // Starts the page on the given container without a QML engine (page-state tests, C++ owners).
  void start(std::shared_ptr<ProviderContainer> container);

  bool isReady() const { return container_ != nullptr; }
  bool isOnTop() const { return onTop_; }
  QString errorText() const { return errorText_; }
  bool hasError() const { return !errorText_.isEmpty(); }

  Q_INVOKABLE void dismissError() { setErrorText(QString()); }

  // Covers or uncovers the page by hand (the base follows the visibility of the item it belongs to; a
  // page state without an item is always on top unless told otherwise).
  void setOnTop(bool onTop);

  // How many of the page's subscriptions are delivering right now (tests, diagnostics).
  int openWatchCount() const;

 signals:
  void readyChanged();
  void onTopChanged();
  void errorTextChanged();

 protected:
  // Runs once, when the container is known: open watches, start the first loads.
  virtual void onReady() {}
  // Another page now covers this one (its watches are already closed): flush pending saves here.
  virtual void onCovered() {}
  // The page is on top again (its watches are already open again).
  virtual void onUncovered() {}
  // The text the error line shows for a failure; by default the error's own text.
  virtual QString errorLine(const QString& label, std::exception_ptr error) const;

  // The application's container; throws std::logic_error before the page is ready.
  ProviderContainer& container() const;
  // The same container, shared: for work that must finish after the page has gone (null before ready).
  std::shared_ptr<ProviderContainer> containerPointer() const { return container_; }
  // The current repository stack (read at each use, never kept).
  std::shared_ptr<PlannerRepositoryInterface> repository() const;
  // The application's clock.
  QDateTime now() const;
  QDate today() const;

  // A pointer that turns null when the page is destroyed: check it after each co_await.
  QPointer<PageState> guardedSelf() { return QPointer<PageState>(this); }

  // Starts `task` without waiting; a failure goes to the error hook with `label` and, while the page
  // exists, to its error line.
  void runGuarded(QCoro::Task<> task, const QString& label);
  // Runs `fn` now; an exception it throws is reported as runGuarded does. Returns whether it succeeded.
  bool runSafely(const QString& label, const std::function<void()>& fn);
  // Reports a failure: error hook with `label`, and the error line.
  void reportError(const QString& label, std::exception_ptr error);
  void setErrorText(const QString& text);

  // Calls `changed` (guarded) whenever the provider changes, as long as the page lives.
  void follow(const ProviderBase& provider, std::function<void()> changed, const QString& label);
  // Calls `replaced` (guarded) in the turn the repository stack is replaced by another one (another user
  // signed in, a sign-out, a demo started or ended), as long as the page lives, covered or not, with the
  // stack before: what the page shows of it is dropped there and loads from the new one start, and edits
  // made in it that were not yet handed to a write go there. Its watches of the repository are opened
  // again on their own. (The page holds the stack it saw last, the current one, for this.)
  using RepositoryReplaced = std::function<void(const std::shared_ptr<PlannerRepositoryInterface>& previous)>;
  void followRepository(RepositoryReplaced replaced, const QString& label);

  // Subscribes to the watch that `open` makes: `onValue` receives its current value and every change.
  // `open` runs again whenever a provider of options.follows is rebuilt, on restart(), and when the page
  // is on top again after being covered. Errors go to options.onError, else to the error line.
  template <typename T>
  PageWatch watch(std::function<Watch<T>()> open, std::function<void(const T&)> onValue, PageWatchOptions options = {});

  // A watch of the current repository stack, opened again whenever the stack is rebuilt:
  //   watchRepository([](PlannerRepositoryInterface& r) { return r.watchCycleForDate(d); },
  //                   [this](const std::optional<PlannerCycle>& c) { ... }, QStringLiteral("label"));
  template <typename Open, typename OnValue>
  PageWatch watchRepository(Open open, OnValue onValue, const QString& label);

 private:
  friend class PageWatch;
  template <typename T>
  PageWatch addWatch(std::function<Watch<T>(std::shared_ptr<const void>&)> open, std::function<void(const T&)> onValue,
                     PageWatchOptions options);
  void startOn(std::shared_ptr<ProviderContainer> container);
  void failStart(std::exception_ptr error);
  void trackItem();
  void updateOnTopFromItem();
  PageWatch addSlot(std::shared_ptr<detail::PageWatchSlot> slot);
  void openSlot(detail::PageWatchSlot& slot);
  void restartSlot(const std::shared_ptr<detail::PageWatchSlot>& slot);
  void stopSlot(const std::shared_ptr<detail::PageWatchSlot>& slot);
  void providerChanged(const ProviderBase* provider);

  std::shared_ptr<ProviderContainer> container_;
  bool onTop_ = true;
  QString errorText_;
  QPointer<QQuickItem> item_;
  QMetaObject::Connection scopeConnection_;
  std::vector<std::shared_ptr<detail::PageWatchSlot>> slots_;
  // Declared after container_: cancelled before the container reference goes.
  std::map<const ProviderBase*, ProviderSubscription> followed_;
  std::vector<ProviderSubscription> listeners_;
};

template <typename T>
PageWatch PageState::watch(std::function<Watch<T>()> open, std::function<void(const T&)> onValue,
                           PageWatchOptions options) {
  return addWatch<T>([open = std::move(open)](std::shared_ptr<const void>&) { return open(); }, std::move(onValue),
                     std::move(options));
}

template <typename T>
PageWatch PageState::addWatch(std::function<Watch<T>(std::shared_ptr<const void>&)> open,
                              std::function<void(const T&)> onValue, PageWatchOptions options) {
  auto slot = std::make_shared<detail::PageWatchSlotOf<T>>();
  slot->label = options.label;
  slot->follows = std::move(options.follows);
  slot->openWatch = std::move(open);
  // The callbacks run only while the slot's watch is open, and the slot lives no longer than the page.
  const QString label = options.label;
  slot->onValue = [this, label, onValue = std::move(onValue)](const T& value) {
    runSafely(label, [&] { onValue(value); });
  };
  if (options.onError) {
    slot->onError = [this, label, onError = std::move(options.onError)](std::exception_ptr error) {
      runSafely(label, [&] { onError(error); });
    };
  } else {
    slot->onError = [this, label](std::exception_ptr error) { reportError(label, error); };
  }
  return addSlot(std::move(slot));
}

// Defined in page_state.cpp; declared here so the template below needs no more headers.
std::shared_ptr<PlannerRepositoryInterface> currentPlannerRepository(ProviderContainer& container);
const ProviderBase& plannerRepositoryProviderBase();

template <typename Open, typename OnValue>
PageWatch PageState::watchRepository(Open open, OnValue onValue, const QString& label) {
  using T = typename std::invoke_result_t<Open&, PlannerRepositoryInterface&>::value_type;
  auto openFn = [this, open = std::move(open)](std::shared_ptr<const void>& keepAlive) mutable -> Watch<T> {
    std::shared_ptr<PlannerRepositoryInterface> repo = currentPlannerRepository(container());
    Watch<T> watch = open(*repo);
    keepAlive = std::move(repo);  // the stack the watch runs on stays alive while it runs
    return watch;
  };
  PageWatchOptions options;
  options.label = label;
  options.follows = {&plannerRepositoryProviderBase()};
  return addWatch<T>(std::move(openFn), std::function<void(const T&)>(std::move(onValue)), std::move(options));
}

}  // namespace tarvo
