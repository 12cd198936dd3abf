#pragma once

#include "core/auth/google_sign_in_client.h"
#include "core/external_sync/external_sync_payload_mapper.h"
#include "data/repositories/planner_repository_interface.h"
#include "platform/clock.h"
#include "platform/google/calendar/google_calendar_client.h"

#include <qcoro/qcorotask.h>

#include <QHash>
#include <QUrl>

#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>

class QNetworkAccessManager;

namespace tarvo {

class AppDatabase;

// No Google account is signed in, so nothing can be written to the calendar. Callers treat it as
// "reconnect needed".
class GoogleCalendarStateError : public std::runtime_error {
 public:
  GoogleCalendarStateError() : std::runtime_error("Google Calendar is not connected. Call connect() first.") {}
};

// True for the errors that mean Google refused access: the state error, and 401 or 403 answers that are
// not rate limits.
bool isCalendarAccessRefused(std::exception_ptr error);

// The block's stored row (whatever its status), or none.
QCoro::Task<std::optional<PlannerTimeBlock>> readStoredTimeBlock(AppDatabase& database, QString blockId,
                                                                 const Clock& clock = systemClock());

// The application's only client of Google Calendar: writes one time block at a time into the account's
// primary calendar and records the block-to-event link through the repository the caller hands in.
//
// Writes of one block never overlap: a second write of a block waits until the first has ended and then
// rereads the block (with the `reread` function, when one is given), so it sees the event the first one
// made instead of making another.
class GoogleCalendarAdapter {
 public:
  using BlockReader = std::function<QCoro::Task<std::optional<PlannerTimeBlock>>(QString blockId)>;
  static inline const QString kCalendarId = QStringLiteral("primary");

  GoogleCalendarAdapter(std::shared_ptr<GoogleSignInClient> signIn, QUrl apiBase, ExternalSyncPayloadMapper mapper = {},
                        std::chrono::milliseconds timeout = GoogleCalendarClient::kDefaultTimeout);
  ~GoogleCalendarAdapter();

  void setBlockReader(BlockReader reread) { reread_ = std::move(reread); }

  // Signs in to Google when needed (silently first, then with the user) and asks for calendar access.
  // True when access is granted.
  QCoro::Task<bool> connect();
  // Does nothing: neither signs out of Google nor gives the permission back.
  QCoro::Task<> disconnect();
  // Writes the block: creates, replaces or (for a deleted block) deletes its event and records the link.
  // True when the calendar was written or a deleted block handled, false when the event was up to date.
  // Throws GoogleCalendarStateError when no account is signed in, CalendarApiError/CalendarNetworkError
  // for failed requests, and whatever the repository throws.
  QCoro::Task<bool> syncTimeBlock(PlannerTimeBlock block, std::shared_ptr<PlannerRepositoryInterface> repository);

  const ExternalSyncPayloadMapper& mapper() const { return mapper_; }

 private:
  struct Lane;
  QCoro::Task<std::optional<GoogleCalendarClient>> api();
  QCoro::Task<bool> write(PlannerTimeBlock block, std::shared_ptr<PlannerRepositoryInterface> repository);
  QCoro::Task<std::optional<QString>> findExistingEventId(GoogleCalendarClient& api, QString blockId);

  std::shared_ptr<GoogleSignInClient> signIn_;
  QUrl apiBase_;
  ExternalSyncPayloadMapper mapper_;
  std::chrono::milliseconds timeout_;
  std::unique_ptr<QNetworkAccessManager> network_;
  BlockReader reread_;
  QHash<QString, std::shared_ptr<Lane>> lanes_;
};

}  // namespace tarvo
