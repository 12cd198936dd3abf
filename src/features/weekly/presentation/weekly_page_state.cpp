/*
 * Holds the shown week and mode for the weekly planner page and keeps repository watches open on
 * that week's cycle, template and blocks. Navigation goes through setPosition(), which compares
 * the old and new position, restarts the watches whose week or range moved, rebuilds the models
 * and then emits the signals. The weeks before and after are kept in ahead_, so a step can show
 * one without a loading state, and a commit in the local store marks both unread. Order matters
 * here: restartDataWatches() takes from ahead_ and fills leftWeek_ before aimReadAhead() reuses
 * the slots. Pointer gestures work on drag and resize state and end in block writes. Loads that
 * wait check a guarded pointer before they touch the page again.
 */
#include "features/weekly/presentation/weekly_page_state.h"

#include "core/composition/planner_repository_provider.h"
#include "core/services/category_names_service.h"
#include "core/services/section_items.h"
#include "core/utils/time_block_day_segments.h"
#include "data/utils/planner_date_utils.h"
#include "features/weekly/domain/weekly_grid_rules.h"
#include "platform/log.h"
#include "platform/run_detached.h"
#include "platform/runtime/error_hook.h"

#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>

namespace tarvo {

namespace {

constexpr int kRefreshIntervalMs = 30'000;

// Typed dates are taken as they are and date-times are reduced to their local calendar day. Other
// types go through their text form, and a missing value gives no date.
std::optional<QDate> dateParam(const QVariant& value) {
  if (!value.isValid() || value.isNull()) return std::nullopt;
  if (value.metaType().id() == QMetaType::QDate) return value.toDate();
  if (value.metaType().id() == QMetaType::QDateTime) return PlannerDateUtils::toLocalCalendarDate(value.toDateTime());
  return PlannerDateUtils::parseRouteDate(value.toString());
}

// Text that is not a number gives no value instead of 0: "12" yields 12 and "abc" yields nothing,
// so a malformed week leaves the position alone.
std::optional<int> intParam(const QVariant& value) {
  if (!value.isValid() || value.isNull()) return std::nullopt;
  bool ok = false;
  const int n = value.toInt(&ok);
  return ok ? std::optional<int>(n) : std::nullopt;
}

// A missing parameter reads as empty text, so applyRouteUpdate() sees no difference between an
// absent mode and an empty one.
QString textParam(const QVariant& value) { return value.isValid() && !value.isNull() ? value.toString() : QString(); }

// The times of the blocks the grid shows for a week in a mode.
std::pair<QDateTime, QDateTime> blockRangeOf(const QDate& weekStart, WeeklyMode mode) {
  // The days become local times through startOfDay(), which gives the first moment that exists on
  // that day, even where a clock change skips midnight.
  const auto [start, end] = blockRangeDays(weekStart, mode);
  return {start.startOfDay(), end.startOfDay()};
}

// A cycle counts for the shown week only when its dates reach into that week.
bool cycleHoldsWeek(const PlannerCycle& cycle, const QDate& weekStart) {
  const QDate start = PlannerDateUtils::toLocalCalendarDate(cycle.startDate);
  const QDate end = PlannerDateUtils::toLocalCalendarDate(cycle.endDate);
  // Both ends are inclusive. With the week running from weekStart to weekStart + 6, a cycle that
  // starts on day + 6 or ends on weekStart itself still counts, while one starting on day + 7 does
  // not. An invalid date on either side rules the cycle out.
  return start.isValid() && end.isValid() && start <= weekStart.addDays(6) && end >= weekStart;
}

}  // namespace

WeeklyPageState::WeeklyPageState(QObject* parent)
    : PageState(parent), saver_(std::make_shared<SectionSaver>()), days_(this), objectiveBoxes_(this) {
  // The timer is only configured here; onReady() starts it once a week has been chosen.
  refreshTimer_.setInterval(kRefreshIntervalMs);
  connect(&refreshTimer_, &QTimer::timeout, this, &WeeklyPageState::tick);
}

void WeeklyPageState::setSaveDebounceMs(int debounceMs) { saver_->setDebounceMs(debounceMs); }

WeeklyPageState::~WeeklyPageState() {
  refreshTimer_.stop();
  cycleWatch_.stop();
  // The callbacks of these watches write into ahead_, so they are stopped while the array still
  // exists.
  for (WeekAhead& week : ahead_) {
    week.templateWatch.stop();
    week.blocksWatch.stop();
  }
  // What waits is written now, on the repository each edit was made on.
  if (saver_->hasPending()) runDetached(saver_->flush(), QStringLiteral("WeeklyPage.flushPendingSectionSaves"));
}

// Sets the position first, because the cycle index, the template week and the block range used by
// the watches below are derived from it.
void WeeklyPageState::onReady() {
  const WeekPosition today = weekOfToday(this->today());
  position_ = today;
  weekOneStart_ = today.cycleStart;
  // Applied before the watch keys are taken, so the first subscriptions already follow the route's
  // mode and week. A weekStart parameter is resolved later, in its own turn of the event loop.
  if (startApplied_) applyStart(routeParams_);
  refreshTimer_.start();

  // The registered callback holds the saver and not the page, so waiting edits can still be
  // flushed through it without reaching into the page.
  auto saver = saver_;
  pendingRegistration_ =
      container().read(pendingWritesProvider)->add(QStringLiteral("WeeklyPage"), [saver]() -> QCoro::Task<> {
        co_await saver->flush();
      });

  runGuarded(loadPrefs(), QStringLiteral("WeeklyPage.loadPrefs"));
  // Recorded before the provider is followed: dropWeekOfAnotherRepository() compares against it
  // and does nothing while the repository is the same.
  weekRepo_ = repository();
  follow(plannerRepositoryProviderBase(), [this] { dropWeekOfAnotherRepository(); },
         QStringLiteral("WeeklyPage.repository"));
  loadSleepHours();

  PageWatchOptions cycleOptions;
  cycleOptions.label = QStringLiteral("WeeklyPage.cycle");
  cycleOptions.follows = {&plannerRepositoryProviderBase()};
  cycleOptions.onError = [](std::exception_ptr error) {
    logLine(QStringLiteral("WeeklyPage: watchCycleByIndex stream error: ") + runtime::describeError(error));
  };
  cycleIndex_ = PlannerDateUtils::cycleIndexForStart(position_.cycleStart);
  // The opening function reads cycleIndex_ when it runs, which is why subscribeToCycle() changes
  // the member first and then restarts the watch. It also forgets the old cycle, so one from
  // another repository is not kept.
  cycleWatch_ = watch<std::optional<PlannerCycle>>(
      [this] {
        cycleRepo_ = repository();
        currentCycle_.reset();
        ensureRequested_ = false;
        return cycleRepo_->watchCycleByIndex(cycleIndex_);
      },
      [this](const std::optional<PlannerCycle>& cycle) { onCycle(cycle); }, cycleOptions);

  // templateWeek_ and blocksRange_ record what the watches are open on, not what is shown.
  // restartDataWatches() finds out what moved by comparing them with the current position.
  templateWeek_ = weekStart();
  templateWatch_ =
      watchRepository([this](PlannerRepositoryInterface& repo) { return repo.watchWeeklyTemplate(templateWeek_); },
                      [this](const Json& map) { onTemplate(map); }, QStringLiteral("WeeklyPage.template"));
  blocksRange_ = blockRange();
  blocksWatch_ = watchRepository(
      [this](PlannerRepositoryInterface& repo) {
        return repo.watchTimeBlocksForRange(blocksRange_.first, blocksRange_.second);
      },
      [this](const QList<PlannerTimeBlock>& blocks) { onBlocks(blocks); }, QStringLiteral("WeeklyPage.blocks"));
  startReadAhead();

  refreshDays();
  refreshObjectiveBoxes();
  refreshSections();
  refreshGrid();
  emit weekChanged();
  emit modeChanged();
  // The narrow-window mode is chosen once the route and the width have arrived.
  QTimer::singleShot(0, this, [this] { resolveNarrowMode(); });
}

// Section edits still waiting for their debounce delay are written when another page covers this
// one.
void WeeklyPageState::onCovered() { flushPendingSaves(); }

// ---- route and layout

void WeeklyPageState::setRouteParams(const QVariantMap& params) {
  // The first non-empty map is the start of the page and the later ones are updates. A start map
  // that comes before the page is ready is kept in routeParams_ and applied by onReady().
  if (!startApplied_) {
    if (params.isEmpty()) return;  // the binding's first value, before the router's
    startApplied_ = true;
    routeParams_ = params;
    if (isReady()) applyStart(params);
    emit routeParamsChanged();
    return;
  }
  const QVariantMap previous = routeParams_;
  routeParams_ = params;
  if (isReady()) applyRouteUpdate(previous, params);
  emit routeParamsChanged();
}

// Applies mode, then week, then date. The date lookup runs in a later turn, so when both week and
// weekStart are given and a cycle is found, weekStart decides the week and the mode becomes all.
void WeeklyPageState::applyStart(const QVariantMap& params) {
  runSafely(QStringLiteral("WeeklyPage.route"), [&] {
    if (const auto mode = weeklyModeFromText(textParam(params.value(QStringLiteral("mode"))))) {
      // Marks the mode as chosen, so that resolveNarrowMode() does not replace the route's mode
      // with a half week.
      modeResolved_ = true;
      setPosition(position_, *mode);
    }
    if (const auto week = intParam(params.value(QStringLiteral("week")))) setPosition({position_.cycleStart, *week});
    if (const auto date = dateParam(params.value(QStringLiteral("weekStart")))) {
      const QDate day = *date;
      QTimer::singleShot(0, this, [this, day] {
        runGuarded(applyInitialWeekStart(day), QStringLiteral("WeeklyPage.applyInitialWeekStart"));
      });
    }
  });
}

// An update reloads the sleep hours and may change the mode; week and weekStart are read at the
// start and not here.
void WeeklyPageState::applyRouteUpdate(const QVariantMap& previous, const QVariantMap& params) {
  loadSleepHours();
  const QString next = textParam(params.value(QStringLiteral("mode")));
  const auto mode = weeklyModeFromText(next);
  // Compared with the previous route text and not with mode_, so a mode the user picked on the
  // page survives an update that repeats the old parameter.
  if (mode && next != textParam(previous.value(QStringLiteral("mode")))) setPosition(position_, *mode);
}

void WeeklyPageState::setAvailableWidth(double width) {
  if (width == availableWidth_) return;
  // Read before the width is stored, since narrow() depends on it. The boxes and the grid are
  // refreshed only when the limit is crossed, while layoutChanged goes out for each new width.
  const bool wasNarrow = narrow();
  availableWidth_ = width;
  if (wasNarrow != narrow()) {
    refreshObjectiveBoxes();
    refreshGrid();
  }
  emit layoutChanged();
}

// A width of 0 means none has arrived yet and counts as wide.
bool WeeklyPageState::narrow() const { return availableWidth_ > 0 && availableWidth_ < kWeeklyNarrowWidth; }

bool WeeklyPageState::showBack() const {
  const QString from = textParam(routeParams_.value(QStringLiteral("from")));
  return from == QLatin1String("weekly") || from == QLatin1String("search");
}

void WeeklyPageState::resolveNarrowMode() {
  if (modeResolved_ || availableWidth_ <= 0) return;
  // Set for wide windows too, so shrinking the window afterwards does not switch the mode.
  modeResolved_ = true;
  // Qt counts Monday as 1, so Monday to Wednesday (1 to 3) open the first part and Thursday to
  // Sunday (4 to 7) the second.
  if (narrow()) setPosition(position_, this->today().dayOfWeek() > 3 ? WeeklyMode::second : WeeklyMode::first);
}

// ---- week and mode

QString WeeklyPageState::weekKey() const { return tarvo::weekKey(weekStart()); }
QString WeeklyPageState::cycleStartKey() const { return tarvo::weekKey(position_.cycleStart); }
QString WeeklyPageState::weekOneStartKey() const { return tarvo::weekKey(weekOneStart_); }

std::pair<QDateTime, QDateTime> WeeklyPageState::blockRange() const { return blockRangeOf(weekStart(), mode_); }

// The one path by which the week or mode changes. Without a mode the current one stays, and a call
// that changes neither stops before any watch or model is touched.
void WeeklyPageState::setPosition(const WeekPosition& position, std::optional<WeeklyMode> mode) {
  const WeekPosition before = position_;
  const WeeklyMode modeBefore = mode_;
  position_ = position;
  if (mode) mode_ = *mode;
  // Before the page is ready the values are just stored; onReady() builds the watches and models
  // from them.
  if (!isReady()) return;
  const bool weekMoved = before != position_;
  const bool modeMoved = modeBefore != mode_;
  if (!weekMoved && !modeMoved) return;
  // Weeks of one cycle share its watch, so it is opened again only when the cycle start differs.
  if (before.cycleStart != position_.cycleStart) subscribeToCycle();
  if (weekMoved) loadSleepHours();
  // Runs before the models are refreshed, because it replaces template_ and blocks_ and decides
  // whether the page is loading.
  restartDataWatches();
  refreshDays();
  if (modeMoved) refreshObjectiveBoxes();
  refreshSections();
  // A week read ahead is on the grid in this turn, with its days; one still loading keeps the grid as it is.
  if (loading()) {
    refreshGrid();
  } else {
    refreshGridNow();
  }
  // Must follow restartDataWatches(), which copies the new week out of ahead_ and fills leftWeek_.
  // Aiming first would empty the slot that holds the week being moved onto.
  aimReadAhead();
  // The signals come last, so bindings that read back see the new position together with models
  // already refreshed.
  if (weekMoved) emit weekChanged();
  if (modeMoved) emit modeChanged();
}

// Moves the shown week's watches to the current position. The template depends on the week alone
// and the blocks on week and mode, so a mode change that alters the range restarts just the block
// watch and leaves the template loaded.
void WeeklyPageState::restartDataWatches() {
  const bool weekMoved = templateWeek_ != weekStart();
  const bool rangeMoved = blocksRange_ != blockRange();
  if (!weekMoved && !rangeMoved) return;
  const bool wasLoading = loading();
  // A week read ahead shows at once, without a loading state; the watches opened below carry on from it
  // (they deliver the week as the store has it by then, and every change after).
  const WeekAhead* ahead = weekMoved && rangeMoved ? readAheadFor(weekStart(), blockRange()) : nullptr;
  leftWeek_.reset();
  // The old week is kept only if it was fully loaded, both watches were open and no local change
  // has come since the last move. Otherwise a move back could show outdated content as if it were
  // read.
  if (weekMoved && rangeMoved && !wasLoading && !changedSinceMove_ && templateWatch_.isOpen() &&
      blocksWatch_.isOpen())
    leftWeek_ = LeftWeek{templateWeek_, blocksRange_, template_, blocks_};
  changedSinceMove_ = false;
  if (weekMoved) {
    // The key is set before restart(), because the opening function reads templateWeek_ to know
    // which week to ask for.
    templateWeek_ = weekStart();
    template_ = ahead ? ahead->templateMap : Json::object();
    templateLoaded_ = ahead != nullptr;
    templateWatch_.restart();
    emit templateChanged();
  }
  if (rangeMoved) {
    blocksRange_ = blockRange();
    blocks_ = ahead ? ahead->blocks : QList<PlannerTimeBlock>();
    blocksLoaded_ = ahead != nullptr;
    blocksWatch_.restart();
    emit blocksChanged();
  }
  // Sent only if the state really flipped: moving from one loaded week onto a week read ahead
  // stays loaded throughout.
  if (wasLoading != loading()) emit loadingChanged();
}

void WeeklyPageState::startReadAhead() {
  const std::array<QDate, 2> weeks = {tarvo::moveWeek(position_, -1).weekStart(),
                                      tarvo::moveWeek(position_, 1).weekStart()};
  // The callbacks capture the index i, which stays valid because ahead_ has a fixed size. They
  // look up the week and range when they run, so aimReadAhead() can change those fields and
  // restart the same watches.
  for (size_t i = 0; i < ahead_.size(); ++i) {
    WeekAhead& week = ahead_[i];
    week.weekStart = weeks[i];
    week.range = blockRangeOf(weeks[i], mode_);
    PageWatchOptions options;
    options.label = QStringLiteral("WeeklyPage.readAhead");
    options.follows = {&plannerRepositoryProviderBase()};
    // A week not shown has no error line: it counts as unread, and a move onto it loads it as usual.
    options.onError = [this, i](std::exception_ptr error) {
      ahead_[i].templateRead = ahead_[i].blocksRead = false;
      logLine(QStringLiteral("WeeklyPage: reading ahead failed: ") + runtime::describeError(error));
    };
    week.templateWatch = watch<TemplateMap>(
        [this, i] {
          WeekAhead& w = ahead_[i];
          w.templateRead = false;
          w.repo = repository();
          // An empty watch is returned when the repository reports no local commits: nothing would
          // tell that the held week had become outdated.
          if (!followLocalChanges(w.repo)) return Watch<TemplateMap>();
          return w.repo->watchWeeklyTemplate(w.weekStart);
        },
        [this, i](const TemplateMap& map) {
          // A map that is not an object becomes an empty one, as in onTemplate(), so the two forms
          // compare equal when the shown week's own watch answers.
          ahead_[i].templateMap = map.is_object() ? map : Json::object();
          ahead_[i].templateRead = true;
        },
        options);
    week.blocksWatch = watch<QList<PlannerTimeBlock>>(
        [this, i] {
          WeekAhead& w = ahead_[i];
          w.blocksRead = false;
          w.repo = repository();
          if (!followLocalChanges(w.repo)) return Watch<QList<PlannerTimeBlock>>();
          return w.repo->watchTimeBlocksForRange(w.range.first, w.range.second);
        },
        [this, i](const QList<PlannerTimeBlock>& blocks) {
          ahead_[i].blocks = blocks;
          ahead_[i].blocksRead = true;
        },
        options);
  }
}

// Say 5 is shown and the slots hold 4 and 6. A step to 6 needs 5 and 7: neither is held, so both
// slots are aimed anew and 5 is filled from leftWeek_. A jump to 7 needs 6 and 8: the slot with 6
// stays and the other takes 8.
void WeeklyPageState::aimReadAhead() {
  const std::array<QDate, 2> weeks = {tarvo::moveWeek(position_, -1).weekStart(),
                                      tarvo::moveWeek(position_, 1).weekStart()};
  // A week already read ahead stays where it is, with what it holds; the other side is aimed anew (the
  // week just left, when it is that side, with what it showed), and its watches are opened again.
  std::array<WeekAhead*, 2> aimed = {nullptr, nullptr};
  for (size_t t = 0; t < weeks.size(); ++t) {
    for (WeekAhead& week : ahead_) {
      // The second condition keeps one slot from being given to both sides.
      if (week.weekStart == weeks[t] && aimed[0] != &week) {
        aimed[t] = &week;
        break;
      }
    }
  }
  for (size_t t = 0; t < weeks.size(); ++t) {
    // The side without a match takes whichever slot the other side does not use, so both slots
    // stay in use.
    if (!aimed[t]) aimed[t] = aimed[1 - t] == &ahead_[0] ? &ahead_[1] : &ahead_[0];
    WeekAhead& week = *aimed[t];
    const auto range = blockRangeOf(weeks[t], mode_);
    const bool left = leftWeek_ && leftWeek_->weekStart == weeks[t] && leftWeek_->range == range;
    if (week.weekStart != weeks[t]) {
      week.weekStart = weeks[t];
      week.templateMap = Json::object();
      week.templateRead = false;  // unread until its watch answers
      week.templateWatch.restart();
      // The left week is put in after restart(), because opening the watch clears templateRead and
      // would undo it. It is skipped when the watch did not open, since nothing would then keep it
      // up to date.
      if (left && week.templateWatch.isOpen()) {
        week.templateMap = leftWeek_->templateMap;
        week.templateRead = true;
      }
    }
    // Checked apart from the week: after a mode change the slot may hold the right week but the
    // wrong range, and then just its blocks are read again.
    if (week.range != range) {
      week.range = range;
      week.blocks.clear();
      week.blocksRead = false;
      week.blocksWatch.restart();
      if (left && week.blocksWatch.isOpen()) {
        week.blocks = leftWeek_->blocks;
        week.blocksRead = true;
      }
    }
  }
  leftWeek_.reset();
}

// Another user, a sign-out or a demo: the shown week was read from the repository before, so it goes in the
// same turn and the page loads the week from the new one (its watches are opened again already). The week
// is then no longer one to read ahead as it was shown, and a sleep load still on its way is dropped.
void WeeklyPageState::dropWeekOfAnotherRepository() {
  const std::shared_ptr<PlannerRepositoryInterface> repo = repository();
  // weekRepo_ is a weak pointer, so remembering the old repository does not keep it alive. If that
  // one is already gone, lock() gives null and the current repository counts as different.
  if (weekRepo_.lock() == repo) return;
  weekRepo_ = repo;
  const bool wasLoading = loading();
  template_ = Json::object();
  templateLoaded_ = false;
  blocks_.clear();
  blocksLoaded_ = false;
  leftWeek_.reset();
  sleepHoursByDay_ = {};
  // Raises sleepSerial_, which is what makes a load still running against the old repository fail
  // its check when it returns.
  loadSleepHours();
  refreshDays();
  refreshSections();
  refreshGridNow();
  emit templateChanged();
  emit blocksChanged();
  emit sleepHoursChanged();
  if (wasLoading != loading()) emit loadingChanged();
}

bool WeeklyPageState::followLocalChanges(const std::shared_ptr<PlannerRepositoryInterface>& repo) {
  // Called from the opening functions of four watches, but the connection is made once per
  // repository; later calls just report whether it exists.
  if (followedRepo_.lock() != repo) {
    disconnect(localChanges_);
    followedRepo_ = repo;
    localChanges_ = repo->connectLocalChanges(this, [this] { onLocalChange(); });
  }
  return bool(localChanges_);
}

// A change's commit: what the weeks read ahead hold may be older than the store until their watches read
// again, and a value already on its way may be from before it. Their watches are opened again (dropping
// that value), and each counts as unread until they answer.
void WeeklyPageState::onLocalChange() {
  changedSinceMove_ = true;
  for (WeekAhead& week : ahead_) {
    // Marked unread before the watches are reopened, so a move made before they answer loads the
    // week the usual way.
    week.templateRead = week.blocksRead = false;
    week.templateWatch.restart();
    week.blocksWatch.restart();
  }
}

// Needs both template and blocks, for exactly this week and range, on watches that are still open;
// half a week is not offered. The pointer leads into ahead_, so its content must be copied before
// aimReadAhead() refills the slot.
const WeeklyPageState::WeekAhead* WeeklyPageState::readAheadFor(const QDate& weekStart,
                                                                const std::pair<QDateTime, QDateTime>& range) const {
  for (const WeekAhead& week : ahead_) {
    if (week.weekStart == weekStart && week.range == range && week.templateRead && week.blocksRead &&
        week.templateWatch.isOpen() && week.blocksWatch.isOpen())
      return &week;
  }
  return nullptr;
}

bool WeeklyPageState::weekReadAhead(int delta) const {
  const QDate week = tarvo::moveWeek(position_, delta).weekStart();
  return readAheadFor(week, blockRangeOf(week, mode_)) != nullptr;
}

void WeeklyPageState::moveWeek(int delta) {
  runSafely(QStringLiteral("WeeklyPage.moveWeek"), [&] { setPosition(tarvo::moveWeek(position_, delta)); });
}

// The number is counted within the cycle now shown; the cycle itself does not change.
void WeeklyPageState::pickWeekNumber(int week) {
  runSafely(QStringLiteral("WeeklyPage.pickWeekNumber"), [&] { setPosition({position_.cycleStart, week}); });
}

// Besides moving to today, this returns to the full week, whatever mode was chosen before.
void WeeklyPageState::goToday() {
  runSafely(QStringLiteral("WeeklyPage.goToday"),
            [&] { setPosition(todayPosition(weekOneStart_, this->today()), WeeklyMode::all); });
}

// Text that names no mode is ignored. A valid choice also stops resolveNarrowMode() from picking
// one later.
void WeeklyPageState::setMode(const QString& mode) {
  if (const auto m = weeklyModeFromText(mode)) {
    modeResolved_ = true;
    runSafely(QStringLiteral("WeeklyPage.setMode"), [&] { setPosition(position_, *m); });
  }
}

QString WeeklyPageState::dailyLocation() const {
  return QStringLiteral("/daily?date=") + PlannerDateUtils::formatRouteDate(this->today()) +
         QStringLiteral("&from=weekly");
}

// This flag affects more than the display: while it is set, arriving preferences and sleep hours
// are dropped and tick() does not redraw.
void WeeklyPageState::setDialogOpen(bool open) {
  if (open == dialogOpen_) return;
  dialogOpen_ = open;
  emit dialogOpenChanged();
}

// Finds the cycle that holds the date and shows the date's week in it. When there is no cycle or
// the lookup fails, the page stays where it is.
QCoro::Task<> WeeklyPageState::applyInitialWeekStart(QDate date) {
  QPointer<PageState> self = guardedSelf();
  try {
    std::shared_ptr<PlannerRepositoryInterface> repo = repository();
    Watch<std::optional<PlannerCycle>> cycles = repo->watchCycleForDate(date);
    // Only the first answer is needed, so the watch is cancelled right after it. The page may have
    // gone during the wait, hence the check of self below.
    const std::optional<PlannerCycle> cycle = co_await cycles.next();
    cycles.cancel();
    if (!self || !cycle) co_return;
    const WeekPosition position = weekInCycle(PlannerDateUtils::toLocalCalendarDate(cycle->startDate), date);
    weekOneStart_ = position.cycleStart;
    const QDate cycleBefore = position_.cycleStart;
    setPosition(position, WeeklyMode::all);
    // setPosition() subscribes again only when the cycle start changed. This covers the other
    // case, so the cycle is read afresh either way.
    if (cycleBefore == position_.cycleStart) subscribeToCycle();
    // weekOneStart_ may have changed although the week did not, and weekOneStartKey is announced
    // through this signal.
    emit weekChanged();
  } catch (...) {
    logLine(QStringLiteral("WeeklyPage: _applyInitialWeekStart failed: ") +
            runtime::describeError(std::current_exception()));
  }
}

// ---- cycle

void WeeklyPageState::subscribeToCycle() {
  // The index is derived from the start date and set before the restart that reads it. The old
  // cycle is cleared, so its id and habits are not used while the new one loads.
  cycleIndex_ = PlannerDateUtils::cycleIndexForStart(position_.cycleStart);
  currentCycle_.reset();
  ensureRequested_ = false;
  cycleWatch_.restart();
  refreshSections();
  emit cycleChanged();
}

void WeeklyPageState::onCycle(const std::optional<PlannerCycle>& cycle) {
  // A cycle stored under this index whose dates miss the shown week is treated like a missing one.
  if (cycle && cycleHoldsWeek(*cycle, weekStart())) {
    currentCycle_ = cycle;
  } else {
    currentCycle_.reset();
    if (!ensureRequested_) {
      // Set before the call starts, so further empty deliveries on this subscription do not ask
      // for the cycle again. Subscribing anew or a failed request clears it.
      ensureRequested_ = true;
      runGuarded(ensureCycle(cycleIndex_, position_.cycleStart), QStringLiteral("WeeklyPage.ensureCycleExists"));
    }
  }
  refreshSections();
  emit cycleChanged();
}

QCoro::Task<> WeeklyPageState::ensureCycle(int index, QDate start) {
  QPointer<PageState> self = guardedSelf();
  std::shared_ptr<PlannerRepositoryInterface> repo = repository();
  try {
    co_await repo->ensureCycleExists(index, start);
  } catch (...) {
    logLine(QStringLiteral("WeeklyPage: ensureCycleExists failed: ") +
            runtime::describeError(std::current_exception()));
    // The index is compared because the page may have moved to another cycle during the wait; the
    // flag then belongs to that cycle's request.
    if (self && index == cycleIndex_) ensureRequested_ = false;  // the next empty value tries again
  }
}

std::optional<PlannerCycle> WeeklyPageState::currentCycle() const {
  // Checked again at each read, because a move within the same cycle start does not reopen the
  // watch and the held cycle may not reach the new week.
  if (currentCycle_ && cycleHoldsWeek(*currentCycle_, weekStart())) return currentCycle_;
  return std::nullopt;
}

QString WeeklyPageState::currentCycleId() const {
  const auto cycle = currentCycle();
  return cycle ? cycle->id : QString();
}

int WeeklyPageState::habitCount() const {
  const auto cycle = currentCycle();
  // Without a cycle or with an empty habit list the count falls back to 5 rows; a cycle with 3
  // habits gives 3.
  const int n = cycle && cycle->habitItems.is_array() ? int(cycle->habitItems.size()) : 0;
  return n == 0 ? 5 : n;
}

// ---- data

void WeeklyPageState::onTemplate(const Json& map) {
  // The week's own watch answering what the page already shows (the week read ahead it was shown from).
  if (templateLoaded_ && (map.is_object() ? map : Json::object()) == template_) return;
  // Taken before the flag changes. If the template arrives while the blocks are still missing,
  // loading() stays true and loadingChanged is not sent until the blocks come.
  const bool wasLoading = loading();
  template_ = map.is_object() ? map : Json::object();
  templateLoaded_ = true;
  refreshSections();
  // At once, not on the next turn of the event loop: a frame drawn between this and the end of loading
  // would show the grid of the week before under this week's days.
  refreshGridNow();
  emit templateChanged();
  if (wasLoading != loading()) emit loadingChanged();
}

void WeeklyPageState::onBlocks(const QList<PlannerTimeBlock>& blocks) {
  if (blocksLoaded_ && blocks == blocks_) {
    // The blocks shown already (the week read ahead it was shown from): nothing to lay out again, unless
    // this answer ends a moved block's wait.
    const QList<PlannerTimeBlock> shown = edits_.shown(blocks_);
    edits_.storeAnswered();
    // Equal lists mean that ending the waits changed nothing on screen. If they differ, a block
    // was drawn at a time the store does not hold, and the code below lays the grid out again.
    if (edits_.shown(blocks_) == shown) return;
  }
  const bool wasLoading = loading();
  blocks_ = blocks;
  blocksLoaded_ = true;
  // Must come before the grid is rebuilt, because rebuildGrid() draws the blocks as edits_ shows
  // them.
  edits_.storeAnswered();
  refreshGridNow();  // before loading ends (see onTemplate)
  emit blocksChanged();
  if (wasLoading != loading()) emit loadingChanged();
}

QCoro::Task<> WeeklyPageState::loadPrefs() {
  QPointer<PageState> self = guardedSelf();
  std::shared_ptr<PlannerRepositoryInterface> repo = repository();
  try {
    const Json settings = co_await repo->getUserSettings();
    if (!self || dialogOpen_ || !settings.is_object()) co_return;
    // Starts from the current hours, so a setting that is missing or not an integer leaves its
    // hour unchanged.
    int start = visibleStartHour_;
    int end = visibleEndHour_;
    // The stored number is limited to -1000..1000 as a long long before it is narrowed to int, so
    // a value like 5000000000 becomes 1000 instead of wrapping. clampVisibleHours() then settles
    // both hours together.
    if (const auto it = settings.find("visibleStartHour"); it != settings.end() && it->is_number_integer())
      start = int(std::clamp<long long>(it->get<long long>(), -1000, 1000));
    if (const auto it = settings.find("visibleEndHour"); it != settings.end() && it->is_number_integer())
      end = int(std::clamp<long long>(it->get<long long>(), -1000, 1000));
    std::tie(visibleStartHour_, visibleEndHour_) = clampVisibleHours(start, end);
    // Rebuilt from nothing, so a label removed from the settings disappears here too. Empty labels
    // are left out of the map.
    categoryLabels_.clear();
    for (const QString& key : categoryKeys()) {
      const auto it = settings.find(toStd(QStringLiteral("categoryLabel_") + key));
      if (it != settings.end() && it->is_string() && !it->get<std::string>().empty())
        categoryLabels_.insert(key, toQ(it->get<std::string>()));
    }
    refreshGrid();
    emit settingsChanged();
  } catch (...) {
    logLine(QStringLiteral("Error loading preferences: ") + runtime::describeError(std::current_exception()));
  }
}

void WeeklyPageState::loadSleepHours() {
  if (!isReady()) return;
  // Each load gets the next serial. If the user leaves a week while load 7 runs, load 8 starts and
  // the result of 7 is dropped, even when it arrives last.
  runGuarded(loadSleepHoursFor(weekStart(), ++sleepSerial_), QStringLiteral("WeeklyPage.loadSleepHours"));
}

QCoro::Task<> WeeklyPageState::loadSleepHoursFor(QDate weekStart, quint64 serial) {
  QPointer<PageState> self = guardedSelf();
  std::shared_ptr<PlannerRepositoryInterface> repo = repository();
  // The week and the following Monday (its night may start on the shown Sunday).
  SleepHours hours;
  try {
    hours = co_await repo->getSleepHoursForRange(weekStart, weekStart.addDays(8));
  } catch (...) {
    logLine(QStringLiteral("Error loading sleep hours: ") + runtime::describeError(std::current_exception()));
    // A failed load leaves the hours already held in place.
    co_return;
  }
  // A load that ends while a dialog is open is dropped; the row keeps the older values.
  if (!self || serial != sleepSerial_ || dialogOpen_) co_return;
  sleepHoursByDay_ = hours;
  refreshGrid();
  refreshDays();
  emit sleepHoursChanged();
}

// ---- periodic redraw

bool WeeklyPageState::textInputFocused() const {
  // Climbs to the nearest ancestor that is a Qt Quick item and asks its window for the focus;
  // without such an ancestor the answer is false. The class names are compared as text because Qt
  // keeps those classes out of its public headers.
  for (QObject* o = parent(); o; o = o->parent()) {
    if (auto* item = qobject_cast<QQuickItem*>(o)) {
      QQuickWindow* window = item->window();
      QQuickItem* focus = window ? window->activeFocusItem() : nullptr;
      return focus && (focus->inherits("QQuickTextInput") || focus->inherits("QQuickTextEdit"));
    }
  }
  return false;
}

void WeeklyPageState::tick() {
  // Skips the redraw under another page, behind a dialog or while the user is typing.
  if (!isReady() || !isOnTop() || dialogOpen_ || textInputFocused()) return;
  const QDateTime now = this->now();
  // The range includes Monday's first moment and excludes the next Monday's, so another week does
  // not redraw for a time line it does not contain.
  if (now >= weekStart().startOfDay() && now < weekStart().addDays(7).startOfDay()) {
    refreshGrid();
    emit clockTick();
  }
}

// ---- the grid

void WeeklyPageState::setGridWidth(double width) {
  if (width == gridWidth_) return;
  gridWidth_ = width;
  refreshGrid();
  emit gridWidthChanged();
}

void WeeklyPageState::setKorean(bool korean) {
  if (korean == korean_) return;
  korean_ = korean;
  refreshGrid();
  emit koreanChanged();
}

void WeeklyPageState::refreshGrid() {
  if (gridRefreshPending_) return;
  gridRefreshPending_ = true;
  QMetaObject::invokeMethod(this, &WeeklyPageState::applyGridRefresh, Qt::QueuedConnection);
}

void WeeklyPageState::applyGridRefresh() {
  // The queued call finds the flag cleared when grid() or refreshGridNow() has done the work in
  // the meantime, and then does nothing.
  if (!gridRefreshPending_) return;
  gridRefreshPending_ = false;
  rebuildGrid();
}

void WeeklyPageState::refreshGridNow() {
  gridRefreshPending_ = false;
  rebuildGrid();
}

void WeeklyPageState::rebuildGrid() {
  if (!isReady()) return;
  // While another range's blocks load, the grid keeps its rows (the page hides them meanwhile): the blocks
  // that arrive then take the old rows' delegates instead of every delegate being removed and built anew.
  if (!blocksLoaded_ && grid_.rowCount() > 0) return;
  TimeGridInput in;
  in.blocks = edits_.shown(blocks_);
  in.days = shownDays();
  // Slots are quarter hours: the default hours 5 and 23 give slots 20 to 92, which is 72 slots or
  // 18 hours.
  in.startSlot = visibleStartHour_ * 4;
  in.endSlot = visibleEndHour_ * 4;
  in.width = gridWidth_;
  in.narrow = narrow();
  in.isKorean = korean_;
  if (resize_.active()) in.preview = resize_.preview();
  // The overlays are worked out from the stored blocks, whereas the blocks above include edits
  // still waiting for the store.
  in.overlays = weeklySleepOverlays(blocks_, in.days, sleepHoursByDay_, in.startSlot, in.endSlot,
                                    korean_ ? QStringLiteral("수면") : QStringLiteral("Sleep"));
  const PriorityBadges badges(template_);
  // The function refers to the local badges object, so it may be called only while update() below
  // is running.
  in.badgeFor = [&badges](const PlannerTimeBlock& b) { return badges.forBlock(b); };
  in.now = now();
  grid_.update(in);
}

void WeeklyPageState::openCell(int column, int slot, int length) {
  const QList<QDate> days = shownDays();
  // A column outside the shown days is ignored, and a length below 1 is raised to one slot.
  if (column < 0 || column >= days.size()) return;
  emit createRequested(days[column], slot, std::max(1, length));
  openCreateDialog(days[column], slot, std::max(1, length));
}

void WeeklyPageState::openBlock(const QString& segmentKey) {
  // grid() first applies a refresh still pending, so the key is looked up among the current rows.
  const TimeGridBlock* b = grid()->blockOfKey(segmentKey);
  if (!b) return;
  // A sleep block is opened by its day and not by its id, because the sleep dialog edits the hours
  // of a night.
  if (b->kind == TimeGridBlockKind::sleep) {
    emit sleepEditRequested(b->blockDay);
    openSleepEditDialog(b->blockDay);
  } else {
    emit editRequested(b->block.id);
    openEditDialog(b->block.id);
  }
}

void WeeklyPageState::startDrag(const QString& segmentKey, bool copy) {
  const TimeGridBlock* b = grid()->blockOfKey(segmentKey);
  if (!b || b->kind != TimeGridBlockKind::draggable) return;
  draggingBlock_ = true;
  dragCopyMode_ = copy;
  emit dragChanged();
}

void WeeklyPageState::finishDrag(const QString& segmentKey, bool dropped, int column, int slot, bool copyAtDrop) {
  const bool wasDragging = draggingBlock_;
  // Holding the copy key at either the press or the release is enough to copy.
  const bool copy = dragCopyMode_ || copyAtDrop;
  // The drag state is cleared before the drop is checked, so a drop outside the grid or on a
  // vanished block still ends the drag.
  draggingBlock_ = false;
  dragCopyMode_ = false;
  if (wasDragging) emit dragChanged();
  const TimeGridBlock* b = grid()->blockOfKey(segmentKey);
  const QList<QDate> days = shownDays();
  if (!wasDragging || !dropped || !b || column < 0 || column >= days.size()) return;
  emit placeRequested(b->block.id, copy, days[column], slot);
  // Discards the bool result to get the plain task that is run detached. The lambda captures
  // nothing and the write is its parameter, so the coroutine does not depend on the lambda object.
  auto drop = [](QCoro::Task<bool> write) -> QCoro::Task<> { co_await std::move(write); };
  runDetached(drop(placeBlockAtSlot(b->block, copy, days[column], slot)),
              QStringLiteral("WeeklyPage.placeBlockAtSlot"));
}

void WeeklyPageState::onResizeStart(const QString& segmentKey, bool topEdge, double pointerY) {
  const TimeGridBlock* b = grid()->blockOfKey(segmentKey);
  if (!b) return;
  const QList<QDate> days = shownDays();
  const QDate segmentDay = b->column >= 0 && b->column < days.size() ? days[b->column] : b->blockDay;
  // True for the later part of a block that crosses midnight: for 23:00 to 01:00, the segment in
  // the next day's column has a different day from the block itself.
  const bool continues = segmentDay != b->blockDay;
  resize_ = beginTimeGridResize(b->block, topEdge, segmentDay, continues, pointerY, visibleEndHour_ * 4);
  refreshGridNow();
  emit resizeChanged();
}

void WeeklyPageState::onResizeUpdate(double pointerY) {
  if (!resize_.active()) return;
  // Redraws at once, so that the preview follows the pointer, but only when the update reports a
  // change.
  if (updateTimeGridResize(resize_, pointerY, visibleStartHour_ * 4, grid()->options())) refreshGridNow();
}

void WeeklyPageState::onResizeEnd(const QString& segmentKey) {
  const TimeGridBlock* b = grid()->blockOfKey(segmentKey);
  if (!resize_.active() || !b || b->block.id != resize_.blockId) return;
  // Keeps the final preview, since resize_ is cleared before those values are compared and
  // written.
  const TimeGridResize done = resize_;
  resize_.blockId.clear();
  resize_.topEdge = false;
  // Copied out of the row, because laying the grid out again may replace the row that b points to.
  const PlannerTimeBlock block = b->block;
  // A block at slot 36 with 4 slots and a preview of 36 and 6 is changed; a preview of 36 and 4 is
  // not, and then nothing is written.
  const bool changed = done.previewStart != localStartSlot(block) || done.previewDuration != block.durationSlots();
  emit resizeChanged();
  if (!changed) {
    refreshGridNow();
    return;
  }
  emit resizeEndRequested(done.blockId, done.previewStart, done.previewDuration);
  writeResize(block, done.previewStart, done.previewDuration);  // lays the grid out with the new times
}

void WeeklyPageState::cancelResize() {
  if (!resize_.active()) return;
  resize_ = TimeGridResize{};
  resize_.previewStart = resize_.originalStart = 0;
  refreshGridNow();
  emit resizeChanged();
}

void WeeklyPageState::flushPendingSaves() {
  if (saver_->hasPending()) runDetached(saver_->flush(), QStringLiteral("WeeklyPage.flushPendingSectionSaves"));
}

QCoro::Task<> WeeklyPageState::whenSavesIdle() {
  // The local copy keeps the saver alive while this waits, even if the page is destroyed first.
  std::shared_ptr<SectionSaver> saver = saver_;
  co_await saver->whenIdle();
}

}  // namespace tarvo
