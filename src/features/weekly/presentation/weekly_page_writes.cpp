// The weekly page's block writes (dialogs, drops, resizes) and the managed sleep they re-derive.

#include "core/locale/locale_provider.h"
#include "core/services/managed_sleep_writer.h"
#include "core/services/page_block_writes.h"
#include "core/session/auth_providers.h"
#include "core/utils/managed_sleep_rules.h"
#include "core/widgets/message_bar.h"
#include "data/services/firebase_bootstrap_provider.h"
#include "data/utils/iso8601.h"
#include "data/utils/planner_date_utils.h"
#include "features/demo/application/demo_read_only_guard.h"
#include "features/weekly/presentation/weekly_page_state.h"
#include "platform/log.h"
#include "platform/run_detached.h"
#include "platform/runtime/error_hook.h"

#include <QQmlEngine>

namespace tarvo {

namespace {

// Turns what the user does on the weekly page (finished dialogs, dropped or resized blocks, sleep
// hours, settings) into repository writes. Block writes go through runWriteAction, which queues
// guardedWrite: it checks demo mode and the session, runs the action, then re-derives the managed
// sleep of the nights it was given. Saving sleep hours uses the same queue with its own steps,
// while settings are saved outside it. Dialog models belong to the page, and dialogOpen_ keeps a
// second dialog from opening over the first. The page may be destroyed while a write is pending,
// so the coroutines hold the container and queue by shared pointer and reach the page through a
// QPointer.
constexpr int kMessageMs = 6000;
const QString kSaveFailedKo = QStringLiteral("저장에 실패했습니다. 다시 시도해주세요.");
const QString kSaveFailedEn = QStringLiteral("Save failed. Please try again.");

// A missing session becomes the text "null", which guardedWrite compares against, so the fallback
// here and the check there must stay the same string.
QString currentUid(ProviderContainer& container) { return signedInUid(container).value_or(QStringLiteral("null")); }

void postMessage(ProviderContainer& container, const QString& korean, const QString& english) {
  postPageMessage(container, korean, english, kMessageMs);
}

// Everything one re-derivation needs, held without the page.
struct SleepSync {
  // Becomes null by itself when the page is destroyed, so test it again after a suspension before
  // using it.
  QPointer<WeeklyPageState> page;
  std::shared_ptr<ProviderContainer> container;
  SleepHours hours;  // the page's hours when the write was asked for, used once the page has gone
};

// Rebuilds one night from its hours: derives bed and wake times, stores them, then rewrites the
// night's managed sleep with the same times. A day with no entry, or with hours that are not above
// 0, is left untouched, so a night cleared to 0 is not recreated by a later block write.
QCoro::Task<> syncNight(SleepSync sync, QDate day) {
  // The live page's map wins over the snapshot, because hours may have changed while the write
  // waited in the queue.
  const SleepHours& hours = sync.page ? sync.page->sleepHoursByDay() : sync.hours;
  const auto it = hours.constFind(tarvo::weekKey(day));
  if (it == hours.constEnd() || !(*it > 0)) co_return;
  // Copied before the first co_await: hours and it may point into the page's map, which can change
  // or vanish while this coroutine is suspended.
  const double h = *it;
  ProviderContainer& c = *sync.container;
  std::shared_ptr<PlannerRepositoryInterface> repo = currentPlannerRepository(c);
  const SleepTimes times = co_await deriveSleepTimes(repo, day, h);
  logLine(QStringLiteral("[DEBUG_SLEEP] Weekly: _autoSyncSleepFromFirstBlock: date=") + weekKey(day) +
          QStringLiteral(", hours=") + QString::number(h) + QStringLiteral(", waketimeStr=") + times.wake +
          QStringLiteral(", bedtimeStr=") + times.bedtime);
  co_await saveSleepTimes(repo, times);
  co_await rewriteManagedSleepNight(repo, day, times.bedtime, times.wake, managedSleepTitle(c), h);
}

// The wrapper's steps; runs as one entry of the page's write queue.
QCoro::Task<bool> guardedWrite(SleepSync sync, WeeklyPageState::WriteAction action, QList<QDate> dates) {
  ProviderContainer& c = *sync.container;
  // Comes before anything else, so in demo mode the action never runs and the caller gets false.
  if (co_await showDemoReadOnlyDialog(c)) co_return false;
  bool written = false;
  std::exception_ptr failure;
  try {
    const QString uid = currentUid(c);
    FirebaseBootstrap* backend = c.read(firebaseBootstrapProvider);
    logLine(QStringLiteral("WeeklyPage write: uid=") + uid + QStringLiteral(", fbReady=") +
            (backend && backend->isInitialized() ? QStringLiteral("true") : QStringLiteral("false")));
    if (uid == QLatin1String("null")) {
      // The message is posted through the container, but only while the page still exists; a write
      // that outlives its page ends quietly.
      if (sync.page)
        postMessage(c, QStringLiteral("로그인 세션이 만료됐습니다. 새로고침 후 다시 로그인해주세요."),
                    QStringLiteral("Login session expired. Please refresh and log in again."));
      co_return false;
    }
    co_await action(currentPlannerRepository(c));
    // Set before the sleep sync: true means the action itself went through. If a later syncNight
    // throws, the failure is logged and shown, yet the result stays true.
    written = true;
    for (const QDate& day : dates) co_await syncNight(sync, day);
  } catch (...) {
    failure = std::current_exception();
  }
  if (failure) {
    QString uid;
    // Reading the session may be the very thing that failed above, so a second throw here must not
    // replace the failure being reported.
    try {
      uid = currentUid(c);
    } catch (...) {
      uid = QStringLiteral("null");
    }
    logLine(QStringLiteral("Weekly write failed (uid=") + uid + QStringLiteral("): ") +
            runtime::describeError(failure));
    if (sync.page) postMessage(c, kSaveFailedKo, kSaveFailedEn);
  }
  co_return written;
}

}  // namespace

// Queues the action and returns whether it was carried out. Everything needed later is copied into
// locals before the first suspension, and this is not touched afterwards, so the page may go away
// while the write waits.
QCoro::Task<bool> WeeklyPageState::runWriteAction(WriteAction action, QList<QDate> syncSleepForDates) {
  SleepSync sync{QPointer<WeeklyPageState>(this), containerPointer(), sleepHoursByDay_};
  std::shared_ptr<WriteQueue> queue = writes_;
  // The queued task returns no value, so the outcome travels through this shared flag. It starts
  // as false, which is also the answer if the queue run throws.
  auto written = std::make_shared<bool>(false);
  try {
    co_await queue->run([sync, action, syncSleepForDates, written]() -> QCoro::Task<> {
      *written = co_await guardedWrite(sync, action, syncSleepForDates);
    });
  } catch (...) {
    // guardedWrite reports its own failures; nothing else of the queue throws.
    logLine(QStringLiteral("Weekly write failed (uid=null): ") + runtime::describeError(std::current_exception()));
  }
  co_return *written;
}

// Re-derives a night without a block write. There is no catch here, so a repository failure
// reaches the caller.
QCoro::Task<> WeeklyPageState::autoSyncSleepFromFirstBlock(QDate day) {
  co_await syncNight(SleepSync{QPointer<WeeklyPageState>(this), containerPointer(), sleepHoursByDay_}, day);
}

// ---- dialogs

bool WeeklyPageState::isKoreanLocale() const { return isReady() && isKoreanIn(container()); }

void WeeklyPageState::showMessage(const QString& korean, const QString& english) {
  if (isReady()) postMessage(container(), korean, english);
}

BlockEditorLabels WeeklyPageState::editorLabels() const { return {&weeklyDayLabel, &slotLabel}; }

// Searches the blocks as edits_ presents them rather than blocks_ itself, so an edit dialog opens
// with the times the user currently sees. Returns a copy, or nothing for an unknown id.
std::optional<PlannerTimeBlock> WeeklyPageState::blockById(const QString& id) const {
  for (const PlannerTimeBlock& b : edits_.shown(blocks_))
    if (b.id == id) return b;
  return std::nullopt;
}

void WeeklyPageState::showEditor(std::unique_ptr<BlockEditorModel> editor) {
  // The previous model goes once its dialog has long gone.
  if (editor_) editor_.release()->deleteLater();
  editor_ = std::move(editor);
  // Ownership stays with the unique_ptr; without this the QML engine could also claim the
  // parentless object and collect it.
  QQmlEngine::setObjectOwnership(editor_.get(), QQmlEngine::CppOwnership);
  connect(editor_.get(), &BlockEditorModel::finished, this, &WeeklyPageState::onEditorFinished);
  setDialogOpen(true);
  emit editorChanged();
}

void WeeklyPageState::openCreateDialog(const QDate& day, int slot, int length) {
  if (dialogOpen_ || !day.isValid()) return;
  // Cleared so that onEditorFinished does not hand the block of an earlier edit to
  // blockDialogWrite as the original of a new one.
  editedBlock_.reset();
  showEditor(BlockEditorModel::forCreate(QStringLiteral("Add block (Weekly)"), day, slot, length, editorLabels()));
}

void WeeklyPageState::openEditDialog(const QString& blockId) {
  if (dialogOpen_) return;
  const std::optional<PlannerTimeBlock> block = blockById(blockId);
  if (!block) return;
  editedBlock_ = block;
  showEditor(BlockEditorModel::forEdit(QStringLiteral("Edit / Move Block"), *block, shownDays(), visibleStartHour_ * 4,
                                       visibleEndHour_ * 4, editorLabels()));
}

// The model stays in editor_ after the dialog closes, because its values are read here; the next
// showEditor replaces it. No write starts when blockDialogWrite returns nothing.
void WeeklyPageState::onEditorFinished(BlockEditorModel::Result result) {
  setDialogOpen(false);
  if (!editor_) return;
  if (std::optional<BlockDialogWrite> write = blockDialogWrite(*editor_, result, editedBlock_))
    runDetached(discardOutcome(runWriteAction(write->action, write->sleepDates)),
                QStringLiteral("WeeklyPage.") + write->operation);
}

// ---- drops and resizes

QCoro::Task<bool> WeeklyPageState::placeBlockAtSlot(PlannerTimeBlock block, bool copy, QDate day, int slot) {
  const QDateTime start = slotDateTime(day, slot);
  // A slot is 900 seconds, a quarter of an hour: 6 slots add 5400 seconds, or 90 minutes. The
  // length is kept, so a block dropped late in the day can end on the next one.
  const QDateTime end = start.addSecs(qint64(block.durationSlots()) * 900);
  const QDate oldDay = PlannerDateUtils::toLocalCalendarDate(block.startAt);
  WriteAction action = [block, copy, start, end](std::shared_ptr<PlannerRepositoryInterface> repo) {
    return copy ? repo->createTimeBlock(block.title, block.category, start, end, block.priority)
                : repo->updateTimeBlock(block.id, block.title, block.category, start, end, block.priority);
  };
  // A copy leaves the source block where it was, so just the target day's sleep is synced, and
  // there is no id yet under which edits_ could hold the new times.
  if (copy) co_return co_await runWriteAction(action, sleepSyncDates(block.category, {day}));
  // A move affects two nights: the day the block lands on and the day it leaves, whose first block
  // may now be a different one.
  co_return co_await edits_.hold(block.id, start, end,
                                 runWriteAction(action, sleepSyncDates(block.category, {day, oldDay})));
}

// The start slot is counted from the block's own local start day, so a resize never changes which
// day the block is filed under, and one date is enough for the sleep sync.
void WeeklyPageState::writeResize(const PlannerTimeBlock& block, int startSlot, int durationSlots) {
  const QDate day = PlannerDateUtils::toLocalCalendarDate(block.startAt);
  const QDateTime start = slotDateTime(day, startSlot);
  const QDateTime end = start.addSecs(qint64(durationSlots) * 900);
  WriteAction action = [block, start, end](std::shared_ptr<PlannerRepositoryInterface> repo) {
    return repo->updateTimeBlock(block.id, block.title, block.category, start, end, block.priority);
  };
  runDetached(
      discardOutcome(edits_.hold(block.id, start, end, runWriteAction(action, sleepSyncDates(block.category, {day})))),
      QStringLiteral("WeeklyPage.resize"));
}

int WeeklyPageState::localStartSlot(const PlannerTimeBlock& block) { return localSlotOf(block.startAt); }

}  // namespace tarvo

namespace tarvo {

// ---- sleep

void WeeklyPageState::setSleepHours(const QString& key, double hours) {
  sleepHoursByDay_.insert(key, hours);
  refreshGrid();
  refreshDays();
  emit sleepHoursChanged();
}

void WeeklyPageState::openSleepCell(int column) {
  const QList<QDate> days = shownDays();
  if (column >= 0 && column < days.size()) openSleepEditDialog(days[column]);
}

void WeeklyPageState::openSleepEditDialog(const QDate& day) {
  if (dialogOpen_ || !day.isValid()) return;
  // A night without an entry starts at 7 hours, but an existing entry of 0, as a deletion leaves,
  // is passed on as 0.
  const double hours = sleepHoursByDay_.value(tarvo::weekKey(day), 7);
  if (sleepEditor_) sleepEditor_.release()->deleteLater();
  sleepEditor_ = std::make_unique<SleepHoursEditorModel>(day, weeklyDayLabel(day), hours, isKoreanLocale());
  QQmlEngine::setObjectOwnership(sleepEditor_.get(), QQmlEngine::CppOwnership);
  connect(sleepEditor_.get(), &SleepHoursEditorModel::finished, this, &WeeklyPageState::onSleepEditorFinished);
  setDialogOpen(true);
  emit sleepEditorChanged();
}

void WeeklyPageState::onSleepEditorFinished(SleepHoursEditorModel::Result result) {
  setDialogOpen(false);
  if (!sleepEditor_) return;
  const QDate day = sleepEditor_->day();
  if (result == SleepHoursEditorModel::Result::save) {
    runDetached(saveSleepHoursForDay(day, sleepEditor_->hours()), QStringLiteral("WeeklyPage._saveSleepHoursForDay"));
  } else if (result == SleepHoursEditorModel::Result::remove) {
    runDetached(discardOutcome(deleteManagedSleepForDay(day)), QStringLiteral("WeeklyPage._deleteManagedSleepForDay"));
  }
}

QCoro::Task<> WeeklyPageState::saveSleepHoursForDay(QDate day, double hours) {
  // The new hours appear at once, before the queued write has run; a failure reloads the stored
  // ones below.
  setSleepHours(tarvo::weekKey(day), hours);
  QPointer<WeeklyPageState> self(this);
  std::shared_ptr<ProviderContainer> c = containerPointer();
  std::shared_ptr<WriteQueue> queue = writes_;
  std::exception_ptr failure;
  try {
    co_await queue->run([c, day, hours]() -> QCoro::Task<> {
      std::shared_ptr<PlannerRepositoryInterface> repo = currentPlannerRepository(*c);
      co_await repo->setSleepHoursForDay(day, hours);
      const SleepTimes times = co_await deriveSleepTimes(repo, day, hours);
      co_await saveSleepTimes(repo, times);
      co_await rewriteManagedSleepNight(repo, day, times.bedtime, times.wake, managedSleepTitle(*c), hours);
    });
  } catch (...) {
    failure = std::current_exception();
  }
  if (!failure) co_return;
  if (self) {
    postMessage(*c, kSaveFailedKo, kSaveFailedEn);
    self->loadSleepHours();  // the cell shows what is stored
  }
  // Rethrown after the page has been put right, so the detached runner still receives the error.
  std::rethrow_exception(failure);
}

QCoro::Task<bool> WeeklyPageState::deleteManagedSleepForDay(QDate day) {
  QPointer<WeeklyPageState> self(this);
  WriteAction clear = [day](std::shared_ptr<PlannerRepositoryInterface> repo) -> QCoro::Task<> {
    co_await clearManagedSleepNight(repo, day);
    co_await repo->setSleepHoursForDay(day, 0);
  };
  // No dates are passed, so guardedWrite does not re-derive the night that was just cleared.
  const bool written = co_await runWriteAction(clear);
  // Unlike saving, the cell changes after the write succeeded; a refused or failed deletion leaves
  // the old hours showing.
  if (self && written) self->setSleepHours(tarvo::weekKey(day), 0);
  co_return written;
}

}  // namespace tarvo

namespace tarvo {

// ---- settings

void WeeklyPageState::openWeeklySettingsDialog() {
  if (dialogOpen_ || !isReady()) return;
  if (settingsEditor_) settingsEditor_.release()->deleteLater();
  settingsEditor_ =
      std::make_unique<WeeklySettingsModel>(weekOneStart_, visibleStartHour_, visibleEndHour_, categoryLabels_);
  QQmlEngine::setObjectOwnership(settingsEditor_.get(), QQmlEngine::CppOwnership);
  connect(settingsEditor_.get(), &WeeklySettingsModel::finished, this, &WeeklyPageState::onSettingsFinished);
  setDialogOpen(true);
  emit settingsEditorChanged();
}

void WeeklyPageState::onSettingsFinished(WeeklySettingsModel::Result result) {
  setDialogOpen(false);
  if (!settingsEditor_ || result != WeeklySettingsModel::Result::save) return;
  const WeeklySettingsModel& s = *settingsEditor_;
  const Json settings = s.settingsMap();
  runSafely(QStringLiteral("WeeklyPage._openWeeklySettingsDialog"), [&] {
    // One redraw: week 1 of the chosen rhythm, the new hours and labels; the mode stays.
    weekOneStart_ = s.weekOneStart();
    visibleStartHour_ = s.startHour();
    visibleEndHour_ = s.endHour();
    // Rebuilt from empty so that a label the user blanked disappears instead of keeping its old
    // text.
    categoryLabels_.clear();
    const QMap<QString, QString> labels = s.trimmedLabels();
    for (auto it = labels.begin(); it != labels.end(); ++it)
      if (!it.value().isEmpty()) categoryLabels_.insert(it.key(), it.value());
    const WeekPosition before = position_;
    setPosition({weekOneStart_, 1});
    // These two checks cover a position that did not fully change. Going from week 3 to week 1 of
    // the same cycle resubscribes but does not reload sleep here; saving while already on week 1
    // of that cycle does both.
    if (before.cycleStart == position_.cycleStart) subscribeToCycle();
    if (before == position_) loadSleepHours();
    refreshGrid();
    emit settingsChanged();
    emit weekChanged();
  });
  std::shared_ptr<PlannerRepositoryInterface> repo = repository();
  // The lambda captures nothing and takes its arguments by value, so the coroutine owns them after
  // this method has returned.
  auto save = [](std::shared_ptr<PlannerRepositoryInterface> repo, Json settings) -> QCoro::Task<> {
    co_await repo->saveUserSettings(settings);
  };
  runDetached(save(repo, settings), QStringLiteral("WeeklyPage._saveAllPrefs"));
}

}  // namespace tarvo
