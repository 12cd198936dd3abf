#pragma once

// The weekly planner's state: the shown cycle, week and mode, the week's template and blocks, the
// display settings, the sections with their debounced saves and the habit rows. WeeklyPage.qml binds to
// it and forwards every gesture to it.
//
//   WeeklyPageState {
//       routeParams: page.routeParams       // week, weekStart, mode, from (as the router hands them)
//       availableWidth: page.width          // narrow layout below 740 px
//   }
//   Repeater { model: pageState.section("day_1_todo") ... onSave: (t) => pageState.saveItemText(weekKey, "day_1_todo",
//   index, t) }

#include "core/pages/page_state.h"
#include "core/pages/pending_writes.h"
#include "core/services/page_block_writes.h"
#include "core/services/section_saver.h"
#include "core/services/write_queue.h"
#include "core/widgets/block_editor_model.h"
#include "core/widgets/sleep_hours_editor_model.h"
#include "core/widgets/time_grid_model.h"
#include "core/widgets/time_grid_pending_edits.h"
#include "features/weekly/domain/weekly_calendar.h"
#include "features/weekly/presentation/weekly_rows.h"
#include "features/weekly/presentation/weekly_settings_model.h"

#include <QtQml/qqmlregistration.h>
#include <QDate>
#include <QStringList>
#include <QTimer>
#include <QVariantMap>

#include <array>
#include <map>
#include <memory>
#include <optional>

namespace tarvo {

class WeeklyPageState : public PageState {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(QVariantMap routeParams READ routeParams WRITE setRouteParams NOTIFY routeParamsChanged)
  Q_PROPERTY(double availableWidth READ availableWidth WRITE setAvailableWidth NOTIFY layoutChanged)
  Q_PROPERTY(bool narrow READ narrow NOTIFY layoutChanged)
  Q_PROPERTY(bool showBack READ showBack NOTIFY routeParamsChanged)
  Q_PROPERTY(int week READ week NOTIFY weekChanged)
  Q_PROPERTY(QString weekChip READ weekChip NOTIFY weekChanged)
  Q_PROPERTY(QString weekKey READ weekKey NOTIFY weekChanged)
  Q_PROPERTY(QString cycleStartKey READ cycleStartKey NOTIFY weekChanged)
  Q_PROPERTY(QString weekOneStartKey READ weekOneStartKey NOTIFY weekChanged)
  Q_PROPERTY(QString mode READ mode NOTIFY modeChanged)
  Q_PROPERTY(bool dialogOpen READ dialogOpen WRITE setDialogOpen NOTIFY dialogOpenChanged)
  Q_PROPERTY(bool loading READ loading NOTIFY loadingChanged)
  Q_PROPERTY(int visibleStartHour READ visibleStartHour NOTIFY settingsChanged)
  Q_PROPERTY(int visibleEndHour READ visibleEndHour NOTIFY settingsChanged)
  Q_PROPERTY(QString currentCycleId READ currentCycleId NOTIFY cycleChanged)
  Q_PROPERTY(int habitCount READ habitCount NOTIFY cycleChanged)
  // False while a block is being resized: the page does not scroll under the pointer then.
  Q_PROPERTY(bool scrollEnabled READ scrollEnabled NOTIFY resizeChanged)
  // The time grid: its segments, overlays and time line, laid out for gridWidth.
  Q_PROPERTY(tarvo::TimeGridModel* grid READ grid CONSTANT)
  Q_PROPERTY(double gridWidth READ gridWidth WRITE setGridWidth NOTIFY gridWidthChanged)
  Q_PROPERTY(bool korean READ korean WRITE setKorean NOTIFY koreanChanged)
  Q_PROPERTY(bool draggingBlock READ draggingBlock NOTIFY dragChanged)
  Q_PROPERTY(bool dragCopyMode READ dragCopyMode NOTIFY dragChanged)
  Q_PROPERTY(QString resizingBlockId READ resizingBlockId NOTIFY resizeChanged)
  Q_PROPERTY(tarvo::WeeklyDayListModel* days READ days CONSTANT)
  Q_PROPERTY(tarvo::ObjectiveBoxListModel* objectiveBoxes READ objectiveBoxes CONSTANT)
  // The open block dialog's fields (the last one until the next opens); see BlockEditorDialog.qml.
  Q_PROPERTY(tarvo::BlockEditorModel* editor READ editor NOTIFY editorChanged)
  // The open sleep-hours dialog's model (the last one until the next opens); see SleepHoursDialog.qml.
  Q_PROPERTY(tarvo::SleepHoursEditorModel* sleepEditor READ sleepEditor NOTIFY sleepEditorChanged)
  // The open "Weekly Settings" dialog's working copies (the last ones until the next open).
  Q_PROPERTY(tarvo::WeeklySettingsModel* settingsEditor READ settingsEditor NOTIFY settingsEditorChanged)

 public:
  explicit WeeklyPageState(QObject* parent = nullptr);
  ~WeeklyPageState() override;
  // The wait of the section saves typed from now on (500 ms); tests lengthen it.
  void setSaveDebounceMs(int debounceMs);

  // Sections and their sizes on this page.
  static int sectionItemCount(const QString& sectionKey, int habitCount);

  QVariantMap routeParams() const { return routeParams_; }
  void setRouteParams(const QVariantMap& params);
  double availableWidth() const { return availableWidth_; }
  void setAvailableWidth(double width);
  bool narrow() const;
  bool showBack() const;
  int week() const { return position_.week; }
  QString weekChip() const { return QStringLiteral("W") + QString::number(position_.week); }
  QDate weekStart() const { return position_.weekStart(); }
  QString weekKey() const;
  QDate cycleStart() const { return position_.cycleStart; }
  QString cycleStartKey() const;
  QDate weekOneStart() const { return weekOneStart_; }
  QString weekOneStartKey() const;
  QString mode() const { return weeklyModeText(mode_); }
  WeeklyMode modeValue() const { return mode_; }
  bool dialogOpen() const { return dialogOpen_; }
  void setDialogOpen(bool open);
  bool loading() const { return !templateLoaded_ || !blocksLoaded_; }
  int visibleStartHour() const { return visibleStartHour_; }
  int visibleEndHour() const { return visibleEndHour_; }
  QMap<QString, QString> categoryLabels() const { return categoryLabels_; }
  // The loaded cycle when it holds the shown week, else none.
  std::optional<PlannerCycle> currentCycle() const;
  QString currentCycleId() const;
  int habitCount() const;
  QList<QDate> shownDays() const { return tarvo::shownDays(weekStart(), mode_); }
  std::pair<QDateTime, QDateTime> blockRange() const;
  const Json& templateMap() const { return template_; }
  const QList<PlannerTimeBlock>& blocks() const { return blocks_; }
  const SleepHours& sleepHoursByDay() const { return sleepHoursByDay_; }

  WeeklyDayListModel* days() { return &days_; }
  ObjectiveBoxListModel* objectiveBoxes() { return &objectiveBoxes_; }
  // The rows of a section of the shown week (the model lives as long as the page).
  Q_INVOKABLE tarvo::SectionItemListModel* section(const QString& sectionKey);

  bool scrollEnabled() const { return !resize_.active(); }
  // The grid with any refresh asked for in this turn of the event loop applied.
  TimeGridModel* grid() {
    applyGridRefresh();
    return &grid_;
  }
  double gridWidth() const { return gridWidth_; }
  void setGridWidth(double width);
  bool korean() const { return korean_; }
  void setKorean(bool korean);
  bool draggingBlock() const { return draggingBlock_; }
  bool dragCopyMode() const { return dragCopyMode_; }
  QString resizingBlockId() const { return resize_.blockId; }
  const TimeGridResize& resize() const { return resize_; }

  // Grid gestures (columns and slots of the grid; keys of its segment rows).
  // A tap on an empty cell, or a press dragged down within the day: asks to create a block there.
  Q_INVOKABLE void openCell(int column, int slot, int length);
  // A tap on a block: its edit dialog, or for a managed sleep block the night's sleep dialog.
  Q_INVOKABLE void openBlock(const QString& segmentKey);
  // A drag of a block's first segment began; copy: Alt or Meta held at the press.
  Q_INVOKABLE void startDrag(const QString& segmentKey, bool copy);
  // The drag ended: dropped on (column, slot) or not; copyAtDrop: Alt or Meta held at the release.
  Q_INVOKABLE void finishDrag(const QString& segmentKey, bool dropped, int column, int slot, bool copyAtDrop);
  Q_INVOKABLE void onResizeStart(const QString& segmentKey, bool topEdge, double pointerY);
  Q_INVOKABLE void onResizeUpdate(double pointerY);
  Q_INVOKABLE void onResizeEnd(const QString& segmentKey);
  Q_INVOKABLE void cancelResize();
  // The settings icon: asks for the settings dialog.
  Q_INVOKABLE void requestSettings() {
    emit settingsRequested();
    openWeeklySettingsDialog();
  }
  // The settings dialog; Save shows week 1 from the chosen Monday with the new hours in one redraw,
  // re-subscribes to that cycle, reloads the sleep hours and writes the eleven settings.
  void openWeeklySettingsDialog();
  WeeklySettingsModel* settingsEditor() const { return settingsEditor_.get(); }

  // ---- block writes (each through runWriteAction, one after another)

  // A write of the page: the repository current when it runs, by value; never the page.
  using WriteAction = BlockWriteAction;
  // Runs `action` after the page's earlier writes: the read-only demo guard, the signed-in check, the action,
  // then the sleep re-derivation of each date in order. Never throws: a failure is logged and shown as the
  // six-second save-failed message. True when the action was written (also when a re-derivation failed).
  // Finishes when the page is gone; after each wait it reaches the page only through a guarded pointer.
  QCoro::Task<bool> runWriteAction(WriteAction action, QList<QDate> syncSleepForDates = {});
  // The create dialog of a cell (a tap, or a press dragged over `length` slots).
  void openCreateDialog(const QDate& day, int slot, int length = 1);
  // The edit dialog of a block of the grid.
  void openEditDialog(const QString& blockId);
  BlockEditorModel* editor() const { return editor_.get(); }
  // A drop: the block at (day, slot) with its duration; a copy keeps its title, category and priority.
  QCoro::Task<bool> placeBlockAtSlot(PlannerTimeBlock block, bool copy, QDate day, int slot);
  // Writes of the page still queued or running.
  int pendingWrites() const { return writes_->pending(); }

  // ---- sleep
  // The sleep dialog of a day (a tap on its sleep cell, or on a managed sleep block of the night ending then).
  void openSleepEditDialog(const QDate& day);
  // A tap on the sleep cell of the shown day in `column`.
  Q_INVOKABLE void openSleepCell(int column);
  SleepHoursEditorModel* sleepEditor() const { return sleepEditor_.get(); }
  // Shows the hours at once, then (after the page's earlier writes) stores them, the bedtime and wake time,
  // and rewrites the night. Asks no guard. A failure shows the save-failed message, reloads the week's
  // hours and is passed on.
  QCoro::Task<> saveSleepHoursForDay(QDate day, double hours);
  // Through the write wrapper: deletes the night ending on the day and stores 0 hours; the cell shows 0
  // only when that was written.
  QCoro::Task<bool> deleteManagedSleepForDay(QDate day);
  // Re-derives the night ending on `day` from its hours in sleepHoursByDay (nothing unless above 0).
  QCoro::Task<> autoSyncSleepFromFirstBlock(QDate day);

  // Week navigation.
  Q_INVOKABLE void moveWeek(int delta);
  // Whether the week `delta` weeks away (-1 or 1) is read ahead: a move onto it shows it at once (tests).
  bool weekReadAhead(int delta) const;
  Q_INVOKABLE void pickWeekNumber(int week);
  Q_INVOKABLE void goToday();
  Q_INVOKABLE void setMode(const QString& mode);
  // The location "Daily" opens: today's day view, from the weekly page.
  Q_INVOKABLE QString dailyLocation() const;

  // Sections. `weekKey` is the week the edited row belongs to (its row's weekKey).
  // The items an edit starts from: the pending save of the shown week, else the stored items.
  Json latestItems(const QString& sectionKey) const;
  Q_INVOKABLE QString itemStatus(const QString& sectionKey, int index) const;
  Q_INVOKABLE void saveItemText(const QString& weekKey, const QString& sectionKey, int index, const QString& text);
  Q_INVOKABLE void setItemStatus(const QString& sectionKey, int index, const QString& status);
  Q_INVOKABLE void toggleHabitDay(int row, int weekday);
  Q_INVOKABLE void saveHabitText(const QString& weekKey, int row, const QString& text);
  // Writes every waiting section save now (the page is covered, left or closed).
  Q_INVOKABLE void flushPendingSaves();
  bool hasPendingSaves() const { return saver_->hasPending(); }
  // Completes when no section write of the page is running.
  QCoro::Task<> whenSavesIdle();

 signals:
  void routeParamsChanged();
  void layoutChanged();
  void weekChanged();
  void modeChanged();
  void dialogOpenChanged();
  void loadingChanged();
  void settingsChanged();
  void cycleChanged();
  void templateChanged();
  void blocksChanged();
  void sleepHoursChanged();
  void resizeChanged();
  void settingsRequested();
  void gridWidthChanged();
  void koreanChanged();
  void dragChanged();
  // Gesture requests that the block editing answers.
  void createRequested(const QDate& day, int slot, int length);
  void editRequested(const QString& blockId);
  void sleepEditRequested(const QDate& day);
  void placeRequested(const QString& blockId, bool copy, const QDate& day, int slot);
  void resizeEndRequested(const QString& blockId, int startSlot, int durationSlots);
  void editorChanged();
  void sleepEditorChanged();
  void settingsEditorChanged();
  // The 30-second redraw (moves the current-time line).
  void clockTick();

 protected:
  void onReady() override;
  void onCovered() override;

 private:
  void applyStart(const QVariantMap& params);
  void applyRouteUpdate(const QVariantMap& previous, const QVariantMap& params);
  void resolveNarrowMode();
  void setPosition(const WeekPosition& position, std::optional<WeeklyMode> mode = std::nullopt);
  void subscribeToCycle();
  void onCycle(const std::optional<PlannerCycle>& cycle);
  void onTemplate(const Json& map);
  void onBlocks(const QList<PlannerTimeBlock>& blocks);
  void restartDataWatches();
  // ---- the weeks beside the shown one, read ahead
  struct WeekAhead;
  // Opens the read-ahead watches (the page is ready).
  void startReadAhead();
  // Points the read-ahead at the weeks before and after the shown one, in the shown mode.
  void aimReadAhead();
  // The week read ahead for the shown week and range when both its template and its blocks have arrived
  // on the watches open now, else null.
  const WeekAhead* readAheadFor(const QDate& weekStart, const std::pair<QDateTime, QDateTime>& range) const;
  // Follows the local store of `repo` (once per repository): a change there makes every week read ahead
  // unread and reads it again. False for a repository without a local store (the cloud's, of a session
  // signed out or of a demo): it tells no commit, so nothing is read ahead there and each week loads when
  // it is shown, as it did before.
  bool followLocalChanges(const std::shared_ptr<PlannerRepositoryInterface>& repo);
  void onLocalChange();
  // Drops what the page shows of the week when the repository is no longer the one it was read from.
  void dropWeekOfAnotherRepository();
  void refreshDays();
  void refreshObjectiveBoxes();
  void refreshSections();
  void refreshSection(const QString& sectionKey, SectionItemListModel& model);
  // The rows a section shows (sectionItemCount with the cycle's habit count).
  int itemCountOf(const QString& sectionKey) const;
  void scheduleSave(const QDate& weekStart, const QString& sectionKey, Json items);
  void tick();
  bool textInputFocused() const;
  QCoro::Task<> loadPrefs();
  QCoro::Task<> applyInitialWeekStart(QDate date);
  QCoro::Task<> ensureCycle(int index, QDate start);
  QCoro::Task<> saveCycleHabits(QString cycleId, Json habits);
  void loadSleepHours();
  QCoro::Task<> loadSleepHoursFor(QDate weekStart, quint64 serial);

  // Asks for the grid to be computed again. A write and the deliveries it causes ask several times in one
  // turn of the event loop; the grid is computed once, in the next turn (or before a read of its rows).
  void refreshGrid();
  void applyGridRefresh();
  // Computes the grid at once: a resize preview follows the pointer event that moved it.
  void refreshGridNow();
  void rebuildGrid();
  void showEditor(std::unique_ptr<BlockEditorModel> editor);
  void onEditorFinished(BlockEditorModel::Result result);
  std::optional<PlannerTimeBlock> blockById(const QString& id) const;
  void writeResize(const PlannerTimeBlock& block, int startSlot, int durationSlots);
  static int localStartSlot(const PlannerTimeBlock& block);
  bool isKoreanLocale() const;
  void showMessage(const QString& korean, const QString& english);
  BlockEditorLabels editorLabels() const;

  std::shared_ptr<WriteQueue> writes_ = std::make_shared<WriteQueue>();
  std::unique_ptr<BlockEditorModel> editor_;
  std::unique_ptr<SleepHoursEditorModel> sleepEditor_;
  std::unique_ptr<WeeklySettingsModel> settingsEditor_;
  void onSettingsFinished(WeeklySettingsModel::Result result);
  void onSleepEditorFinished(SleepHoursEditorModel::Result result);
  void setSleepHours(const QString& key, double hours);
  std::optional<PlannerTimeBlock> editedBlock_;

  TimeGridModel grid_;
  bool gridRefreshPending_ = false;
  double gridWidth_ = 0;
  bool korean_ = false;
  bool draggingBlock_ = false;
  bool dragCopyMode_ = false;
  TimeGridResize resize_;
  // Blocks moved or resized here whose writes the store has not answered yet, drawn at their new times.
  TimeGridPendingEdits edits_{[this] { refreshGridNow(); }};
  QVariantMap routeParams_;
  bool startApplied_ = false;
  double availableWidth_ = 0;
  WeekPosition position_;
  QDate weekOneStart_;
  WeeklyMode mode_ = WeeklyMode::all;
  bool modeResolved_ = false;
  bool dialogOpen_ = false;
  int visibleStartHour_ = 5;
  int visibleEndHour_ = 23;
  QMap<QString, QString> categoryLabels_;

  std::optional<PlannerCycle> currentCycle_;
  int cycleIndex_ = 0;
  bool ensureRequested_ = false;
  PageWatch cycleWatch_;
  PageWatch templateWatch_;
  QDate templateWeek_;
  PageWatch blocksWatch_;
  std::pair<QDateTime, QDateTime> blocksRange_;
  Json template_ = Json::object();
  bool templateLoaded_ = false;
  QList<PlannerTimeBlock> blocks_;
  bool blocksLoaded_ = false;
  SleepHours sleepHoursByDay_;
  quint64 sleepSerial_ = 0;

  // A week beside the shown one, kept as the store has it while the page is on top: its watches deliver
  // every change, and they are opened again (and the week counts as unread until they answer) whenever
  // they are re-aimed, the page is on top again or the repository changes (sign-in, sign-out, demo). A
  // move onto it shows it at once and still opens the shown week's own watches, which carry on from there.
  struct WeekAhead {
    QDate weekStart;
    std::pair<QDateTime, QDateTime> range;
    std::shared_ptr<PlannerRepositoryInterface> repo;  // the stack its watches run on
    PageWatch templateWatch;
    PageWatch blocksWatch;
    Json templateMap = Json::object();
    QList<PlannerTimeBlock> blocks;
    bool templateRead = false;
    bool blocksRead = false;
  };
  std::array<WeekAhead, 2> ahead_;
  // The week a move has just left, as its own watches last gave it: it becomes the week read ahead on that
  // side (a move back shows it as it was), with its watches opened again to follow it.
  struct LeftWeek {
    QDate weekStart;
    std::pair<QDateTime, QDateTime> range;
    Json templateMap;
    QList<PlannerTimeBlock> blocks;
  };
  std::optional<LeftWeek> leftWeek_;
  // The local store changed since the last move: the shown week may be older than the store until its
  // watches answer, so a move does not keep it as the week left.
  bool changedSinceMove_ = false;
  // The repository the shown week (its template, blocks and sleep hours) is read from.
  std::weak_ptr<PlannerRepositoryInterface> weekRepo_;
  std::weak_ptr<PlannerRepositoryInterface> followedRepo_;
  QMetaObject::Connection localChanges_;

  std::shared_ptr<SectionSaver> saver_;
  PendingWrites::Registration pendingRegistration_;
  std::shared_ptr<PlannerRepositoryInterface> cycleRepo_;
  QTimer refreshTimer_;
  WeeklyDayListModel days_;
  ObjectiveBoxListModel objectiveBoxes_;
  std::map<QString, std::unique_ptr<SectionItemListModel>> sections_;
};

}  // namespace tarvo
