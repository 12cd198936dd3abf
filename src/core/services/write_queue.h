#pragma once

// A page's serial queue of writes: each action starts only after every action queued before it has ended,
// so two quick gestures never interleave their reads and rewrites (a night's managed sleep written twice).
//
// Usage (a page state):
//   std::shared_ptr<WriteQueue> writes_ = std::make_shared<WriteQueue>();
//   co_await writes_->run([repo, id] { return repo->deleteTimeBlock(id); });   // rethrows the action's failure
// The action holds what it needs by value or shared_ptr (never the page): a queued write finishes even when
// the page that queued it is gone, since each running call keeps the queue's state alive.

#include <qcoro/qcorotask.h>

#include <QObject>

#include <functional>
#include <memory>

namespace tarvo {

class WriteQueueSignals : public QObject {
  Q_OBJECT
 signals:
  void advanced();
};

class WriteQueue {
 public:
  using Action = std::function<QCoro::Task<>()>;

  WriteQueue();
  ~WriteQueue();
  WriteQueue(const WriteQueue&) = delete;
  WriteQueue& operator=(const WriteQueue&) = delete;

  // Waits for the actions queued earlier, runs `action` and completes when it has ended; its failure is
  // passed on (and does not stop the actions queued after it).
  QCoro::Task<> run(Action action);

  // Actions queued and not yet ended.
  int pending() const;

  struct State;

 private:
  std::shared_ptr<State> state_;
};

}  // namespace tarvo
