/*
 * Turns a time block into a calendar event and stores the event's id and a payload hash back on
 * the block. A call to syncTimeBlock first takes the lane of its block id, then write obtains an
 * authorised client, picks delete, update or insert, and records the link after Google has
 * answered. The lanes are shared state that lives across suspensions; they order writes of the
 * same block, while different blocks may be written side by side. Errors travel to the caller
 * after the lane has been passed on.
 */
#include "core/external_sync/google_calendar_adapter.h"

#include "data/local/connection/app_database.h"
#include "data/local/tables/local_time_blocks.h"
#include "data/repositories/local_planner_repository.h"
#include "platform/log.h"

#include <QNetworkAccessManager>

#include <coroutine>
#include <vector>

namespace tarvo {

// The writes of one block, one at a time: the running one and the callers waiting for it.
struct GoogleCalendarAdapter::Lane {
  bool busy = false;
  bool firstWrite = true;  // false once a write of the block ran through this lane
  std::vector<std::coroutine_handle<>> waiting;
};

// Rethrowing is the way to get at the type inside an exception_ptr, so `error` must not be null. A
// 403 that is a rate limit gives false, which leaves the caller free to try again; a plain 403 or
// a 401 gives true.
bool isCalendarAccessRefused(std::exception_ptr error) {
  try {
    std::rethrow_exception(error);
  } catch (const GoogleCalendarStateError&) {
    return true;
  } catch (const CalendarApiError& e) {
    return (e.status() == 401 || e.status() == 403) && !e.isRateLimited();
  } catch (...) {
    return false;
  }
}

// The database and the clock are held by reference across the suspension, so both must outlive the
// returned task.
QCoro::Task<std::optional<PlannerTimeBlock>> readStoredTimeBlock(AppDatabase& database, QString blockId,
                                                                 const Clock& clock) {
  const std::optional<LocalTimeBlock> row = co_await database.selectByKey<LocalTimeBlock>(blockId);
  if (!row) co_return std::nullopt;
  co_return LocalPlannerRepository::timeBlockFromRow(*row, clock);
}

GoogleCalendarAdapter::GoogleCalendarAdapter(std::shared_ptr<GoogleSignInClient> signIn, QUrl apiBase,
                                             ExternalSyncPayloadMapper mapper, std::chrono::milliseconds timeout)
    : signIn_(std::move(signIn)),
      apiBase_(std::move(apiBase)),
      mapper_(mapper),
      timeout_(timeout),
      network_(std::make_unique<QNetworkAccessManager>()) {}

// Defined here because the header only forward-declares QNetworkAccessManager, and destroying the
// unique_ptr needs the full type.
GoogleCalendarAdapter::~GoogleCalendarAdapter() = default;

QCoro::Task<bool> GoogleCalendarAdapter::connect() {
  // The local copy keeps the sign-in client alive across the suspensions below.
  std::shared_ptr<GoogleSignInClient> signIn = signIn_;
  std::optional<GoogleAccount> account = signIn->currentUser();
  if (!account) account = co_await signIn->signInSilently();
  if (!account) account = co_await signIn->signIn();
  if (!account) co_return false;
  co_return co_await signIn->requestScopes(QStringList{kGoogleCalendarEventsScope});
}

QCoro::Task<> GoogleCalendarAdapter::disconnect() { co_return; }

// Unlike connect, this never asks the user: a background write with no account that can be
// restored silently gets nothing, and write turns that into GoogleCalendarStateError. The headers
// are requested anew for each write.
QCoro::Task<std::optional<GoogleCalendarClient>> GoogleCalendarAdapter::api() {
  std::shared_ptr<GoogleSignInClient> signIn = signIn_;
  std::optional<GoogleAccount> account = signIn->currentUser();
  if (!account) account = co_await signIn->signInSilently();
  if (!account) co_return std::nullopt;
  std::optional<HttpHeaders> headers = co_await signIn->authHeaders();
  if (!headers) co_return std::nullopt;
  co_return GoogleCalendarClient(*network_, apiBase_, std::move(*headers), timeout_);
}

QCoro::Task<bool> GoogleCalendarAdapter::syncTimeBlock(PlannerTimeBlock block,
                                                       std::shared_ptr<PlannerRepositoryInterface> repository) {
  std::shared_ptr<Lane>& slot = lanes_[block.id];
  if (!slot) slot = std::make_shared<Lane>();
  // A copy, not the reference into the hash: other calls can insert or remove lanes while this one
  // is suspended, which would leave the reference dangling.
  std::shared_ptr<Lane> lane = slot;
  const QString blockId = block.id;
  if (lane->busy) {
    // The write that ends hands the lane straight to the first one waiting.
    struct Wait {
      Lane& lane;
      bool await_ready() const noexcept { return false; }
      void await_suspend(std::coroutine_handle<> h) { lane.waiting.push_back(h); }
      void await_resume() const noexcept {}
    };
    co_await Wait{*lane};
  } else {
    lane->busy = true;
  }
  // Ends this caller's turn. With callers waiting, `busy` stays true, so a new call arriving in
  // between queues up instead of slipping ahead. The handle leaves the list before it is resumed,
  // because the resumed write runs inside this call and may come to its own release. With nobody
  // waiting the lane is dropped, and the next write of the block starts with a fresh one.
  auto release = [this, lane, blockId] {
    if (!lane->waiting.empty()) {
      const std::coroutine_handle<> next = lane->waiting.front();
      lane->waiting.erase(lane->waiting.begin());
      next.resume();
      return;
    }
    lane->busy = false;
    if (lanes_.value(blockId) == lane) lanes_.remove(blockId);
  };
  // The error is kept until the lane has been released; leaving early would strand the callers
  // waiting for it.
  std::exception_ptr error;
  bool written = false;
  try {
    // A write before this one may have made the event: take the block as it is stored now.
    if (reread_ && !lane->firstWrite) {
      BlockReader reread = reread_;
      if (std::optional<PlannerTimeBlock> stored = co_await reread(blockId)) block = std::move(*stored);
    }
    lane->firstWrite = false;
    written = co_await write(std::move(block), std::move(repository));
  } catch (...) {
    error = std::current_exception();
  }
  release();
  if (error) std::rethrow_exception(error);
  co_return written;
}

QCoro::Task<bool> GoogleCalendarAdapter::write(PlannerTimeBlock block,
                                               std::shared_ptr<PlannerRepositoryInterface> repository) {
  std::optional<GoogleCalendarClient> api = co_await this->api();
  if (!api) throw GoogleCalendarStateError();

  if (block.status == QStringLiteral("deleted")) {
    // Without a stored link the event may still exist: a write cut off between Google's answer and the link's
    // write made it. It carries the block's id, so it is found and removed like a linked one.
    std::optional<QString> eventId = block.externalEventId;
    if (!eventId) eventId = co_await findExistingEventId(*api, block.id);
    if (eventId) {
      try {
        co_await api->deleteEvent(kCalendarId, *eventId);
      } catch (const CalendarApiError& e) {
        // The event is already gone.
        if (e.status() != 404 && e.status() != 410) throw;
      }
    }
    if (block.externalEventId) co_await repository->updateTimeBlockExternalSync(block.id, std::nullopt, std::nullopt);
    co_return true;
  }

  const ExternalCalendarEventDraft draft = mapper_.mapTimeBlockToDraft(block);
  const QString hash = mapper_.computePayloadHash(draft);
  // The hash covers the mapped draft, so a change to the block that does not alter the draft costs
  // no request. A matching hash without an event id is not enough, since there is no known event
  // it could describe.
  if (block.syncHash == hash && block.externalEventId) co_return false;

  const QString body = mapper_.toGoogleEventJson(draft);
  std::optional<QString> eventId = block.externalEventId;
  // A block without a link may still have an event from a write that ended before the link was
  // stored. Finding it by block id turns what would be a second insert into an update.
  if (!eventId) eventId = co_await findExistingEventId(*api, block.id);
  QString written;
  if (eventId) {
    written = co_await api->updateEvent(kCalendarId, *eventId, body);
  } else {
    written = co_await api->insertEvent(kCalendarId, body);
  }
  // The link is stored last, so the hash never claims a payload that Google has not accepted.
  co_await repository->updateTimeBlockExternalSync(block.id, written, hash);
  co_return true;
}

QCoro::Task<std::optional<QString>> GoogleCalendarAdapter::findExistingEventId(GoogleCalendarClient& api,
                                                                               QString blockId) {
  try {
    co_return co_await api.findEventByPrivateProperty(kCalendarId, ExternalSyncPayloadMapper::kBlockIdProperty,
                                                      blockId);
  } catch (const std::exception& e) {
    logLine(QStringLiteral("GoogleCalendarAdapter._findExistingEventId failed: ") +
            boundedErrorText(QString::fromUtf8(e.what())));
  }
  co_return std::nullopt;
}

}  // namespace tarvo
