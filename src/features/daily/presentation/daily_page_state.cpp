#include "features/daily/presentation/daily_page_state.h"

#include "core/locale/locale_provider.h"
#include "core/pages/app_routes.h"
#include "core/services/section_items.h"
#include "core/utils/managed_sleep_rules.h"
#include "core/widgets/message_bar.h"
#include "core/widgets/sleep_hours_editor_model.h"
#include "data/utils/planner_date_utils.h"
#include "features/daily/application/daily_sleep_rules.h"
#include "features/weekly/domain/weekly_grid_rules.h"
#include "platform/log.h"
#include "platform/router/app_router.h"
#include "platform/run_detached.h"
#include "platform/runtime/error_hook.h"

#include <QGuiApplication>
#include <QQuickItem>
#include <QQuickWindow>
#include <QRandomGenerator>
#include <QRegularExpression>

#include <algorithm>
#include <memory>
#include <vector>

namespace tarvo {

namespace {

const QString kFocus = QStringLiteral("focus");
const QString kAction = QStringLiteral("action");
const QString kHabit = QStringLiteral("habit");
const QString kCheckHabit = QStringLiteral("checkHabit");
constexpr int kActionCount = 6;
constexpr int kShownActions = 3;

QString focusKey(int weekday) { return QStringLiteral("day_%1_event").arg(weekday); }
QString todoKey(int weekday) { return QStringLiteral("day_%1_todo").arg(weekday); }
QString reflectionKey(int weekday, const QString& name) {
  return QStringLiteral("day_%1_reflection_%2").arg(weekday).arg(name);
}

struct ReflectionQuestion {
  const char* name;
  const char* epigraph;
  const char* korean;
  const char* english;
};

// The evening questions in the order the card shows them; the last one sits behind the toggle.
const ReflectionQuestion kQuestions[] = {
    {"affirmation", "", "오늘의 확언선언", "Today's Affirmation"},
    {"thanks", "", "오늘의 감사일기", "Today's Thanks Note"},
    {"wins", "", "오늘의 작은성공", "Today's Wins"},
    {"choice", "Quod hodie malum sanasti?", "오늘 내가 고치고 싶은 감정이나 아쉬웠던 말·행동은?",
     "What emotion, word, or action from today would I like to heal?"},
    {"next", "Cui vitio obstitisti?", "다음에 비슷한 상황이 오면, 나에게 해주고 싶은 조언 한마디는?",
     "If it happens again, what one piece of advice would I give myself?"},
    {"growth", "Qua parte melior es?", "오늘 나는 어느 부분에서 더 나아졌나요?", "In what part am I better today?"},
};

bool isQuestion(const QString& name) {
  return std::any_of(std::begin(kQuestions), std::end(kQuestions),
                     [&](const ReflectionQuestion& q) { return name == QLatin1String(q.name); });
}

bool isImportant(const QString& status) {
  return status == QStringLiteral("important") || status == QStringLiteral("important_done");
}

QString textOf(const Json& item) {
  return item.is_object() && item.contains("text") ? itemValueText(item["text"]) : QString();
}
QString statusOf(const Json& item) {
  return item.is_object() && item.contains("status") ? itemValueText(item["status"]) : QStringLiteral("none");
}

quint32 drawHabitId() { return QRandomGenerator::global()->generate(); }

}  // namespace

// What a queued write needs once the page may be gone: the repository current when it was queued, the
// message bar and the language of the failure notice, and the saver a failed write goes back to.
struct DailyPageState::SaveContext {
  std::shared_ptr<PlannerRepositoryInterface> repository;
  std::shared_ptr<MessageBarState> messageBar;
  bool korean = false;
};

namespace {

void noteFailedSave(const std::shared_ptr<MessageBarState>& bar, bool korean) {
  if (!bar) return;
  bar->show({.text = korean ? QStringLiteral("저장에 실패했습니다. 다시 시도해주세요.")
                            : QStringLiteral("Save failed. Please try again."),
             .durationMs = DailyPageState::kFailureMessageMs});
}

struct WriteTarget {
  std::shared_ptr<PlannerRepositoryInterface> repository;
  std::shared_ptr<MessageBarState> messageBar;
  bool korean = false;
  std::weak_ptr<SectionSaver> saver;
  QString saveKey;
  QDate weekStart;
  QString key;
};

QCoro::Task<> writeSection(WriteTarget target, Json items);
QCoro::Task<> writeReflection(WriteTarget target, QString value);

// A failed write goes back to its saver as pending (unless a newer edit waits) and the bar says so.
void keepFailed(const WriteTarget& target, Json value, SectionSaver::Write write) {
  if (const std::shared_ptr<SectionSaver> saver = target.saver.lock()) {
    saver->restore(target.saveKey, std::move(value), std::move(write));
  }
  noteFailedSave(target.messageBar, target.korean);
}

QCoro::Task<> writeSection(WriteTarget target, Json items) {
  std::exception_ptr failure;
  try {
    co_await target.repository->saveWeeklyTemplateSection(target.weekStart, target.key, items);
  } catch (...) {
    failure = std::current_exception();
  }
  if (failure) {
    keepFailed(target, items, [target, items] { return writeSection(target, items); });
    std::rethrow_exception(failure);
  }
}

QCoro::Task<> writeReflection(WriteTarget target, QString value) {
  std::exception_ptr failure;
  try {
    co_await target.repository->saveWeeklyTemplateField(target.weekStart, target.key, value);
  } catch (...) {
    failure = std::current_exception();
  }
  if (failure) {
    keepFailed(target, Json(toStd(value)), [target, value] { return writeReflection(target, value); });
    std::rethrow_exception(failure);
  }
}

void logReflectionFlushFailure(std::exception_ptr error) {
  logLine(QStringLiteral("DailyPage: flush saveWeeklyTemplateField failed: ") + runtime::describeError(error));
}

QCoro::Task<> flushSavers(std::shared_ptr<SectionSaver> sections, std::shared_ptr<SectionSaver> reflections,
                          std::vector<std::pair<std::shared_ptr<SectionSaver>, std::shared_ptr<SectionSaver>>> earlier) {
  // All start now; sections first, then those of the stores read before.
  QCoro::Task<> sectionWrites = sections->flush();
  QCoro::Task<> reflectionWrites = reflections->flush(logReflectionFlushFailure);
  std::vector<QCoro::Task<>> earlierWrites;
  for (const auto& [earlierSections, earlierReflections] : earlier) {
    earlierWrites.push_back(earlierSections->flush());
    earlierWrites.push_back(earlierReflections->flush(logReflectionFlushFailure));
  }
  co_await sectionWrites;
  co_await reflectionWrites;
  for (QCoro::Task<>& writes : earlierWrites) co_await writes;
}

QCoro::Task<> ensureCycle(std::shared_ptr<PlannerRepositoryInterface> repository, int index, QDate start) {
  try {
    co_await repository->ensureCycleExists(index, start);
  } catch (...) {
    logLine(QStringLiteral("DailyPage: ensureCycleExists failed: ") + runtime::describeError(std::current_exception()));
  }
}

QCoro::Task<> saveHabitList(std::shared_ptr<PlannerRepositoryInterface> repository,
                            std::shared_ptr<MessageBarState> bar, bool korean, QString cycleId, Json habits) {
  std::exception_ptr failure;
  try {
    co_await repository->saveCycleHabitItems(cycleId, habits);
  } catch (...) {
    failure = std::current_exception();
  }
  if (failure) {
    noteFailedSave(bar, korean);
    std::rethrow_exception(failure);  // to the uncaught-error hook
  }
}

}  // namespace

const Provider<int> dailyCardsWaitMsProvider(QStringLiteral("dailyCardsWaitMsProvider"),
                                             [](Ref&) { return DailyPageState::kShowWaitMs; });

QDate dailyWeekStart(const QDate& date) { return mondayOf(date); }

QDate dailyCycleStart(const QDate& date) {
  const QDate monday = mondayOf(date);
  const QDate january = QDate(date.year(), 1, 1);
  const qint64 weeks = january.daysTo(monday) / 7;  // toward zero: a Monday just before 1 January is week 0
  const qint64 inCycle = ((weeks % 13) + 13) % 13;
  return monday.addDays(-7 * inCycle);
}

std::pair<int, int> dailyVisibleSlots(const Json& settings, int currentStart) {
  int startHour = currentStart / 4;
  if (settings.is_object() && settings.contains("visibleStartHour") &&
      settings["visibleStartHour"].is_number_integer()) {
    startHour = static_cast<int>(std::clamp<qint64>(settings["visibleStartHour"].get<qint64>(), 0, 23));
  }
  int endHour = 24;
  if (settings.is_object() && settings.contains("visibleEndHour") && settings["visibleEndHour"].is_number_integer()) {
    endHour = static_cast<int>(std::clamp<qint64>(settings["visibleEndHour"].get<qint64>(), startHour + 1, 24));
  }
  endHour = std::max(endHour, startHour + 1);
  return {startHour * 4, endHour * 4};
}

ReflectionTakeOver reflectionOutsideText(const QString& previousInitial, const QString& newInitial, bool hasFocus,
                                         bool composing, const QString& fieldText, int caret) {
  if (newInitial == previousInitial || hasFocus || composing || fieldText == newInitial) return {};
  const int at = caret < 0 ? static_cast<int>(newInitial.size()) : std::clamp(caret, 0, int(newInitial.size()));
  return {true, newInitial, at};
}

DailyPageState::DailyPageState(QObject* parent, int refreshIntervalMs)
    : PageState(parent),
      sections_(std::make_shared<SectionSaver>(kSaveDebounceMs)),
      reflectionSaver_(std::make_shared<SectionSaver>(kSaveDebounceMs)),
      grid_(kGridOptions) {
  refreshTimer_.setInterval(refreshIntervalMs);
  connect(&refreshTimer_, &QTimer::timeout, this, &DailyPageState::tick);
  showWait_.setSingleShot(true);
  connect(&showWait_, &QTimer::timeout, this,
          [this] { runSafely(QStringLiteral("DailyPage.showCards"), [this] { showCards(); }); });
}

void DailyPageState::setSaveDebounceMs(int debounceMs) {
  saveDebounceMs_ = debounceMs;
  sections_->setDebounceMs(debounceMs);
  reflectionSaver_->setDebounceMs(debounceMs);
}

DailyPageState::~DailyPageState() {
  // Leaving the router's stack is both the page's deactivation and its disposal: whatever was typed is
  // written for its own day with the repository of now, and the writes run on without the page.
  disconnect(lifecycleConnection_);
  refreshTimer_.stop();
  if (isReady()) {
    try {
      commitDrafts();
    } catch (...) {
      runtime::reportUncaughtError(std::current_exception(), QStringLiteral("DailyPage.dispose"));
    }
  }
  runDetached(flushSavers(sections_, reflectionSaver_, *earlierSavers_), QStringLiteral("DailyPage.dispose"));
}

void DailyPageState::registerPendingWrites() {
  pendingRegistration_ = container()
                             .read(pendingWritesProvider)
                             ->add(QStringLiteral("DailyPage"),
                                   [self = QPointer<DailyPageState>(this), sections = sections_,
                                    reflections = reflectionSaver_, earlier = earlierSavers_]() -> QCoro::Task<> {
                                     if (self) self->commitDrafts();
                                     return flushSavers(sections, reflections, *earlier);
                                   });
}

void DailyPageState::onReady() {
  registerPendingWrites();
  followRepository([this](const auto& previous) { dropDayOfAnotherRepository(previous); },
                   QStringLiteral("DailyPage.repository"));
  lifecycleConnection_ =
      connect(qGuiApp, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
        if (state != Qt::ApplicationActive)
          runSafely(QStringLiteral("DailyPage.lifecycle"), [this] { writeEverything(); });
      });
  follow(
      localeProvider,
      [this] {
        emit textsChanged();
        rebuildCards();
      },
      QStringLiteral("DailyPage.locale"));
  emit textsChanged();  // the language is known from now on
  refreshTimer_.start();
  // The route's parameters arrive right after the page is made (setRouteDate opens the streams then, so the
  // day is read while the page is put on screen); without them, the streams open for today.
  QMetaObject::invokeMethod(
      this, [this] { runSafely(QStringLiteral("DailyPage.open"), [this] { openStreams(); }); }, Qt::QueuedConnection);
}

void DailyPageState::onCovered() { writeEverything(); }

void DailyPageState::setRouteDate(const QVariant& date) {
  if (date == routeDate_) return;
  const std::optional<QDate> previous =
      routeDate_.isValid() && !routeDate_.isNull()
          ? std::optional<QDate>(PlannerDateUtils::toLocalCalendarDate(routeDate_.toDateTime()))
          : std::nullopt;
  routeDate_ = date;
  emit routeDateChanged();
  if (!streamsOpen_) {
    if (isReady()) runSafely(QStringLiteral("DailyPage.open"), [this] { openStreams(); });
    return;
  }
  std::optional<QDate> next;
  if (date.isValid() && !date.isNull()) {
    const QDateTime t = date.toDateTime();
    if (t.isValid()) next = PlannerDateUtils::toLocalCalendarDate(t);
  }
  if (next && next != previous) {
    runSafely(QStringLiteral("DailyPage.route"), [&] {
      writeEverything();
      moveTo(*next);
    });
  } else {
    loadSleepForDay();
  }
}

void DailyPageState::setSource(const QString& source) {
  const QString value = source.isEmpty() ? QStringLiteral("none") : source;
  if (value == source_) return;
  source_ = value;
  emit sourceChanged();
}

QString DailyPageState::dateLabel() const { return selectedDate_.isValid() ? weekKey(selectedDate_) : QString(); }

QString DailyPageState::title() const { return QStringLiteral("Daily Planner · ") + dateLabel(); }

void DailyPageState::setDialogOpen(bool open) {
  if (open == dialogOpen_) return;
  dialogOpen_ = open;
  emit dialogOpenChanged();
}

bool DailyPageState::isKorean() const {
  if (!isReady()) return false;
  return container().read(localeProvider) == QStringLiteral("ko");
}

QVariantMap DailyPageState::texts() const {
  const bool ko = isKorean();
  auto pick = [ko](const char* korean, const char* english) {
    return ko ? QString::fromUtf8(korean) : QString::fromUtf8(english);
  };
  return {
      {QStringLiteral("taskTitle"), pick("오늘의 할 일", "Daily Task")},
      {QStringLiteral("priorityHeading"), pick("우선순위", "PRIORITY")},
      {QStringLiteral("routineTitle"), pick("오늘의 루틴", "Daily Routine")},
      {QStringLiteral("reflectionTitle"), pick("오늘 하루 돌아보기", "Daily Reflection")},
      {QStringLiteral("reflectionSubtitle"),
       pick("고대 철학자가 매일 밤 하던 자기 성찰을 따라 묻는 질문들입니다.",
            "Questions that follow a classical philosopher's nightly self-examination.")},
      {QStringLiteral("deeperOpen"), pick("더 깊이 회고하기 (선택)", "Reflect deeper (optional)")},
      {QStringLiteral("deeperClose"), pick("접기", "Collapse")},
      {QStringLiteral("timeGridTitle"), pick("타임블럭", "Time Blocks")},
      {QStringLiteral("sleepTitle"), pick("수면 모니터", "Sleep Monitor")},
      {QStringLiteral("gridHint"), pick("빈 스케줄입니다. 시간 칸을 클릭해서 15분 블록을 추가하세요.",
                                        "Empty schedule. Click a time slot to add a 15-min block.")},
      {QStringLiteral("bedtime"), pick("취침 시간", "Bedtime")},
      {QStringLiteral("wakeTime"), pick("기상 시간", "Wake Time")},
      {QStringLiteral("night"), pick("수면 (야간)", "Sleep (Night)")},
      {QStringLiteral("nap"), pick("낮잠", "Nap")},
      {QStringLiteral("totalSleep"), pick("총 수면량", "Total Sleep")},
      {QStringLiteral("average"), pick("평균", "Avg")},
  };
}

std::optional<PlannerCycle> DailyPageState::currentCycle() const { return cycle_; }

void DailyPageState::openStreams() {
  if (streamsOpen_) return;
  streamsOpen_ = true;
  std::optional<QDate> day;
  if (routeDate_.isValid() && !routeDate_.isNull() && routeDate_.toDateTime().isValid()) {
    day = PlannerDateUtils::toLocalCalendarDate(routeDate_.toDateTime());
  }
  selectedDate_ = day.value_or(today());
  templateWeekStart_ = dailyWeekStart(selectedDate_);
  blocksDay_ = selectedDate_;
  emit dayChanged();

  templateWatch_ = watchRepository(
      [this](PlannerRepositoryInterface& repo) { return repo.watchWeeklyTemplate(templateWeekStart_); },
      [this](const TemplateMap& map) { applyTemplate(templateWeekStart_, map); }, QStringLiteral("DailyPage.template"));
  blocksWatch_ = watchRepository(
      [this](PlannerRepositoryInterface& repo) {
        return repo.watchTimeBlocksForRange(blocksDay_.addDays(-1).startOfDay(), blocksDay_.addDays(1).startOfDay());
      },
      [this](const QList<PlannerTimeBlock>& blocks) {
        blocks_ = blocks;
        edits_.storeAnswered();
        dayBlocks_.clear();
        for (const PlannerTimeBlock& b : blocks_) {
          if (PlannerDateUtils::toLocalCalendarDate(b.startAt) == selectedDate_) dayBlocks_.push_back(b);
        }
        emit blocksChanged();
        setLoaded(templateLoaded_, true);
        refreshGrid();
        emit sleepChanged();  // the monitor's bedtime, wake time and naps read the blocks too
      },
      QStringLiteral("DailyPage.blocks"));
  PageWatchOptions cycleOptions;
  cycleOptions.label = QStringLiteral("DailyPage.cycle");
  cycleOptions.follows = {&plannerRepositoryProviderBase()};
  cycleOptions.onError = [](std::exception_ptr error) {
    logLine(QStringLiteral("DailyPage: watchCycleByIndex stream error: ") + runtime::describeError(error));
  };
  cycleIndex_ = PlannerDateUtils::cycleIndexForStart(dailyCycleStart(selectedDate_));
  cycleStart_ = dailyCycleStart(selectedDate_);
  cycleWatch_ = watch<std::optional<PlannerCycle>>(
      [this] { return repository()->watchCycleByIndex(cycleIndex_); },
      [this](const std::optional<PlannerCycle>& cycle) { applyCycle(cycle); }, cycleOptions);

  // The cards' rows are made now, empty and hidden, and filled when the day arrives: a long answer is laid out
  // once, at its width (made with its text, it is laid out before its width is known and again after).
  rebuildCards();
  showWait_.start(container().read(dailyCardsWaitMsProvider));
  loadSleepForDay();
  runGuarded(loadSettings(++settingsLoad_), QStringLiteral("DailyPage.loadSettings"));
}

QCoro::Task<> DailyPageState::loadSettings(quint64 load) {
  QPointer<PageState> self = guardedSelf();
  const std::shared_ptr<PlannerRepositoryInterface> repo = repository();
  const Json settings = co_await repo->getUserSettings();
  if (!self || dialogOpen_ || load != settingsLoad_) co_return;
  const auto [start, end] = dailyVisibleSlots(settings, visibleStartSlot_);
  if (start != visibleStartSlot_ || end != visibleEndSlot_) {
    visibleStartSlot_ = start;
    visibleEndSlot_ = end;
    emit visibleSlotsChanged();
    refreshGrid();
  }
}

// Another user, a sign-out or a demo: the shown day was read from the store before, and what was typed on it
// belongs there. The drafts are written there first, then the day's fields are made again (a field still
// holding typed text writes it there as it goes, while the page still builds on the day it read), and the
// saves waiting for that store go at once in savers of their own: nothing of them is taken as the start of
// an edit for the new store, and a write that fails is kept for its own store. Then the day, its cycle, its
// blocks, the sleep figures and the visible hours are dropped in the same turn and load from the new store
// (its watches are opened again already, or when the page is on top again); a load still on its way from the
// previous store is dropped when it arrives.
void DailyPageState::dropDayOfAnotherRepository(const std::shared_ptr<PlannerRepositoryInterface>& previous) {
  if (!streamsOpen_) return;
  previousRepo_ = previous;
  commitDrafts();
  ++storeCount_;
  emit storeChanged();
  earlierSavers_->erase(std::remove_if(earlierSavers_->begin(), earlierSavers_->end(),
                                       [](const auto& savers) {
                                         return !savers.first->hasPending() && !savers.second->hasPending() &&
                                                savers.first->runningWrites() == 0 &&
                                                savers.second->runningWrites() == 0;
                                       }),
                        earlierSavers_->end());
  earlierSavers_->emplace_back(sections_, reflectionSaver_);
  runDetached(flushSavers(sections_, reflectionSaver_, {}), QStringLiteral("DailyPage.flushForPreviousStore"));
  sections_ = std::make_shared<SectionSaver>(saveDebounceMs_);
  reflectionSaver_ = std::make_shared<SectionSaver>(saveDebounceMs_);
  registerPendingWrites();
  previousRepo_.reset();
  // A dialog still open on the previous store's block or night ends as cancelled: it writes nothing.
  if (editor_) editor_->finish(QString());
  if (sleepEditor_) sleepEditor_->finish(QString());

  template_ = Json::object();
  templatesByWeek_.clear();
  cycle_.reset();
  blocks_.clear();
  dayBlocks_.clear();
  if (resize_.active()) {
    resize_ = {};
    emit resizeChanged();
  }
  sleepHoursToday_.reset();
  sleepHoursNextDay_.reset();
  nextDayFirstBlockStart_.reset();
  sevenDayValues_.clear();
  sevenDayAverage_ = 0;
  setLoaded(false, false);
  if (visibleStartSlot_ != kDefaultStartSlot || visibleEndSlot_ != kDefaultEndSlot) {
    visibleStartSlot_ = kDefaultStartSlot;
    visibleEndSlot_ = kDefaultEndSlot;
    emit visibleSlotsChanged();
  }
  emit blocksChanged();
  rebuildCards();
  emit sleepChanged();
  loadSleepForDay();
  runGuarded(loadSettings(++settingsLoad_), QStringLiteral("DailyPage.loadSettings"));
}

void DailyPageState::applyTemplate(const QDate& weekStart, const Json& map) {
  templatesByWeek_.insert(weekStart, map);
  if (weekStart != templateWeekStart_) return;
  template_ = map;
  rebuildCards();
  emit sleepChanged();
  setLoaded(true, blocksLoaded_);
}

void DailyPageState::setLoaded(bool templateLoaded, bool blocksLoaded) {
  const bool before = loaded();
  templateLoaded_ = templateLoaded;
  blocksLoaded_ = blocksLoaded;
  if (loaded() != before) emit loadedChanged();
  if (loaded()) showCards();
}

void DailyPageState::showCards() {
  if (cardsShown_) return;
  showWait_.stop();
  cardsShown_ = true;
  emit cardsShownChanged();
}

void DailyPageState::applyCycle(const std::optional<PlannerCycle>& cycle) {
  if (!cycle) {
    runDetached(ensureCycle(repository(), cycleIndex_, cycleStart_), QStringLiteral("DailyPage.ensureCycleExists"));
    return;
  }
  // Cycle numbers repeat across years: a delivered cycle that does not hold the shown day is no cycle.
  const QDate first = PlannerDateUtils::toLocalCalendarDate(cycle->startDate);
  const QDate last = PlannerDateUtils::toLocalCalendarDate(cycle->endDate);
  if (first <= selectedDate_ && selectedDate_ <= last) {
    cycle_ = cycle;
  } else {
    cycle_.reset();
  }
  rebuildCards();
}

QCoro::Task<> DailyPageState::loadCarryOver(quint64 load, QDate nextDay) {
  QPointer<PageState> self = guardedSelf();
  const std::shared_ptr<PlannerRepositoryInterface> repo = repository();
  try {
    QList<PlannerTimeBlock> blocks = co_await repo->getTimeBlocksForDay(nextDay);
    if (!self || dialogOpen_ || load != sleepLoad_) co_return;
    std::optional<QDateTime> first;
    for (const PlannerTimeBlock& b : blocks) {
      if (!isRealScheduleBlock(b.category)) continue;
      if (!first || b.startAt < *first) first = b.startAt.toLocalTime();
    }
    nextDayFirstBlockStart_ = first;
    refreshGrid();
  } catch (...) {
    logLine(QStringLiteral("Error loading tomorrow blocks for carry-over: ") +
            runtime::describeError(std::current_exception()));
  }
}

void DailyPageState::setGridWidth(double width) {
  if (qFuzzyCompare(width + 1, gridWidth_ + 1)) return;
  gridWidth_ = width;
  emit gridWidthChanged();
  refreshGrid();
}

TimeGridInput DailyPageState::gridInput() const {
  TimeGridInput in;
  in.blocks = edits_.shown(blocks_);
  in.days = {selectedDate_};
  in.startSlot = visibleStartSlot_;
  in.endSlot = visibleEndSlot_;
  in.width = gridWidth_;
  in.isKorean = isKorean();
  in.overlays = dailySleepOverlays(dayBlocks_, sleepHoursToday_, sleepHoursNextDay_, nextDayFirstBlockStart_,
                                   visibleStartSlot_, visibleEndSlot_);
  const int weekday = selectedDate_.dayOfWeek();
  in.badgeFor = [badges = std::make_shared<const PriorityBadges>(template_), weekday](const PlannerTimeBlock& b) {
    return badges->onWeekday(b.title, weekday);
  };
  if (resize_.active()) in.preview = resize_.preview();
  if (isReady()) in.now = now();
  return in;
}

void DailyPageState::refreshGrid() {
  if (!isReady() || !selectedDate_.isValid()) return;
  grid_.update(gridInput());
}

void DailyPageState::moveTo(const QDate& day) {
  if (!day.isValid() || day == selectedDate_) return;
  selectedDate_ = day;
  const QDate weekStart = dailyWeekStart(day);
  if (weekStart != templateWeekStart_) {
    templateWeekStart_ = weekStart;
    template_ = Json::object();
    setLoaded(false, blocksLoaded_);
    templateWatch_.restart();
  }
  if (day != blocksDay_) {
    blocksDay_ = day;
    blocks_.clear();
    dayBlocks_.clear();
    emit blocksChanged();
    setLoaded(templateLoaded_, false);
    blocksWatch_.restart();
  }
  emit dayChanged();
  rebuildCards();
  onDateChanged();
}

void DailyPageState::onDateChanged() {
  loadSleepForDay();
  subscribeToCycle();
}

void DailyPageState::subscribeToCycle() {
  cycleStart_ = dailyCycleStart(selectedDate_);
  cycleIndex_ = PlannerDateUtils::cycleIndexForStart(cycleStart_);
  cycleWatch_.restart();
}

void DailyPageState::previousDay() {
  runSafely(QStringLiteral("DailyPage.previousDay"), [this] {
    writeEverything();
    moveTo(selectedDate_.addDays(-1));
  });
}

void DailyPageState::nextDay() {
  runSafely(QStringLiteral("DailyPage.nextDay"), [this] {
    writeEverything();
    moveTo(selectedDate_.addDays(1));
  });
}

void DailyPageState::goToday() {
  runSafely(QStringLiteral("DailyPage.goToday"), [this] {
    writeEverything();
    moveTo(today());
  });
}

void DailyPageState::goHome() {
  runSafely(QStringLiteral("DailyPage.goHome"), [this] {
    writeEverything();
    container().read(appRouterProvider)->go(QStringLiteral("/home"));
  });
}

void DailyPageState::openWeekly() {
  runSafely(QStringLiteral("DailyPage.openWeekly"), [this] {
    writeEverything();
    container().read(appRouterProvider)->go(QStringLiteral("/weekly"));
  });
}

void DailyPageState::chooseMode(const QString& mode) {
  if (mode == QStringLiteral("daily")) return;
  runSafely(QStringLiteral("DailyPage.chooseMode"), [this, mode] {
    writeEverything();
    container().read(appRouterProvider)->goNamed(QStringLiteral("weekly"), {{QStringLiteral("mode"), mode}});
  });
}

void DailyPageState::goBack() {
  runSafely(QStringLiteral("DailyPage.goBack"), [this] {
    writeEverything();
    container().read(appRouterProvider)->pop();
  });
}

void DailyPageState::tick() {
  if (dialogOpen_ || !selectedDate_.isValid() || textFieldHasFocus()) return;
  if (selectedDate_ != today()) return;
  ++redrawCount_;
  emit redrawn();
  refreshGrid();
}

bool DailyPageState::textFieldHasFocus() const {
  const auto* item = qobject_cast<const QQuickItem*>(parent());
  QQuickWindow* window = item ? item->window() : nullptr;
  QQuickItem* focus = window ? window->activeFocusItem() : nullptr;
  return focus && focus->flags().testFlag(QQuickItem::ItemAcceptsInputMethod);
}

void DailyPageState::writeEverything() {
  if (!isReady()) return;
  commitDrafts();
  runDetached(flushSavers(sections_, reflectionSaver_, *earlierSavers_), QStringLiteral("DailyPage.flush"));
}

QCoro::Task<> DailyPageState::flushPendingSaves() {
  commitDrafts();
  return flushSavers(sections_, reflectionSaver_, *earlierSavers_);
}

std::optional<QDate> DailyPageState::dayFromKey(const QString& day) const {
  if (day.isEmpty()) return selectedDate_.isValid() ? std::optional<QDate>(selectedDate_) : std::nullopt;
  return PlannerDateUtils::parseRouteDate(day);
}

std::shared_ptr<DailyPageState::SaveContext> DailyPageState::saveContext() {
  auto ctx = std::make_shared<SaveContext>();
  ctx->repository = previousRepo_ ? previousRepo_ : repository();
  ctx->messageBar = container().read(messageBarProvider);
  ctx->korean = isKorean();
  return ctx;
}

Json DailyPageState::latestItems(const QDate& weekStart, const QString& sectionKey, int count) const {
  if (const Json* pending = sections_->pendingValue(sectionSaveKey(weekStart, sectionKey))) {
    return sectionItems(Json{{toStd(sectionKey), *pending}}, sectionKey, count);
  }
  const Json map = weekStart == templateWeekStart_ ? template_ : templatesByWeek_.value(weekStart, Json::object());
  return sectionItems(map, sectionKey, count);
}

Json DailyPageState::latestHabitItems(const QDate& weekStart) const {
  const Json habits = cycle_ ? cycle_->habitItems : Json::array();
  return withHabitNames(latestItems(weekStart, kCheckHabit, habitRowCount(habits)), habits);
}

void DailyPageState::scheduleSection(const QDate& weekStart, const QString& sectionKey, Json items) {
  const std::shared_ptr<SaveContext> ctx = saveContext();
  WriteTarget target{ctx->repository, ctx->messageBar, ctx->korean, sections_, sectionSaveKey(weekStart, sectionKey),
                     weekStart,       sectionKey};
  sections_->schedule(target.saveKey, items, [target, items] { return writeSection(target, items); });
}

void DailyPageState::keepDraft(const QString& day, const QString& part, int row, const QString& text) {
  runSafely(QStringLiteral("DailyPage.keepDraft"), [&] {
    const std::optional<QDate> d = dayFromKey(day);
    if (!d) return;
    const int weekday = d->dayOfWeek();
    QString key;
    if (part == kFocus)
      key = focusKey(weekday);
    else if (part == kAction)
      key = todoKey(weekday);
    else if (part == kHabit)
      key = kCheckHabit;
    else
      return;
    drafts_[DraftKey{dailyWeekStart(*d), key, row}] = Draft{*d, part, text, ++draftOrder_};
  });
}

void DailyPageState::saveText(const QString& day, const QString& part, int row, const QString& text) {
  runSafely(QStringLiteral("DailyPage.saveText"), [&] {
    const std::optional<QDate> d = dayFromKey(day);
    if (!d) return;
    const int weekday = d->dayOfWeek();
    const QString key = part == kFocus ? focusKey(weekday) : part == kAction ? todoKey(weekday) : kCheckHabit;
    drafts_.erase(DraftKey{dailyWeekStart(*d), key, row});
    commitText(*d, part, row, text.trimmed());
  });
}

void DailyPageState::commitDrafts() {
  if (drafts_.empty()) return;
  std::vector<std::pair<DraftKey, Draft>> waiting(drafts_.begin(), drafts_.end());
  drafts_.clear();
  std::sort(waiting.begin(), waiting.end(),
            [](const auto& a, const auto& b) { return a.second.order < b.second.order; });
  for (const auto& [key, draft] : waiting) commitText(draft.day, draft.part, key.row, draft.text.trimmed());
}

void DailyPageState::commitText(const QDate& day, const QString& part, int row, const QString& text) {
  const QDate weekStart = dailyWeekStart(day);
  const int weekday = day.dayOfWeek();
  if (part == kFocus) {
    Json items = latestItems(weekStart, focusKey(weekday), 1);
    items[0] = itemWithText(items[0], text);
    scheduleSection(weekStart, focusKey(weekday), std::move(items));
  } else if (part == kAction) {
    if (row < 0 || row >= kActionCount) return;
    Json items = latestItems(weekStart, todoKey(weekday), kActionCount);
    items[static_cast<size_t>(row)] = itemWithText(items[static_cast<size_t>(row)], text);
    scheduleSection(weekStart, todoKey(weekday), std::move(items));
  } else if (part == kHabit) {
    Json items = latestHabitItems(weekStart);
    if (row < 0 || row >= static_cast<int>(items.size())) return;
    items[static_cast<size_t>(row)] = itemWith(items[static_cast<size_t>(row)], QStringLiteral("text"), text);
    scheduleSection(weekStart, kCheckHabit, std::move(items));
    renameCycleHabit(row, text);
  }
}

void DailyPageState::renameCycleHabit(int row, const QString& text) {
  if (!cycle_) return;
  Json habits = renamedHabitList(cycle_->habitItems, row, text, drawHabitId);
  const std::shared_ptr<SaveContext> ctx = saveContext();
  runDetached(saveHabitList(ctx->repository, ctx->messageBar, ctx->korean, cycle_->id, std::move(habits)),
              QStringLiteral("DailyPage.saveCycleHabitItems"));
}

void DailyPageState::setActionStatus(const QString& day, int row, const QString& status) {
  runSafely(QStringLiteral("DailyPage.setActionStatus"), [&] {
    const std::optional<QDate> d = dayFromKey(day);
    if (!d || row < 0 || row >= kActionCount) return;
    const QDate weekStart = dailyWeekStart(*d);
    const QString key = todoKey(d->dayOfWeek());
    Json items = latestItems(weekStart, key, kActionCount);
    items[static_cast<size_t>(row)] = itemWith(items[static_cast<size_t>(row)], QStringLiteral("status"), status);
    scheduleSection(weekStart, key, std::move(items));
  });
}

QString DailyPageState::actionStatus(int row) const {
  if (!selectedDate_.isValid() || row < 0 || row >= kActionCount) return QStringLiteral("none");
  const Json items = latestItems(templateWeekStart_, todoKey(selectedDate_.dayOfWeek()), kActionCount);
  return statusOf(items[static_cast<size_t>(row)]);
}

void DailyPageState::toggleHabit(const QString& day, int row) {
  runSafely(QStringLiteral("DailyPage.toggleHabit"), [&] {
    const std::optional<QDate> d = dayFromKey(day);
    if (!d) return;
    const QDate weekStart = dailyWeekStart(*d);
    Json items = latestHabitItems(weekStart);
    if (row < 0 || row >= static_cast<int>(items.size())) return;
    const QString dayKey = QStringLiteral("d%1").arg(d->dayOfWeek());
    // The box flips from what is drawn: the stored week, not an edit still waiting.
    bool marked = false;
    if (*d == selectedDate_ && row < habits_.rowCount()) {
      marked = habits_.get(row).value(QStringLiteral("marked")).toBool();
    } else {
      marked = itemValueText(items[static_cast<size_t>(row)].value(toStd(dayKey), Json(""))) == QStringLiteral("x");
    }
    items[static_cast<size_t>(row)] =
        itemWith(items[static_cast<size_t>(row)], dayKey, marked ? QString() : QStringLiteral("x"));
    scheduleSection(weekStart, kCheckHabit, std::move(items));
  });
}

void DailyPageState::editReflection(const QString& day, const QString& name, const QString& text) {
  runSafely(QStringLiteral("DailyPage.editReflection"), [&] {
    const std::optional<QDate> d = dayFromKey(day);
    if (!d || !isQuestion(name)) return;
    const QDate weekStart = dailyWeekStart(*d);
    const QString fieldKey = reflectionKey(d->dayOfWeek(), name);
    const QString value = text.trimmed();
    const std::shared_ptr<SaveContext> ctx = saveContext();
    WriteTarget target{
        ctx->repository, ctx->messageBar, ctx->korean, reflectionSaver_, sectionSaveKey(weekStart, fieldKey),
        weekStart,       fieldKey};
    reflectionSaver_->schedule(
        target.saveKey, Json(toStd(value)), [target, value] { return writeReflection(target, value); },
        [fieldKey](std::exception_ptr error) {
          logLine(QStringLiteral("DailyPage: _saveReflectionField failed for ") + fieldKey + QStringLiteral(": ") +
                  runtime::describeError(error));
        });
  });
}

void DailyPageState::toggleDeepReflection() {
  showDeepReflection_ = !showDeepReflection_;
  emit showDeepReflectionChanged();
}

QVariantMap DailyPageState::reflectionTakeOver(const QString& previousInitial, const QString& newInitial, bool hasFocus,
                                               bool composing, const QString& fieldText, int caret) const {
  const ReflectionTakeOver r =
      reflectionOutsideText(previousInitial, newInitial, hasFocus, composing, fieldText, caret);
  return {{QStringLiteral("apply"), r.apply}, {QStringLiteral("text"), r.text}, {QStringLiteral("caret"), r.caret}};
}

void DailyPageState::rebuildCards() {
  if (!selectedDate_.isValid()) return;
  refreshGrid();
  const bool ko = isKorean();
  const int weekday = selectedDate_.dayOfWeek();

  const QString focus = textOf(sectionItems(template_, focusKey(weekday), 1)[0]);
  if (focus != focusText_) {
    focusText_ = focus;
    emit cardsChanged();
  }

  const Json todos = sectionItems(template_, todoKey(weekday), kActionCount);
  std::vector<int> important;
  for (int i = 0; i < kActionCount; ++i) {
    if (isImportant(statusOf(todos[static_cast<size_t>(i)]))) important.push_back(i);
  }
  QList<DailyActionRow> actionRows;
  for (int i = 0; i < kShownActions; ++i) {
    const Json& item = todos[static_cast<size_t>(i)];
    QString badge;
    if (!important.empty() && important[0] == i) badge = QStringLiteral("P2");
    if (important.size() > 1 && important[1] == i) badge = QStringLiteral("P3");
    actionRows.push_back({i, textOf(item), statusOf(item), badge});
  }
  actions_.setItems(actionRows);

  const QString importantPlaceholder =
      ko ? QStringLiteral("중요 Action을 지정해 주세요") : QStringLiteral("Please set an important Action");
  // Text of spaces only counts as none: the placeholder for the Focus, the empty style for an Action.
  auto priority = [&](const QString& label, QColor color, std::optional<QString> text, const QString& placeholder) {
    if (!text) return DailyPriorityRow{label, color, placeholder, true};
    return DailyPriorityRow{label, color, text->trimmed(), text->trimmed().isEmpty()};
  };
  auto importantText = [&](size_t n) -> std::optional<QString> {
    if (important.size() <= n) return std::nullopt;
    return textOf(todos[static_cast<size_t>(important[n])]);
  };
  priorities_.setItems({
      priority(QStringLiteral("P1"), QColor(0xFF, 0x57, 0x22),
               focus.trimmed().isEmpty() ? std::nullopt : std::optional<QString>(focus),
               ko ? QStringLiteral("Focus를 설정해 주세요") : QStringLiteral("Please set a Focus")),
      priority(QStringLiteral("P2"), QColor(0xFF, 0xC1, 0x07), importantText(0), importantPlaceholder),
      priority(QStringLiteral("P3"), QColor(0x4C, 0xAF, 0x50), importantText(1), importantPlaceholder),
  });

  const Json habits = cycle_ ? cycle_->habitItems : Json::array();
  const Json rows = withHabitNames(sectionItems(template_, kCheckHabit, habitRowCount(habits)), habits);
  const std::string dayKey = QStringLiteral("d%1").arg(weekday).toStdString();
  QList<DailyHabitRow> habitRows;
  for (size_t i = 0; i < rows.size(); ++i) {
    const bool marked = rows[i].contains(dayKey) && itemValueText(rows[i][dayKey]) == QStringLiteral("x");
    habitRows.push_back({static_cast<int>(i), textOf(rows[i]), marked});
  }
  habits_.setItems(habitRows);

  QList<DailyReflectionRow> questions;
  for (const ReflectionQuestion& q : kQuestions) {
    const std::string key = reflectionKey(weekday, QLatin1String(q.name)).toStdString();
    const QString answer = template_.is_object() && template_.contains(key) ? itemValueText(template_[key]) : QString();
    questions.push_back({QLatin1String(q.name), QString::fromUtf8(ko ? q.korean : q.english),
                         QString::fromUtf8(q.epigraph), answer, QLatin1String(q.name) == QStringLiteral("growth")});
  }
  reflections_.setItems(questions);
}

}  // namespace tarvo
