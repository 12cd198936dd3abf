/*
 * Runs the flush callbacks that pages register, all together under one time limit. add stores an
 * entry under a rising id and returns a Registration, whose release takes it off again. flushAll
 * copies the entries and starts a runOne for each. runOne erases its id from the shared Running
 * set before it emits flushEnded, so the woken flushAll sees the new state.
 */
#include "core/pages/pending_writes.h"

#include "platform/runtime/error_hook.h"

#include <qcoro/qcorosignal.h>

#include <QTimer>

#include <chrono>
#include <set>

namespace tarvo {
namespace {

// The ids of the flushes of one flushAll call that have not ended yet.
struct Running {
  // Shared, because a flush that outlasts the time limit still erases its id here after flushAll
  // has returned.
  std::set<quint64> ids;
};

QCoro::Task<> runOne(std::shared_ptr<PendingWrites> owner, std::shared_ptr<Running> running, quint64 id,
                     PendingWrites::Flush flush, QString label) {
  try {
    co_await flush();
  } catch (...) {
    runtime::reportUncaughtError(std::current_exception(), label + QStringLiteral(" pending writes"));
  }
  // Reached after a failure too; otherwise a failed flush would hold flushAll for the whole limit.
  running->ids.erase(id);
  emit owner->flushEnded();
}

}  // namespace

// The source is left with id 0, so its destructor does not erase the entry that moved.
PendingWrites::Registration::Registration(Registration&& other) noexcept
    : owner_(std::move(other.owner_)), id_(std::exchange(other.id_, 0)) {}

PendingWrites::Registration& PendingWrites::Registration::operator=(Registration&& other) noexcept {
  if (this != &other) {
    // Without this the old entry would stay on the list with no handle to remove it.
    release();
    owner_ = std::move(other.owner_);
    id_ = std::exchange(other.id_, 0);
  }
  return *this;
}

void PendingWrites::Registration::release() {
  if (id_ == 0) return;
  if (auto owner = owner_.lock()) owner->entries_.erase(id_);
  id_ = 0;
}

std::shared_ptr<PendingWrites> PendingWrites::create() {
  std::shared_ptr<PendingWrites> writes(new PendingWrites());
  writes->self_ = writes;
  return writes;
}

PendingWrites::Registration PendingWrites::add(QString label, Flush flush) {
  const quint64 id = nextId_++;
  entries_.emplace(id, Entry{std::move(label), std::move(flush)});
  return Registration(self_, id);
}

QStringList PendingWrites::labels() const {
  QStringList out;
  for (const auto& [id, entry] : entries_) out << entry.label;
  return out;
}

QCoro::Task<QStringList> PendingWrites::flushAll(int timeoutMs) {
  const std::shared_ptr<PendingWrites> self = self_.lock();
  auto running = std::make_shared<Running>();
  std::map<quint64, QString> labelsById;
  // Copies: a flush may end (and its page go away) while others start.
  const std::map<quint64, Entry> entries = entries_;
  for (const auto& [id, entry] : entries) {
    // Ids go in before the first start, because a flush that never suspends erases its id within
    // the runOne call.
    running->ids.insert(id);
    labelsById.emplace(id, entry.label);
  }
  for (const auto& [id, entry] : entries) {
    QCoro::Task<> task = runOne(self, running, id, entry.flush, entry.label);
    // Dropping a QCoro task does not stop its coroutine.
    Q_UNUSED(task);
  }
  QTimer deadline;
  deadline.setSingleShot(true);
  deadline.start(timeoutMs);
  bool timedOut = false;
  while (!running->ids.empty() && !timedOut) {
    // Each wait gets what is left: of 3000 ms, a flush ending after 1200 ms leaves 1800.
    // remainingTime is -1 once the timer has fired, hence the floor of 0.
    const auto remainingMs = std::chrono::milliseconds(std::max(0, deadline.remainingTime()));
    const auto ended = co_await qCoro(self.get(), &PendingWrites::flushEnded, remainingMs);
    timedOut = !ended.has_value();
  }
  QStringList remaining;
  for (quint64 id : running->ids) remaining << labelsById.at(id);
  co_return remaining;
}

const Provider<std::shared_ptr<PendingWrites>> pendingWritesProvider(QStringLiteral("pendingWritesProvider"),
                                                                     [](Ref&) { return PendingWrites::create(); });

}  // namespace tarvo
