#pragma once

// Debounced saves of the planner pages' sections (weekly boxes, the day's Focus and Actions, habit checks,
// reflections): one pending save per save key, written 500 ms after the last change of that key, or at
// once when the page flushes.
//
// Usage (a page state):
//   SectionSaver saver_;   // one per page
//   saver_.schedule(sectionSaveKey(weekStart, key), items,
//                   [repo, weekStart, key, items] { return repo->saveWeeklyTemplateSection(weekStart, key, items); },
//                   [key](std::exception_ptr e) { logLine("... failed for " + key + ...); });
//   if (const Json* items = saver_.pendingValue(saveKey)) ...   // the latest items an edit starts from
//   runDetached(saver_.flush(), ...);                          // page covered, left or closed
// The write function must hold what it needs by value or shared_ptr (the repository current when the edit
// was made), never the page: a flush at disposal outlives it.

#include "platform/json.h"

#include <qcoro/qcorotask.h>

#include <QObject>
#include <QString>
#include <QStringList>

#include <exception>
#include <functional>
#include <memory>

namespace tarvo {

class SectionSaver {
 public:
  using Write = std::function<QCoro::Task<>()>;
  using FailureHandler = std::function<void(std::exception_ptr)>;

  static constexpr int kDefaultDebounceMs = 500;

  explicit SectionSaver(int debounceMs = kDefaultDebounceMs);
  ~SectionSaver();
  SectionSaver(const SectionSaver&) = delete;
  SectionSaver& operator=(const SectionSaver&) = delete;

  // The wait of saves scheduled from now on (tests lengthen it, to tell a write made at once from one
  // the timer made).
  void setDebounceMs(int debounceMs);

  // Stores `value` with its write as the pending save of `key`, replacing an earlier pending save of the
  // key (which keeps its place in the flush order), and restarts the key's timer. When the timer fires
  // the save leaves the pending list and `write` runs; a failure goes to `onTimerFailure` (or, without
  // one, to the uncaught-error hook) and is not retried.
  void schedule(const QString& key, Json value, Write write, FailureHandler onTimerFailure = {});

  // Puts a save whose write failed back as pending, without a timer: the next schedule() of the key builds
  // on its value and the next flush() writes it again. Does nothing when a newer save of the key waits.
  void restore(const QString& key, Json value, Write write);

  // The value of the pending save of `key`, or null.
  const Json* pendingValue(const QString& key) const;
  // Keys of the pending saves in the order they were first stored.
  QStringList pendingKeys() const;
  bool hasPending() const;
  // Writes started and not yet ended (by timers or flushes).
  int runningWrites() const;

  // Cancels every timer and starts every pending write at once, in the order first stored, none waiting
  // for another; their failures go to `onFailure` (without one, to the uncaught-error hook). The task
  // completes when these writes, and those already running, have ended; callers that need not wait may
  // drop it.
  QCoro::Task<> flush(FailureHandler onFailure = {});

  // Completes when no write of this saver is running.
  QCoro::Task<> whenIdle();

  struct Impl;

 private:
  std::shared_ptr<Impl> impl_;
};

// The signal a saver's shared state emits when its last running write ends (used by whenIdle).
class SectionSaverSignals : public QObject {
  Q_OBJECT
 signals:
  void idle();
};

}  // namespace tarvo
