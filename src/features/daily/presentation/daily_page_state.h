#pragma once

// The state of the day page (DailyPage.qml): the shown day and the moves between days, the visible hours,
// the day's cycle, the template of its week and the blocks around it, and the cards drawn from them:
// Focus, Actions and the PRIORITY list, the habit checks and the evening reflections.
//
//   DailyPageState {
//       id: pageState
//       routeDate: page.routeParams.date        // start of the local day, or undefined for today
//       source: page.routeParams.from           // "none", "weekly" or "search"
//   }
//   SectionTextItem { text: pageState.focusText
//                     onEdited: (t) => pageState.keepDraft(day, "focus", 0, t)
//                     onSave: (t) => pageState.saveText(day, "focus", 0, t) }
//
// Every edit names the day it was typed on (the fields are made per shown day), so nothing depends on
// the order in which items go away: an inline field hands each edit over as a draft, its save commits the
// draft, and every draft and waiting save is written for its own day when the user moves to another day,
// leaves the page, closes the window or the application goes to the background. Sections wait 500 ms
// after their last edit, reflections 500 ms per field; a failed write stays pending (written again by
// the next edit or flush) and the message bar says so for 6 s.

#include "core/models/value_list_model.h"
#include "core/pages/page_state.h"
#include "core/pages/pending_writes.h"
#include "core/services/page_block_writes.h"
#include "core/services/section_saver.h"
#include "core/services/write_queue.h"
#include "core/widgets/block_editor_model.h"
#include "core/widgets/sleep_hours_editor_model.h"
#include "core/widgets/time_grid_model.h"
#include "core/widgets/time_grid_pending_edits.h"
#include "data/models/planner_cycle.h"
#include "data/models/planner_time_block.h"

#include <QtQml/qqmlregistration.h>
#include <QColor>
#include <QDate>
#include <QHash>
#include <QTimer>
#include <QVariant>
#include <QVariantMap>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <tuple>
#include <utility>
#include <vector>

namespace tarvo {

struct DailyActionRow {
  Q_GADGET
  Q_PROPERTY(int row MEMBER row)
  Q_PROPERTY(QString text MEMBER text)
  Q_PROPERTY(QString status MEMBER status)
  // "P2", "P3" or "".
  Q_PROPERTY(QString badge MEMBER badge)
 public:
  int row = 0;
  QString text;
  QString status = QStringLiteral("none");
  QString badge;
  bool operator==(const DailyActionRow&) const = default;
};

struct DailyPriorityRow {
  Q_GADGET
  Q_PROPERTY(QString label MEMBER label)
  Q_PROPERTY(QColor color MEMBER color)
  Q_PROPERTY(QString text MEMBER text)
  // Drawn in the empty style (italic, secondary colour): no text, or a placeholder.
  Q_PROPERTY(bool empty MEMBER empty)
 public:
  QString label;
  QColor color;
  QString text;
  bool empty = true;
  bool operator==(const DailyPriorityRow&) const = default;
};

struct DailyHabitRow {
  Q_GADGET
  Q_PROPERTY(int row MEMBER row)
  Q_PROPERTY(QString text MEMBER text)
  Q_PROPERTY(bool marked MEMBER marked)
 public:
  int row = 0;
  QString text;
  bool marked = false;
  bool operator==(const DailyHabitRow&) const = default;
};

struct DailyReflectionRow {
  Q_GADGET
  Q_PROPERTY(QString name MEMBER name)
  Q_PROPERTY(QString label MEMBER label)
  Q_PROPERTY(QString epigraph MEMBER epigraph)
  Q_PROPERTY(QString text MEMBER text)
  // The optional sixth question, shown behind the toggle.
  Q_PROPERTY(bool deep MEMBER deep)
 public:
  QString name;
  QString label;
  QString epigraph;
  QString text;
  bool deep = false;
  bool operator==(const DailyReflectionRow&) const = default;
};

class DailyActionModel : public ValueListModel<DailyActionRow> {
  Q_OBJECT
  QML_ANONYMOUS
 public:
  DailyActionModel() : ValueListModel([](const DailyActionRow& r) { return QString::number(r.row); }) {}
};
class DailyPriorityModel : public ValueListModel<DailyPriorityRow> {
  Q_OBJECT
  QML_ANONYMOUS
 public:
  DailyPriorityModel() : ValueListModel([](const DailyPriorityRow& r) { return r.label; }) {}
};
class DailyHabitModel : public ValueListModel<DailyHabitRow> {
  Q_OBJECT
  QML_ANONYMOUS
 public:
  DailyHabitModel() : ValueListModel([](const DailyHabitRow& r) { return QString::number(r.row); }) {}
};
class DailyReflectionModel : public ValueListModel<DailyReflectionRow> {
  Q_OBJECT
  QML_ANONYMOUS
 public:
  DailyReflectionModel() : ValueListModel([](const DailyReflectionRow& r) { return r.name; }) {}
};

// How long the day page waits for its day before it shows its cards anyway (DailyPageState::kShowWaitMs).
extern const Provider<int> dailyCardsWaitMsProvider;

// The Monday of the week that holds the date.
QDate dailyWeekStart(const QDate& date);
// The Monday on which the date's 13-week cycle begins: weeks counted from 1 January of the date's year
// (a Monday up to six days before it counts as week 0), thirteen to a cycle.
QDate dailyCycleStart(const QDate& date);
// The visible slot range from the stored settings: start = 4 × "visibleStartHour" (0 to 23), end = 4 ×
// "visibleEndHour" (start hour + 1 to 24), 96 without a stored end; `current` holds what is kept when a
// value is not an integer.
std::pair<int, int> dailyVisibleSlots(const Json& settings, int currentStart);

// What a reflection field does with a newly delivered stored answer: {apply, text, caret}. The typed
// text stays while the field has focus or composes; otherwise the new answer replaces it, the caret kept
// (clamped) or at the end when the field had no valid selection.
struct ReflectionTakeOver {
  bool apply = false;
  QString text;
  int caret = 0;
};
ReflectionTakeOver reflectionOutsideText(const QString& previousInitial, const QString& newInitial, bool hasFocus,
                                         bool composing, const QString& fieldText, int caret);

class DailyPageState : public PageState {
  Q_OBJECT
  QML_ELEMENT
  // Route inputs.
  Q_PROPERTY(QVariant routeDate READ routeDate WRITE setRouteDate NOTIFY routeDateChanged)
  Q_PROPERTY(QString source READ source WRITE setSource NOTIFY sourceChanged)
  // Counts the stores the page has read from (another user signed in, a sign-out, a demo started or ended):
  // the day's fields are made per day and per store, so that what is typed goes to the store it was typed for.
  Q_PROPERTY(int storeCount READ storeCount NOTIFY storeChanged)
  // The shown day.
  Q_PROPERTY(QDate selectedDate READ selectedDate NOTIFY dayChanged)
  Q_PROPERTY(QString dateLabel READ dateLabel NOTIFY dayChanged)
  Q_PROPERTY(QString title READ title NOTIFY dayChanged)
  Q_PROPERTY(bool backArrow READ backArrow NOTIFY sourceChanged)
  Q_PROPERTY(int visibleStartSlot READ visibleStartSlot NOTIFY visibleSlotsChanged)
  Q_PROPERTY(int visibleEndSlot READ visibleEndSlot NOTIFY visibleSlotsChanged)
  // A picker or dialog of the page is open: the periodic redraw and late settings wait.
  Q_PROPERTY(bool dialogOpen READ dialogOpen WRITE setDialogOpen NOTIFY dialogOpenChanged)
  // Counts the periodic redraws (the grid's current-time line follows it).
  Q_PROPERTY(int redrawCount READ redrawCount NOTIFY redrawn)
  Q_PROPERTY(int dayBlockCount READ dayBlockCount NOTIFY blocksChanged)
  // The shown day's template and blocks have both been delivered.
  Q_PROPERTY(bool loaded READ loaded NOTIFY loadedChanged)
  // The cards are shown: from the first delivery of the day the page opened on (so the page's first frame
  // with them holds the day), or kShowWaitMs (dailyCardsWaitMsProvider) after the page asked for it when the
  // store is slower (then they show what has arrived and fill in as the rest does). Shown once, they stay.
  Q_PROPERTY(bool cardsShown READ cardsShown NOTIFY cardsShownChanged)
  // The cards.
  Q_PROPERTY(bool isKorean READ isKorean NOTIFY textsChanged)
  Q_PROPERTY(QVariantMap texts READ texts NOTIFY textsChanged)
  Q_PROPERTY(QString focusText READ focusText NOTIFY cardsChanged)
  Q_PROPERTY(tarvo::DailyActionModel* actions READ actions CONSTANT)
  Q_PROPERTY(tarvo::DailyPriorityModel* priorities READ priorities CONSTANT)
  Q_PROPERTY(tarvo::DailyHabitModel* habits READ habits CONSTANT)
  Q_PROPERTY(tarvo::DailyReflectionModel* reflections READ reflections CONSTANT)
  Q_PROPERTY(bool showDeepReflection READ showDeepReflection NOTIFY showDeepReflectionChanged)
  // The day's time grid, laid out for gridWidth (the width the card gives it).
  Q_PROPERTY(tarvo::TimeGridModel* grid READ grid CONSTANT)
  Q_PROPERTY(double gridWidth READ gridWidth WRITE setGridWidth NOTIFY gridWidthChanged)
  // The sleep figures of the shown day: the chip over the grid and the sleep monitor card.
  Q_PROPERTY(QString sleepChipText READ sleepChipText NOTIFY sleepChanged)
  Q_PROPERTY(QString bedtime READ bedtime NOTIFY sleepChanged)
  Q_PROPERTY(QString wakeTime READ wakeTime NOTIFY sleepChanged)
  Q_PROPERTY(QString bedtimeLabel READ bedtimeLabel NOTIFY sleepChanged)
  Q_PROPERTY(QString wakeTimeLabel READ wakeTimeLabel NOTIFY sleepChanged)
  Q_PROPERTY(QString nightText READ nightText NOTIFY sleepChanged)
  Q_PROPERTY(QString napText READ napText NOTIFY sleepChanged)
  Q_PROPERTY(QString totalText READ totalText NOTIFY sleepChanged)
  Q_PROPERTY(bool showNap READ showNap NOTIFY sleepChanged)
  Q_PROPERTY(QList<double> sevenDayValues READ sevenDayValues NOTIFY sleepChanged)
  Q_PROPERTY(QStringList chartLabels READ chartLabels NOTIFY sleepChanged)
  Q_PROPERTY(QString averageText READ averageText NOTIFY sleepChanged)
  Q_PROPERTY(double ringProgress READ ringProgress NOTIFY sleepChanged)
  // A block is being dragged (the grid shows its drop targets) / an edge is being resized.
  Q_PROPERTY(bool draggingBlock READ draggingBlock NOTIFY dragChanged)
  Q_PROPERTY(bool resizing READ resizing NOTIFY resizeChanged)
  // The model of the block dialog or sleep-hours dialog to show (set as the dialog opens; kept until the
  // next one opens).
  Q_PROPERTY(tarvo::BlockEditorModel* editor READ editor NOTIFY editorChanged)
  Q_PROPERTY(tarvo::SleepHoursEditorModel* sleepEditor READ sleepEditor NOTIFY sleepEditorChanged)

 public:
  static constexpr int kRefreshIntervalMs = 30000;
  static constexpr int kSaveDebounceMs = 500;
  static constexpr int kFailureMessageMs = 6000;
  static constexpr int kWideLayoutWidth = 660;
  static constexpr int kShowWaitMs = 100;
  // The day grid: 13 px a slot, blocks in the band 24 px from the left to 6 px from the right with 2 px
  // between neighbours, 10 px resize strips (a third of a shorter block) inset 6 px.
  static constexpr TimeGridOptions kGridOptions{.slotHeight = 13,
                                                .bandLeft = 24,
                                                .bandRight = 6,
                                                .blockGap = 2,
                                                .handleHeight = 10,
                                                .handleInset = 6,
                                                .timeLineHeight = 13};

  explicit DailyPageState(QObject* parent = nullptr, int refreshIntervalMs = kRefreshIntervalMs);
  ~DailyPageState() override;
  // The wait of the section and reflection saves typed from now on (kSaveDebounceMs); tests lengthen it.
  void setSaveDebounceMs(int debounceMs);

  QVariant routeDate() const { return routeDate_; }
  void setRouteDate(const QVariant& date);
  QString source() const { return source_; }
  void setSource(const QString& source);
  int storeCount() const { return storeCount_; }

  QDate selectedDate() const { return selectedDate_; }
  QString dateLabel() const;
  QString title() const;
  bool backArrow() const { return source_ == QStringLiteral("weekly") || source_ == QStringLiteral("search"); }
  int visibleStartSlot() const { return visibleStartSlot_; }
  int visibleEndSlot() const { return visibleEndSlot_; }
  bool dialogOpen() const { return dialogOpen_; }
  void setDialogOpen(bool open);
  int redrawCount() const { return redrawCount_; }
  int dayBlockCount() const { return static_cast<int>(dayBlocks_.size()); }
  bool loaded() const { return templateLoaded_ && blocksLoaded_; }
  bool cardsShown() const { return cardsShown_; }
  bool isKorean() const;
  QVariantMap texts() const;
  QString focusText() const { return focusText_; }
  DailyActionModel* actions() { return &actions_; }
  DailyPriorityModel* priorities() { return &priorities_; }
  DailyHabitModel* habits() { return &habits_; }
  DailyReflectionModel* reflections() { return &reflections_; }
  bool showDeepReflection() const { return showDeepReflection_; }
  TimeGridModel* grid() { return &grid_; }
  double gridWidth() const { return gridWidth_; }
  void setGridWidth(double width);

  bool draggingBlock() const { return draggingBlock_; }
  bool resizing() const { return resize_.active(); }
  const TimeGridResize& resize() const { return resize_; }

  // Grid gestures (segment keys of the grid's rows, slots of the shown day).
  Q_INVOKABLE void startDrag(const QString& segmentKey, bool copy);
  Q_INVOKABLE void finishDrag(const QString& segmentKey, bool dropped, int column, int slot, bool copyAtDrop);
  Q_INVOKABLE void onResizeStart(const QString& segmentKey, bool topEdge, double pointerY);
  Q_INVOKABLE void onResizeUpdate(double pointerY);
  Q_INVOKABLE void onResizeEnd(const QString& segmentKey);
  Q_INVOKABLE void cancelResize();

  // Dialogs: a tap on an empty slot (create), on a block (edit; the sleep-hours dialog for managed sleep),
  // the sleep-hours dialog of the shown day, and a time picked for the bedtime or wake time button.
  Q_INVOKABLE void openCell(int slot);
  Q_INVOKABLE void openBlock(const QString& segmentKey);
  Q_INVOKABLE void openSleepEditDialog();
  Q_INVOKABLE void pickSleepTime(bool bedtime, int hour, int minute);
  BlockEditorModel* editor() const { return editor_.get(); }
  SleepHoursEditorModel* sleepEditor() const { return sleepEditor_.get(); }
  // Deletes the night that ends on `day` and stores 0 hours for it, through the write wrapper.
  QCoro::Task<bool> deleteManagedSleepForDay(QDate day);

  // A block write: refused for a read-only demo account and without a signed-in user, else run after the
  // writes queued before it, on the store of when it was made; then the nights of `syncSleepForDates` are derived again from their stored
  // hours and the sleep figures reloaded. A failure is logged and shown for 6 s, never passed on. Answers
  // whether the action ran to its end.
  using WriteAction = BlockWriteAction;
  QCoro::Task<bool> runWriteAction(WriteAction action, QList<QDate> syncSleepForDates = {});
  int pendingWrites() const { return writes_->pending(); }

  // Sleep figures as last loaded.
  std::optional<double> sleepHoursToday() const { return sleepHoursToday_; }
  std::optional<double> sleepHoursNextDay() const { return sleepHoursNextDay_; }
  std::optional<QDateTime> nextDayFirstBlockStart() const { return nextDayFirstBlockStart_; }
  QString sleepChipText() const;
  QString bedtime() const;
  QString wakeTime() const;
  // The two times in the system's short time format.
  QString bedtimeLabel() const;
  QString wakeTimeLabel() const;
  QString nightText() const;
  QString napText() const;
  QString totalText() const;
  bool showNap() const;
  QList<double> sevenDayValues() const { return sevenDayValues_; }
  QStringList chartLabels() const;
  QString averageText() const;
  double ringProgress() const;

  // The shown day's cycle as the page uses it (none while the delivered one does not hold the day).
  std::optional<PlannerCycle> currentCycle() const;
  // The page's weekly template map and block list as last delivered.
  const Json& templateMap() const { return template_; }
  const QList<PlannerTimeBlock>& blocks() const { return blocks_; }
  // Save keys waiting in the section and reflection debounces, in first-stored order.
  QStringList pendingSectionKeys() const { return sections_->pendingKeys(); }
  QStringList pendingReflectionKeys() const { return reflectionSaver_->pendingKeys(); }
  int draftCount() const { return static_cast<int>(drafts_.size()); }

  // Moves between days; each writes what waits first.
  Q_INVOKABLE void previousDay();
  Q_INVOKABLE void nextDay();
  Q_INVOKABLE void goToday();
  // Leaves the page: "/home", "/weekly" (no parameters), the route named "weekly" with a mode, or back.
  Q_INVOKABLE void goHome();
  Q_INVOKABLE void openWeekly();
  Q_INVOKABLE void chooseMode(const QString& mode);
  Q_INVOKABLE void goBack();
  // Whether the content area shows its three columns (else one scrolling column).
  Q_INVOKABLE bool wideLayout(double width) const { return width >= kWideLayoutWidth; }

  // Inline text of the Daily Task and Daily Routine cards. `day` is the key of the day the field was
  // made for (dateLabel), `part` "focus", "action" or "habit", `row` the row on the card.
  Q_INVOKABLE void keepDraft(const QString& day, const QString& part, int row, const QString& text);
  Q_INVOKABLE void saveText(const QString& day, const QString& part, int row, const QString& text);
  // The status of an Action row, from the picker.
  Q_INVOKABLE void setActionStatus(const QString& day, int row, const QString& status);
  Q_INVOKABLE QString actionStatus(int row) const;
  // Flips the day box of a habit row as it is drawn.
  Q_INVOKABLE void toggleHabit(const QString& day, int row);
  // A reflection answer as typed (the whole text).
  Q_INVOKABLE void editReflection(const QString& day, const QString& name, const QString& text);
  Q_INVOKABLE void toggleDeepReflection();
  // The take-over rule of a reflection field, for QML: {apply, text, caret}.
  Q_INVOKABLE QVariantMap reflectionTakeOver(const QString& previousInitial, const QString& newInitial, bool hasFocus,
                                             bool composing, const QString& fieldText, int caret) const;

  // Commits every draft and starts every waiting save (sections, then reflections). Completes when they
  // have ended.
  QCoro::Task<> flushPendingSaves();

 signals:
  void routeDateChanged();
  void sourceChanged();
  void storeChanged();
  void dayChanged();
  void visibleSlotsChanged();
  void dialogOpenChanged();
  void redrawn();
  void blocksChanged();
  void loadedChanged();
  void cardsShownChanged();
  void textsChanged();
  void cardsChanged();
  void showDeepReflectionChanged();
  void gridWidthChanged();
  void sleepChanged();
  void dragChanged();
  void resizeChanged();
  void editorChanged();
  void sleepEditorChanged();

 protected:
  void onReady() override;
  void onCovered() override;

 private:
  struct DraftKey {
    QDate weekStart;
    QString sectionKey;
    int row = 0;
    bool operator<(const DraftKey& o) const {
      return std::tuple(weekStart.toJulianDay(), sectionKey, row) <
             std::tuple(o.weekStart.toJulianDay(), o.sectionKey, o.row);
    }
  };
  struct Draft {
    QDate day;
    QString part;
    QString text;
    quint64 order = 0;
  };
  struct SaveContext;

  void openStreams();
  // The store was replaced: what was typed for the previous one is written there, and the shown day is dropped
  // and loads from the new one.
  void dropDayOfAnotherRepository(const std::shared_ptr<PlannerRepositoryInterface>& previous);
  // Registers the flush that closing the window waits for (again whenever the savers change).
  void registerPendingWrites();
  void moveTo(const QDate& day);
  void onDateChanged();
  void subscribeToCycle();
  // Reloads the sleep figures of the shown day; only the latest load applies what it read.
  void loadSleepForDay();
  QCoro::Task<> loadSleep(quint64 load);
  // Rewrites the night that ends on `date` in `repo` and stores its hours there (as given, else the night's
  // length) and the week's bedtime and wake time fields.
  static QCoro::Task<> updateSleepBlocks(std::shared_ptr<ProviderContainer> container,
                                         std::shared_ptr<PlannerRepositoryInterface> repo, QString bedtime, QDate date,
                                         QString wake, std::optional<double> hours);
  // Derives the night of `date` in `repo` again from its stored hours and its first ordinary block.
  static QCoro::Task<> autoSyncSleepFromFirstBlock(std::shared_ptr<ProviderContainer> container,
                                                   std::shared_ptr<PlannerRepositoryInterface> repo, QDate date);
  QCoro::Task<> runSleepWrite(QString bedtime, QDate date, QString wake, std::optional<double> hours);
  static BlockEditorLabels editorLabels();
  void showEditor(std::unique_ptr<BlockEditorModel> editor);
  void onEditorFinished(BlockEditorModel::Result result);
  void onSleepEditorFinished(SleepHoursEditorModel::Result result);
  QCoro::Task<> loadCarryOver(quint64 load, QDate nextDay);
  void refreshGrid();
  // The grid's input for the page's present state.
  TimeGridInput gridInput() const;
  void applyTemplate(const QDate& weekStart, const Json& map);
  void applyCycle(const std::optional<PlannerCycle>& cycle);
  void rebuildCards();
  void setLoaded(bool templateLoaded, bool blocksLoaded);
  void showCards();
  void tick();
  bool textFieldHasFocus() const;
  void writeEverything();
  void commitDrafts();
  void commitText(const QDate& day, const QString& part, int row, const QString& text);
  Json latestItems(const QDate& weekStart, const QString& sectionKey, int count) const;
  Json latestHabitItems(const QDate& weekStart) const;
  void scheduleSection(const QDate& weekStart, const QString& sectionKey, Json items);
  void renameCycleHabit(int row, const QString& text);
  std::optional<QDate> dayFromKey(const QString& day) const;
  std::shared_ptr<SaveContext> saveContext();
  QCoro::Task<> loadSettings(quint64 load);

  QVariant routeDate_;
  QString source_ = QStringLiteral("none");
  QDate selectedDate_;
  // The visible slots before the stored settings have been read: 05:00 to 23:00.
  static constexpr int kDefaultStartSlot = 20;
  static constexpr int kDefaultEndSlot = 92;
  int visibleStartSlot_ = kDefaultStartSlot;
  int visibleEndSlot_ = kDefaultEndSlot;
  bool dialogOpen_ = false;
  int redrawCount_ = 0;
  bool showDeepReflection_ = false;
  bool streamsOpen_ = false;
  bool templateLoaded_ = false;
  bool blocksLoaded_ = false;

  QTimer refreshTimer_;
  QMetaObject::Connection lifecycleConnection_;

  QDate templateWeekStart_;
  QDate blocksDay_;
  int cycleIndex_ = 0;
  QDate cycleStart_;
  Json template_ = Json::object();
  QHash<QDate, Json> templatesByWeek_;
  QList<PlannerTimeBlock> blocks_;
  QList<PlannerTimeBlock> dayBlocks_;
  std::optional<PlannerCycle> cycle_;
  PageWatch templateWatch_;
  PageWatch blocksWatch_;
  PageWatch cycleWatch_;

  std::shared_ptr<SectionSaver> sections_;
  std::shared_ptr<SectionSaver> reflectionSaver_;
  int saveDebounceMs_ = kSaveDebounceMs;
  // The savers (sections, answers) of the stores the page read from before, with the writes they still hold
  // for them (a failed write is kept there, for its own store); flushed with the page's own.
  using EarlierSavers = std::vector<std::pair<std::shared_ptr<SectionSaver>, std::shared_ptr<SectionSaver>>>;
  std::shared_ptr<EarlierSavers> earlierSavers_ = std::make_shared<EarlierSavers>();
  // The store the shown day was read from, while the page writes what was typed on it in the turn another
  // store replaces it (else null: the page writes to the current store).
  std::shared_ptr<PlannerRepositoryInterface> previousRepo_;
  int storeCount_ = 0;
  quint64 settingsLoad_ = 0;
  std::map<DraftKey, Draft> drafts_;
  quint64 draftOrder_ = 0;
  PendingWrites::Registration pendingRegistration_;

  QString focusText_;
  DailyActionModel actions_;
  DailyPriorityModel priorities_;
  DailyHabitModel habits_;
  DailyReflectionModel reflections_;

  TimeGridModel grid_;
  double gridWidth_ = 0;
  quint64 sleepLoad_ = 0;
  std::optional<double> sleepHoursToday_;
  std::optional<double> sleepHoursNextDay_;
  std::optional<QDateTime> nextDayFirstBlockStart_;
  QList<double> sevenDayValues_;
  bool draggingBlock_ = false;
  bool dragCopyMode_ = false;
  TimeGridResize resize_;
  PlannerTimeBlock resizedBlock_;
  // Blocks moved or resized here whose writes the store has not answered yet, drawn at their new times.
  TimeGridPendingEdits edits_{[this] { refreshGrid(); }};
  std::shared_ptr<WriteQueue> writes_ = std::make_shared<WriteQueue>();
  std::unique_ptr<BlockEditorModel> editor_;
  std::optional<PlannerTimeBlock> editedBlock_;
  std::unique_ptr<SleepHoursEditorModel> sleepEditor_;
  double sevenDayAverage_ = 0;
  bool cardsShown_ = false;
  QTimer showWait_;
};

}  // namespace tarvo
