// The day page's block writes (dialogs, drops, resizes) and the night's managed sleep (the sleep-hours
// dialog, the bedtime and wake time pickers, deleting a night): every write runs on the page's write queue,
// one after another.

#include "core/services/managed_sleep_writer.h"
#include "core/services/page_block_writes.h"
#include "core/utils/managed_sleep_night.h"
#include "core/utils/managed_sleep_rules.h"
#include "core/widgets/message_bar.h"
#include "data/utils/iso8601.h"
#include "data/utils/planner_date_utils.h"
#include "features/daily/application/daily_sleep_rules.h"
#include "features/daily/presentation/daily_page_state.h"
#include "features/demo/application/demo_read_only_guard.h"
#include "platform/log.h"
#include "platform/run_detached.h"
#include "platform/runtime/error_hook.h"

#include <QQmlEngine>

#include <algorithm>

namespace tarvo {

namespace {

const QString kSaveFailedKo = QStringLiteral("저장에 실패했습니다. 다시 시도해주세요.");
const QString kSaveFailedEn = QStringLiteral("Save failed. Please try again.");

// "05:00" for slot 20, "00:00" for slot 96: hours past 24 start again at 0.
QString daySlotLabel(int slot) {
  // Each slot is a quarter of an hour, so slot 37 gives hour 37 / 4 = 9 and minute (37 % 4) × 15 =
  // 15: "09:15". Both parts are padded to two digits.
  return QStringLiteral("%1:%2")
      .arg((slot / 4) % 24, 2, 10, QLatin1Char('0'))
      .arg((slot % 4) * 15, 2, 10, QLatin1Char('0'));
}

// Picks the blocks whose start falls on the local day, either the managed sleep or the ordinary
// schedule blocks, earliest first, so callers may use first() as the day's first block. A block
// that began the evening before is left out even if it runs into this day.
QList<PlannerTimeBlock> startingOn(const QList<PlannerTimeBlock>& blocks, const QDate& day, bool managed) {
  QList<PlannerTimeBlock> out;
  for (const PlannerTimeBlock& b : blocks) {
    if (PlannerDateUtils::toLocalCalendarDate(b.startAt) != day) continue;
    if (managed ? isManagedSleepCategory(b.category) : isRealScheduleBlock(b.category)) out.append(b);
  }
  // Instants are compared, and blocks with the same start keep the order they had in the list.
  std::stable_sort(out.begin(), out.end(),
                   [](const PlannerTimeBlock& a, const PlannerTimeBlock& b) { return a.startAt < b.startAt; });
  return out;
}

QString clockText(const QDateTime& at) { return at.toLocalTime().time().toString(QStringLiteral("HH:mm")); }

}  // namespace

// ---- the night's managed sleep

QCoro::Task<> DailyPageState::updateSleepBlocks(std::shared_ptr<ProviderContainer> c,
                                                std::shared_ptr<PlannerRepositoryInterface> repo, QString bedtime,
                                                QDate date, QString wake, std::optional<double> hours) {
  logLine(QStringLiteral("[DEBUG_SLEEP] _updateSleepBlocks called with bedtimeStr: ") + bedtime +
          QStringLiteral(", waketimeStr: ") + wake);
  // Both times are parsed before the first store write, also when the hours are given and the
  // parts go unused, so a bad text ends the task with the night unchanged.
  const auto [bh, bm] = parseSleepClock(bedtime);  // throws on a bad time text
  const auto [wh, wm] = parseSleepClock(wake);
  co_await rewriteManagedSleepNight(repo, date, bedtime, wake, managedSleepTitle(*c), hours);
  // Hours given (the dialog, a re-derivation) are stored as given; a picked time stores the night's length.
  double stored = 0;
  if (hours) {
    stored = *hours;
  } else {
    // A bedtime from 12:00 on belongs to the evening before the date, one from 00:00 to 11:59 to
    // the date itself. Bedtime 23:30 with wake 07:00 gives 450 minutes, stored as 7.5; bedtime
    // 01:15 gives 345 minutes, stored as 5.75.
    const QDateTime from = localDateTime(bh > 11 ? date.addDays(-1) : date, QTime(bh, bm));
    const QDateTime to = localDateTime(date, QTime(wh, wm));
    // The inner division is on whole numbers and drops odd seconds; the outer one keeps the
    // fraction of an hour. The clamp catches pairs that make no night: bedtime 09:00 with wake
    // 07:00 is -2 hours and becomes 0, bedtime 12:00 with wake 13:00 is 25 and becomes 24.
    stored = std::clamp(double(from.secsTo(to) / 60) / 60, 0.0, 24.0);
  }
  co_await repo->setSleepHoursForDay(date, stored);
  co_await saveSleepTimes(repo, SleepTimes{mondayOf(date), date.dayOfWeek(), wake, bedtime});
}

QCoro::Task<> DailyPageState::autoSyncSleepFromFirstBlock(std::shared_ptr<ProviderContainer> c,
                                                          std::shared_ptr<PlannerRepositoryInterface> repo, QDate date) {
  const SleepHours hours = co_await repo->getSleepHoursForRange(date, date.addDays(2));
  const std::optional<double> h = storedSleepHours(hours, date);
  // A day with no stored hours, or with 0 as deleteManagedSleepForDay leaves it, has no night to
  // derive, so later block edits do not bring a deleted night back.
  if (!h || *h <= 0) co_return;
  const SleepTimes times = co_await deriveSleepTimes(repo, date, *h);
  logLine(QStringLiteral("[DEBUG_SLEEP] Daily: _autoSyncSleepFromFirstBlock: date=") + weekKey(date) +
          QStringLiteral(", hours=") + QString::number(*h) + QStringLiteral(", waketimeStr=") + times.wake +
          QStringLiteral(", bedtimeStr=") + times.bedtime);
  // The stored hours are passed on, so updateSleepBlocks writes the same figure back instead of
  // working out a new one from the derived times.
  co_await updateSleepBlocks(c, repo, times.bedtime, date, times.wake, *h);
}

// ---- the write wrapper

QCoro::Task<bool> DailyPageState::runWriteAction(WriteAction action, QList<QDate> syncSleepForDates) {
  // The page can be destroyed while the write waits or runs. The pointer then reads null, and the
  // container, store and queue are held by shared pointers, so the write still finishes without
  // the page.
  QPointer<DailyPageState> page(this);
  std::shared_ptr<ProviderContainer> c = containerPointer();
  // The store the gesture was made on, also when another user signs in while the write waits its turn.
  std::shared_ptr<PlannerRepositoryInterface> repo = repository();
  std::shared_ptr<WriteQueue> queue = writes_;
  auto written = std::make_shared<bool>(false);
  // This lambda is itself the coroutine, so its captures live in the closure and not in the
  // coroutine frame: the closure must exist until the task ends. The result goes through the
  // shared flag because the queued task returns nothing.
  co_await queue->run([page, c, repo, action, syncSleepForDates, written]() -> QCoro::Task<> {
    // The demo and sign-in checks are made when the write's turn comes, not when the gesture was
    // made. A refused write returns here or below with the flag still false and without reloading
    // the sleep figures.
    if (co_await showDemoReadOnlyDialog(*c)) co_return;
    if (!signedInUid(*c)) {
      if (page)
        postPageMessage(*c, QStringLiteral("로그인이 만료되어 저장할 수 없습니다. 다시 로그인해주세요."),
                        QStringLiteral("Login expired. Cannot save. Please log in again."),
                        MessageBarState::kDefaultDurationMs);
      co_return;
    }
    std::exception_ptr failure;
    try {
      co_await action(repo);
      *written = true;
      // The flag is already true at this point, so a failure while deriving a night shows the save
      // message, yet the caller is told that the action itself ran to its end.
      for (const QDate& day : syncSleepForDates) co_await autoSyncSleepFromFirstBlock(c, repo, day);
    } catch (...) {
      // Keeping the exception here stops it from leaving the queued task; it is only logged and
      // shown below.
      failure = std::current_exception();
    }
    if (failure) {
      logLine(QStringLiteral("Write action failed: ") + runtime::describeError(failure));
      if (page) postPageMessage(*c, kSaveFailedKo, kSaveFailedEn, kFailureMessageMs);
    }
    // Reloaded after a failure too, since the action may have been stored before a later step
    // threw.
    if (page) page->loadSleepForDay();
  });
  co_return *written;
}

// A sleep write outside the wrapper (dialog Save, pickers): no demo guard and no signed-in check, on the
// same queue; a failure shows the save-failed message and still reaches the uncaught-error hook.
QCoro::Task<> DailyPageState::runSleepWrite(QString bedtime, QDate date, QString wake, std::optional<double> hours) {
  QPointer<DailyPageState> page(this);
  std::shared_ptr<ProviderContainer> c = containerPointer();
  std::shared_ptr<PlannerRepositoryInterface> repo = repository();
  std::shared_ptr<WriteQueue> queue = writes_;
  std::exception_ptr failure;
  try {
    // Unlike the lambda in runWriteAction this one is no coroutine: updateSleepBlocks takes its
    // arguments by value, so its own frame holds the copies it needs.
    co_await queue->run(
        [c, repo, bedtime, date, wake, hours]() { return updateSleepBlocks(c, repo, bedtime, date, wake, hours); });
  } catch (...) {
    failure = std::current_exception();
  }
  if (page) {
    if (failure) postPageMessage(*c, kSaveFailedKo, kSaveFailedEn, kFailureMessageMs);
    page->loadSleepForDay();
  }
  // Rethrown last, after the message and the reload, because nothing below a throw would run.
  if (failure) std::rethrow_exception(failure);
}

// ---- dialogs

BlockEditorLabels DailyPageState::editorLabels() { return {&weekKey, &daySlotLabel}; }

void DailyPageState::showEditor(std::unique_ptr<BlockEditorModel> editor) {
  // The previous model goes once its dialog has long gone.
  if (editor_) editor_.release()->deleteLater();
  editor_ = std::move(editor);
  // The unique_ptr owns the model; without this the QML engine could take ownership of an object
  // without a parent and collect it.
  QQmlEngine::setObjectOwnership(editor_.get(), QQmlEngine::CppOwnership);
  connect(editor_.get(), &BlockEditorModel::finished, this, &DailyPageState::onEditorFinished);
  // Set before the change signal, so whoever reacts to the new editor already finds the page
  // marked as having a dialog open.
  setDialogOpen(true);
  emit editorChanged();
}

void DailyPageState::openCell(int slot) {
  if (dialogOpen_ || !selectedDate_.isValid()) return;
  // With no edited block, onEditorFinished hands blockDialogWrite an empty original; a block left
  // from an earlier edit must not reach a create.
  editedBlock_.reset();
  // The end slot is exclusive, so the last possible start is one before it: with 20 to 92 visible,
  // slot 95 becomes 91 and slot 3 becomes 20. The clamp needs the end to be greater than the
  // start.
  const int start = std::clamp(slot, visibleStartSlot_, visibleEndSlot_ - 1);
  // A row of the day grid is a tap: the new block starts one slot long, among the plain duration choices.
  std::unique_ptr<BlockEditorModel> editor =
      BlockEditorModel::forCreate(QStringLiteral("New Time Block"), selectedDate_, start, 1, editorLabels());
  editor->offerStarts(visibleStartSlot_, visibleEndSlot_, &daySlotLabel);
  editor->putDurationLast();
  showEditor(std::move(editor));
}

void DailyPageState::openBlock(const QString& segmentKey) {
  if (dialogOpen_) return;
  const TimeGridBlock* segment = grid_.blockOfKey(segmentKey);
  if (!segment) return;
  // Copied, because the segment belongs to the grid and the pointer must not be relied on once the
  // grid is laid out again.
  const PlannerTimeBlock block = segment->block;
  // Managed sleep is edited as hours per night, not as a block. The dialog opens for the shown
  // day, whatever day the tapped block starts on.
  if (isManagedSleepCategory(block.category)) {
    openSleepEditDialog();
    return;
  }
  editedBlock_ = block;
  // Any day can be picked in the month calendar.
  std::unique_ptr<BlockEditorModel> editor = BlockEditorModel::forEdit(
      QStringLiteral("Edit Time Block"), block, {}, visibleStartSlot_, visibleEndSlot_, editorLabels());
  editor->pickDatesFromCalendar();
  editor->putDurationLast();
  editor->setConfirmText(QStringLiteral("Update"));
  showEditor(std::move(editor));
}

void DailyPageState::onEditorFinished(BlockEditorModel::Result result) {
  // Cleared first, so that every result, also one that leads to no write, lets the page open
  // dialogs again.
  setDialogOpen(false);
  if (!editor_) return;
  if (std::optional<BlockDialogWrite> write = blockDialogWrite(*editor_, result, editedBlock_))
    runDetached(discardOutcome(runWriteAction(write->action, write->sleepDates)),
                QStringLiteral("DailyPage.") + write->operation);
}

// ---- the sleep-hours dialog, the pickers and deleting a night

void DailyPageState::openSleepEditDialog() {
  if (dialogOpen_ || !selectedDate_.isValid()) return;
  // Seven hours are offered when no figure is loaded for the day. A stored 0 is a value and is
  // offered as 0.
  const double hours = sleepHoursToday_.value_or(7);
  if (sleepEditor_) sleepEditor_.release()->deleteLater();
  sleepEditor_ = std::make_unique<SleepHoursEditorModel>(selectedDate_, weekKey(selectedDate_), hours, isKorean());
  sleepEditor_->setDialogTitle(isKorean() ? QStringLiteral("수면 시간 설정") : QStringLiteral("Sleep Hours"));
  QQmlEngine::setObjectOwnership(sleepEditor_.get(), QQmlEngine::CppOwnership);
  connect(sleepEditor_.get(), &SleepHoursEditorModel::finished, this, &DailyPageState::onSleepEditorFinished);
  setDialogOpen(true);
  emit sleepEditorChanged();
}

void DailyPageState::onSleepEditorFinished(SleepHoursEditorModel::Result result) {
  setDialogOpen(false);
  if (!sleepEditor_ || !isReady()) return;
  // The day is the one the dialog was opened for, which need not be the day shown now.
  const QDate day = sleepEditor_->day();
  if (result == SleepHoursEditorModel::Result::remove) {
    runDetached(discardOutcome(deleteManagedSleepForDay(day)), QStringLiteral("DailyPage._deleteManagedSleepForDay"));
    return;
  }
  if (result != SleepHoursEditorModel::Result::save) return;
  const double v = sleepEditor_->hours();
  logLine(QStringLiteral("[DEBUG_SLEEP] _openSleepEditDialog Save pressed. selected_sleep_hours=") +
          QString::number(v));
  const QList<PlannerTimeBlock> real = startingOn(blocks_, day, false);
  const QList<PlannerTimeBlock> managed = startingOn(blocks_, day, true);
  logLine(QStringLiteral("[DEBUG_SLEEP] todayRealBlocks count=") + QString::number(real.size()) +
          QStringLiteral(", firstRealBlock=") +
          (real.isEmpty()
               ? QStringLiteral("null")
               : real.first().title + QLatin1Char('@') + real.first().startAt.toLocalTime().toString(Qt::ISODate)));
  logLine(QStringLiteral("[DEBUG_SLEEP] todayManagedBlocks count=") + QString::number(managed.size()));
  std::optional<QString> storedWake;
  // The template delivered for the day's own week is preferred; the page's present one stands in
  // when that week has none.
  const Json& tpl = templatesByWeek_.contains(mondayOf(day)) ? templatesByWeek_[mondayOf(day)] : template_;
  if (tpl.is_object()) {
    const auto it = tpl.find(toStd(waketimeKey(day.dayOfWeek())));
    if (it != tpl.end() && it->is_string()) storedWake = toQ(it->get<std::string>());
  }
  QString wake = resolveVoreSyncWakeTime(storedWake, real);
  // With no ordinary block on the day, the end of its first managed block sets the wake time, if
  // its hour is 1 to 12. An end at 07:30 gives "07:30"; one at 00:15 or 13:00 leaves the time
  // resolved above.
  if (real.isEmpty() && !managed.isEmpty()) {
    const int hour = managed.first().endAt.toLocalTime().time().hour();
    if (hour >= 1 && hour <= 12) wake = clockText(managed.first().endAt);
  }
  const QString bedtime = bedtimeFromWakeAndSleepHours(wake, v);
  logLine(QStringLiteral("[DEBUG_SLEEP] Calculated bedtimeStr: ") + bedtime +
          QStringLiteral(" from selected_sleep_hours=") + QString::number(v) + QStringLiteral(" and waketimeStr=") +
          wake);
  // The chosen hours go along, so they are stored as picked and not recomputed from the two clock
  // times.
  runDetached(runSleepWrite(bedtime, day, wake, v), QStringLiteral("DailyPage._updateSleepBlocks"));
}

void DailyPageState::pickSleepTime(bool bedtimeButton, int hour, int minute) {
  if (!isReady() || !selectedDate_.isValid() || !QTime(hour, minute).isValid()) return;
  const QString picked = QTime(hour, minute).toString(QStringLiteral("HH:mm"));
  // Only one time is picked; the other is taken from what the page currently answers for it, so
  // that the night is always written with both.
  const QString bed = bedtimeButton ? picked : bedtime();
  const QString wake = bedtimeButton ? wakeTime() : picked;
  // Without hours, updateSleepBlocks stores the length between the two times.
  runDetached(runSleepWrite(bed, selectedDate_, wake, std::nullopt), QStringLiteral("DailyPage._updateSleepBlocks"));
}

QCoro::Task<bool> DailyPageState::deleteManagedSleepForDay(QDate day) {
  // The blocks go first, then the hours become 0. No dates are passed for derivation, as the night
  // has just been removed.
  WriteAction clear = [day](std::shared_ptr<PlannerRepositoryInterface> repo) -> QCoro::Task<> {
    co_await clearManagedSleepNight(repo, day);
    co_await repo->setSleepHoursForDay(day, 0);
  };
  co_return co_await runWriteAction(clear);
}

// ---- drag and drop

void DailyPageState::startDrag(const QString& segmentKey, bool copy) {
  const TimeGridBlock* b = grid_.blockOfKey(segmentKey);
  if (!b || b->kind != TimeGridBlockKind::draggable) return;
  draggingBlock_ = true;
  dragCopyMode_ = copy;
  emit dragChanged();
}

void DailyPageState::finishDrag(const QString& segmentKey, bool dropped, int /*column*/, int slot, bool copyAtDrop) {
  // A copy can be chosen as the drag begins or at the drop; either is enough.
  const bool copy = dragCopyMode_ || copyAtDrop;
  const bool wasDragging = draggingBlock_;
  // The drag state is reset before the checks below, so a drag that ends outside the grid also
  // hides the drop targets.
  draggingBlock_ = false;
  dragCopyMode_ = false;
  emit dragChanged();
  const TimeGridBlock* b = grid_.blockOfKey(segmentKey);
  if (!wasDragging || !dropped || !b) return;
  const PlannerTimeBlock block = b->block;
  const QDateTime start = slotDateTime(selectedDate_, slot);
  // The block keeps its length at 900 seconds a slot: six slots dropped on slot 40 run from 10:00
  // to 11:30.
  const QDateTime end = start.addSecs(qint64(block.durationSlots()) * 900);
  WriteAction place = [block, copy, start, end](std::shared_ptr<PlannerRepositoryInterface> repo) {
    return copy ? repo->createTimeBlock(block.title, block.category, start, end, block.priority)
                : repo->updateTimeBlock(block.id, block.title, block.category, start, end, block.priority);
  };
  // QCoro tasks start at once, so the write takes its place in the queue here, before it is handed
  // on.
  QCoro::Task<bool> write = runWriteAction(place, sleepSyncDates(block.category, {selectedDate_}));
  // A copy leaves the original where it is, so there is no block to hold at a new time.
  if (copy) {
    runDetached(discardOutcome(std::move(write)), QStringLiteral("DailyPage.copyBlock"));
    return;
  }
  runDetached(discardOutcome(edits_.hold(block.id, start, end, std::move(write))),
              QStringLiteral("DailyPage.moveBlock"));
}

// ---- resize

void DailyPageState::onResizeStart(const QString& segmentKey, bool topEdge, double pointerY) {
  const TimeGridBlock* b = grid_.blockOfKey(segmentKey);
  if (!b) return;
  const bool continues = b->topHandle <= 0;  // no top strip: the segment continues from the day before
  resize_ = beginTimeGridResize(b->block, topEdge, selectedDate_, continues, pointerY, visibleEndSlot_);
  // The block as it was when the resize began: onResizeEnd compares the preview with it and takes
  // the id, title, category and priority for the write from it.
  resizedBlock_ = b->block;
  emit resizeChanged();
  refreshGrid();
}

void DailyPageState::onResizeUpdate(double pointerY) {
  // The grid is laid out again only when the pointer movement changed the preview.
  if (updateTimeGridResize(resize_, pointerY, visibleStartSlot_, kGridOptions)) refreshGrid();
}

void DailyPageState::onResizeEnd(const QString& segmentKey) {
  const TimeGridBlock* b = grid_.blockOfKey(segmentKey);
  if (!resize_.active() || !b || b->block.id != resize_.blockId) return;
  // The result is copied out before the reset, and the reset comes before the signal, so listeners
  // read `resizing` as false.
  const TimeGridResize r = resize_;
  const PlannerTimeBlock block = resizedBlock_;
  resize_ = {};
  emit resizeChanged();
  // Back at the old start and length there is nothing to write; the redraw only removes the
  // preview.
  if (r.previewStart == localSlotOf(block.startAt) && r.previewDuration == block.durationSlots()) {
    refreshGrid();
    return;
  }
  // The preview counts slots from the day the block starts on, which is the day before the shown
  // one for a block continuing past midnight. Start 92 with length 40 is 23:00 on that day to
  // 09:00 on the next.
  const QDate day = PlannerDateUtils::toLocalCalendarDate(block.startAt);
  const QDateTime start = slotDateTime(day, r.previewStart);
  const QDateTime end = start.addSecs(qint64(r.previewDuration) * 900);
  WriteAction update = [block, start, end](std::shared_ptr<PlannerRepositoryInterface> repo) {
    return repo->updateTimeBlock(block.id, block.title, block.category, start, end, block.priority);
  };
  // Lays the grid out with the new times.
  runDetached(
      discardOutcome(edits_.hold(block.id, start, end, runWriteAction(update, sleepSyncDates(block.category, {day})))),
      QStringLiteral("DailyPage.resize"));
}

// Drops the preview without a write, so the block is drawn at its old times again.
void DailyPageState::cancelResize() {
  if (!resize_.active()) return;
  resize_ = {};
  emit resizeChanged();
  refreshGrid();
}

}  // namespace tarvo
