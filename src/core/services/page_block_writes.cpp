/*
 * Turns page input into block writes and the dates whose sleep must follow, with helpers for
 * language, messages and the signed-in user. blockDialogWrite does not write anything itself: it
 * returns a closure that the caller runs later with a repository. The dates beside it come from
 * sleepSyncDates, which yields none for a category that is not an ordinary block.
 */
#include "core/services/page_block_writes.h"

#include "core/locale/locale_provider.h"
#include "core/session/auth_providers.h"
#include "core/utils/managed_sleep_rules.h"
#include "core/widgets/message_bar.h"
#include "data/utils/iso8601.h"
#include "data/utils/planner_date_utils.h"

namespace tarvo {

// The match is exact: a locale text other than "ko" selects English.
bool isKoreanIn(ProviderContainer& container) { return container.read(localeProvider) == QLatin1String("ko"); }

void postPageMessage(ProviderContainer& container, const QString& korean, const QString& english, int durationMs) {
  if (const auto bar = container.read(messageBarProvider))
    bar->show({.text = isKoreanIn(container) ? korean : english, .durationMs = durationMs});
}

QString managedSleepTitle(ProviderContainer& container) {
  return isKoreanIn(container) ? QStringLiteral("수면") : QStringLiteral("Sleep");
}

// A missing auth client counts as nobody signed in.
std::optional<QString> signedInUid(ProviderContainer& container) {
  const std::shared_ptr<AuthClient> auth = container.read(firebaseAuthProvider);
  const std::optional<AuthUser> user = auth ? auth->currentUser() : std::nullopt;
  if (!user) return std::nullopt;
  return user->uid;
}

// Slot 37 is 37 × 900 = 33300 seconds, so 09:15. Slots run from 0 to 95; QTime wraps at midnight,
// so 96 would give 00:00 of the same day.
QDateTime slotDateTime(const QDate& day, int slot) {
  return localDateTime(day, QTime(0, 0).addSecs(qint64(slot) * 900));
}

QList<QDate> sleepSyncDates(const QString& category, std::initializer_list<QDate> dates) {
  QList<QDate> out;
  if (!isRealScheduleBlock(category)) return out;
  // A block moved within one day passes the same date twice, and its night is then derived once.
  for (const QDate& d : dates)
    if (d.isValid() && !out.contains(d)) out.append(d);
  return out;
}

std::optional<BlockDialogWrite> blockDialogWrite(const BlockEditorModel& e, BlockEditorModel::Result result,
                                                 const std::optional<PlannerTimeBlock>& edited) {
  if (result == BlockEditorModel::Result::cancel) return std::nullopt;
  const QDateTime start = e.startAt();
  const QDateTime end = e.endAt();
  const QString category = e.category();
  if (!e.editing()) {
    const QString title = e.trimmedTitle();
    if (result != BlockEditorModel::Result::save || title.isEmpty()) return std::nullopt;
    // The closure captures values, not the editor, because it may run after the dialog and its
    // model are gone.
    return BlockDialogWrite{[title, category, start, end](std::shared_ptr<PlannerRepositoryInterface> repo) {
                              return repo->createTimeBlock(title, category, start, end, 1);
                            },
                            sleepSyncDates(category, {e.date()}), QStringLiteral("createBlock")};
  }
  // An edit needs the block as it was, for its id, priority, old title and old day.
  if (!edited) return std::nullopt;
  const PlannerTimeBlock block = *edited;
  const QDate oldDay = PlannerDateUtils::toLocalCalendarDate(block.startAt);
  if (result == BlockEditorModel::Result::remove) {
    return BlockDialogWrite{
        [id = block.id](std::shared_ptr<PlannerRepositoryInterface> repo) { return repo->deleteTimeBlock(id); },
        sleepSyncDates(block.category, {oldDay}), QStringLiteral("deleteBlock")};
  }
  // A field holding just spaces trims to empty, so the old title stays.
  const QString title = e.trimmedTitle().isEmpty() ? block.title : e.trimmedTitle();
  // Both days are listed because moving a block can change the first block of the day it leaves as
  // well as of the day it reaches.
  return BlockDialogWrite{[id = block.id, title, category, start, end,
                           priority = block.priority](std::shared_ptr<PlannerRepositoryInterface> repo) {
                            return repo->updateTimeBlock(id, title, category, start, end, priority);
                          },
                          sleepSyncDates(category, {e.date(), oldDay}), QStringLiteral("updateBlock")};
}

// The task is moved into this coroutine, which owns it until it ends. The bool is dropped, but an
// exception still reaches whoever awaits.
QCoro::Task<> discardOutcome(QCoro::Task<bool> write) { co_await std::move(write); }

}  // namespace tarvo
