/*
 * Drains one batch of the outbound queue into the calendar, row by row. A flush asked for while
 * one is running joins it and gets the same result or error. For each row the worker reads the
 * block as stored now, sends it through the adapter, then removes the row or records the failure
 * on it. A refusal of access sets the user's reconnect flag, which stops this flush and later ones
 * until the flag is cleared.
 */
#include "core/external_sync/google_calendar_sync_worker.h"

#include "platform/log.h"

#include <qcoro/qcorotimer.h>

#include <coroutine>

namespace tarvo {

bool GoogleCalendarReconnectStore::needsReconnect(const QString& uid) const {
  return preferences_->getFlag(keyForUid(uid)).value_or(false);
}

QCoro::Task<> GoogleCalendarReconnectStore::setNeedsReconnect(QString uid, bool value) {
  preferences_->setBool(keyForUid(uid), value);
  co_return;
}

QString googleCalendarConnectedKeyForUid(const QString& uid) {
  return QStringLiteral("google_calendar_connected_") + uid;
}

// Like any rethrow of an exception_ptr, this needs a non-null error.
QString calendarErrorText(std::exception_ptr error) {
  try {
    std::rethrow_exception(error);
  } catch (const std::exception& e) {
    return boundedErrorText(QString::fromUtf8(e.what()));
  } catch (...) {
    return QStringLiteral("unknown error");
  }
}

// One flush in progress and the callers that joined it.
struct GoogleCalendarSyncWorker::Run {
  bool done = false;
  std::exception_ptr error;
  std::vector<std::coroutine_handle<>> waiting;
};

GoogleCalendarSyncWorker::GoogleCalendarSyncWorker(Parts parts) : parts_(std::move(parts)) {
  if (!parts_.sleep) parts_.sleep = [](std::chrono::milliseconds d) { return QCoro::sleepFor(d); };
  // The system clock is not owned here, so the shared pointer gets a deleter that does nothing.
  if (!parts_.clock) parts_.clock = std::shared_ptr<const Clock>(&systemClock(), [](const Clock*) {});
}

// With no current user there is no flag to look up, and the answer is false.
bool GoogleCalendarSyncWorker::needsReconnectNow() const {
  const std::optional<QString> uid = parts_.currentUid ? parts_.currentUid() : std::nullopt;
  return uid && parts_.reconnect->needsReconnect(*uid);
}

QCoro::Task<> GoogleCalendarSyncWorker::flushQueue() {
  // The local copy keeps the run alive for reading its error, since `running_` is cleared before
  // the joined callers are resumed.
  if (std::shared_ptr<Run> run = running_) {
    struct Join {
      Run& run;
      bool await_ready() const noexcept { return run.done; }
      void await_suspend(std::coroutine_handle<> h) { run.waiting.push_back(h); }
      void await_resume() const noexcept {}
    };
    co_await Join{*run};
    if (run->error) std::rethrow_exception(run->error);
    co_return;
  }
  auto run = std::make_shared<Run>();
  running_ = run;
  try {
    co_await runFlush();
  } catch (...) {
    run->error = std::current_exception();
  }
  // The order matters: the run is marked done and cleared before anyone is resumed, so a resumed
  // caller that flushes again starts a new run instead of joining this finished one. The list is
  // moved out first, so the loop does not walk a list that could change.
  run->done = true;
  if (running_ == run) running_.reset();
  for (std::coroutine_handle<> h : std::exchange(run->waiting, {})) h.resume();
  if (run->error) std::rethrow_exception(run->error);
}

QCoro::Task<> GoogleCalendarSyncWorker::runFlush() {
  if (needsReconnectNow()) co_return;
  const QList<LocalExternalSyncQueueData> batch = co_await parts_.queue->peekBatch();
  for (const LocalExternalSyncQueueData& row : batch) {
    // Checked again before each row, because the row before may have set the flag. The rest of the
    // batch then stays queued without a failure counted against it.
    if (needsReconnectNow()) co_return;
    co_await processOne(row);
    co_await parts_.sleep(parts_.pause);
  }
}

// The row was read before the block is: it is removed only while it still carries the stamp read, so a
// block queued again meanwhile (whose change this write may have missed) stays for the next flush.
QCoro::Task<> GoogleCalendarSyncWorker::processOne(LocalExternalSyncQueueData row) {
  const QString blockId = row.blockId;
  const std::optional<PlannerTimeBlock> block = co_await readStoredTimeBlock(*parts_.database, blockId, *parts_.clock);
  // No stored block means there is nothing to send. A deleted block is different: its row still
  // exists with that status, and the adapter removes its event.
  if (!block) {
    co_await parts_.queue->remove(blockId, row.enqueuedAt);
    co_return;
  }
  // One try more than there are waits: with two waits, tries 0 and 1 can each be followed by one,
  // and try 2 is the last.
  const int attempts = int(kBackoff.size()) + 1;
  for (int attempt = 0; attempt < attempts; ++attempt) {
    std::exception_ptr error;
    try {
      co_await parts_.adapter->syncTimeBlock(*block, parts_.repository);
    } catch (...) {
      error = std::current_exception();
    }
    if (!error) {
      co_await parts_.queue->remove(blockId, row.enqueuedAt);
      co_return;
    }
    const QString text = calendarErrorText(error);
    // Tested before the rate limit because waiting does not help here: the user has to reconnect.
    // The row stays queued with its error.
    if (isCalendarAccessRefused(error)) {
      if (const std::optional<QString> uid = parts_.currentUid ? parts_.currentUid() : std::nullopt) {
        co_await parts_.reconnect->setNeedsReconnect(*uid, true);
      }
      co_await parts_.queue->recordFailure(blockId, text);
      co_return;
    }
    bool rateLimited = false;
    try {
      std::rethrow_exception(error);
    } catch (const CalendarApiError& e) {
      rateLimited = e.isRateLimited();
    } catch (...) {
    }
    // Rate limits are the one failure retried within a flush. Another error, or a rate limit on
    // the last try, falls through to be recorded, and the row waits for a later flush.
    if (rateLimited && attempt < int(kBackoff.size())) {
      co_await parts_.sleep(kBackoff[std::size_t(attempt)]);
      continue;
    }
    co_await parts_.queue->recordFailure(blockId, text);
    logLine(QStringLiteral("GoogleCalendarSyncWorker: ") + blockId + QStringLiteral(" (") + row.operation +
            QStringLiteral(") failed: ") + text);
    co_return;
  }
}

}  // namespace tarvo
