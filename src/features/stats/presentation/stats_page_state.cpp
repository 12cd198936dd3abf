/*
 * Keeps the statistics screen's state and turns it into figures, chart, rows and legend. A change
 * of position goes through setPosition(), which reloads the sleep hours and restarts the watch on
 * the blocks. Blocks, sleep hours and names arrive independently; whichever comes in is stored and
 * recompute() rebuilds the output from what is held at that moment, then updateBody() picks what
 * the page shows. Block deliveries pass through deliver(), which parks them while the week picker
 * is open. Position changes are ignored until the page is ready.
 */
#include "features/stats/presentation/stats_page_state.h"

#include "core/pages/app_routes.h"
#include "core/session/auth_providers.h"
#include "core/theme/category_colors.h"
#include "core/utils/managed_sleep_rules.h"
#include "platform/log.h"
#include "platform/runtime/error_hook.h"

#include <QGuiApplication>

#include <algorithm>

namespace tarvo {
namespace {

const QColor kSleepColor = QColor::fromRgba(0xFF5C6BC0);
const QString kUnscheduledKey = QStringLiteral("__unscheduled__");

QString labelOf(const QString& key, const CategoryNames& names) {
  if (key == QLatin1String(kStatsSleepKey)) return QStringLiteral("Sleep");
  return CategoryNamesService::displayLabel(key, names);
}

QColor colorOf(const QString& key) {
  if (key == QLatin1String(kStatsSleepKey)) return kSleepColor;
  return categoryColor(key);
}

}  // namespace

StatsPageState::StatsPageState(QObject* parent) : PageState(parent) {}

StatsPageState::~StatsPageState() = default;

double StatsPageState::fillFraction() const { return std::clamp(figures_.fillPercent / 100, 0.0, 1.0); }

void StatsPageState::onReady() {
  // The position comes first, as loadSleep(), subscribeToBlocks() and recompute() take their range
  // from it.
  position_ = StatsPosition::initial(now());
  signedIn_ = container().read(authStateProvider).user.has_value();
  follow(
      authStateProvider,
      [this] {
        signedIn_ = container().read(authStateProvider).user.has_value();
        updateBody();
      },
      QStringLiteral("StatsPage.auth"));
  connect(qGuiApp, &QGuiApplication::applicationStateChanged, this, &StatsPageState::onApplicationStateChanged);
  appState_ = QGuiApplication::applicationState();
  emit positionChanged();
  followRepository([this](const auto&) { dropFiguresOfAnotherRepository(); }, QStringLiteral("StatsPage.repository"));
  loadCustomNames();
  loadSleep();
  subscribeToBlocks();
}

// Another user, a sign-out or a demo: the blocks, sleep hours and names were read from the repository
// before, so they go in the same turn and load from the new one (the blocks' watch is opened again already;
// a delivery held back for the picker and loads still on their way are dropped).
void StatsPageState::dropFiguresOfAnotherRepository() {
  loading_ = true;
  failed_ = false;
  blocks_.clear();
  held_.reset();
  sleep_ = {};
  names_ = {};
  loadCustomNames();
  loadSleep();
  recompute();
}

// ---- position ---------------------------------------------------------------------------------------

void StatsPageState::selectPeriod(int period) {
  // The comparison and the cast rely on Period and StatsPeriod listing the same periods in the
  // same order, 0 to 2.
  if (period < Week || period > TwelveWeeks || period == int(position_.period)) return;
  setPosition(position_.withPeriod(static_cast<StatsPeriod>(period)));
}

void StatsPageState::move(int step) { setPosition(position_.moved(step)); }

void StatsPageState::setPosition(const StatsPosition& next) {
  if (!isReady()) return;
  position_ = next;
  emit positionChanged();
  // sleep_ keeps the previous span's hours until this load ends. They are looked up by day, so a
  // day of the new span finds its own hours or none.
  loadSleep();
  subscribeToBlocks();
}

// ---- week picker ------------------------------------------------------------------------------------

void StatsPageState::openWeekPicker() {
  if (!canPickWeek() || pickerOpen_) return;
  pickerOpen_ = true;
  pickerCursor_ = position_.weekNumber;
  emit weekPickerChanged();
}

void StatsPageState::moveWeekCursor(int delta) {
  if (!pickerOpen_) return;
  const int next = std::clamp(pickerCursor_ + delta, 1, 13);
  if (next == pickerCursor_) return;
  pickerCursor_ = next;
  emit weekPickerChanged();
}

void StatsPageState::chooseWeek(int week) {
  if (!pickerOpen_ || week < 1 || week > 13) return;
  // Closed before setPosition(), because deliver() would hold back the new week's blocks while the
  // picker counts as open. Choosing the week already shown reloads it as well.
  pickerOpen_ = false;
  held_.reset();  // the chosen week is subscribed afresh
  emit weekPickerChanged();
  setPosition(position_.withWeek(week));
}

void StatsPageState::closeWeekPicker() {
  if (!pickerOpen_) return;
  // Cleared before the held delivery is passed on; otherwise deliver() would put it straight back
  // into held_.
  pickerOpen_ = false;
  emit weekPickerChanged();
  // What arrived meanwhile (the latest value or error) is shown now.
  if (auto held = std::exchange(held_, std::nullopt)) deliver(*held);
}

// ---- loading ----------------------------------------------------------------------------------------

void StatsPageState::subscribeToBlocks() {
  // The old blocks go at once and recompute() publishes the emptied figures, so another span's
  // blocks do not linger under the new labels; the body shows the spinner until a delivery is
  // applied.
  loading_ = true;
  failed_ = false;
  blocks_.clear();
  held_.reset();
  recompute();
  // One watch serves every position: its callback below reads position_ when it runs, so
  // restarting is enough to move it to another range.
  if (blocksWatch_.isOpen() || blocksRepository_) {
    blocksWatch_.restart();
    return;
  }
  PageWatchOptions options;
  options.label = QStringLiteral("StatsPage.blocks");
  options.follows = {&plannerRepositoryProviderBase()};
  options.onError = [this](std::exception_ptr error) {
    logLine(QStringLiteral("StatsPage: watchTimeBlocksForRange failed: ") + runtime::describeError(error));
    deliver(error);
  };
  blocksWatch_ = watch<QList<PlannerTimeBlock>>(
      [this] {
        // The stack the watch runs on is kept until the next subscription.
        blocksRepository_ = repository();
        const StatsRange range = position_.range();
        // From the day before, so that a block running over the range's first midnight counts.
        return blocksRepository_->watchTimeBlocksForRange(range.start.addDays(-1).startOfDay(), range.endTime());
      },
      [this](const QList<PlannerTimeBlock>& blocks) { deliver(blocks); }, std::move(options));
}

void StatsPageState::deliver(const Delivery& delivery) {
  if (pickerOpen_) {
    held_ = delivery;
    return;
  }
  loading_ = false;
  if (const auto* blocks = std::get_if<QList<PlannerTimeBlock>>(&delivery)) {
    failed_ = false;
    blocks_ = *blocks;
  } else {
    // Blocks from before the failure are dropped. The watch is not closed here, so a later
    // successful delivery clears failed_ again.
    failed_ = true;
    blocks_.clear();
  }
  recompute();
}

void StatsPageState::retry() {
  if (!isReady()) return;
  loadSleep();
  subscribeToBlocks();
}

void StatsPageState::loadCustomNames() {
  // The number identifies this load. A later call raises namesLoad_, so a slow older answer fails
  // the check after co_await and is discarded.
  const int load = ++namesLoad_;
  // These go to the coroutine as parameters, not captures: parameters are copied into its frame,
  // while captures would die with the temporary lambda object, possibly before a suspended load
  // resumes.
  QPointer<StatsPageState> self(this);
  std::shared_ptr<PlannerRepositoryInterface> repo = repository();
  runGuarded(
      [](QPointer<StatsPageState> self, std::shared_ptr<PlannerRepositoryInterface> repo, int load) -> QCoro::Task<> {
        Json settings;
        try {
          settings = co_await repo->getUserSettings();
        } catch (...) {
          co_return;  // the default names stay
        }
        if (!self || load != self->namesLoad_) co_return;
        CategoryNames names;
        for (const QString& key : categoryKeys()) {
          const auto it = settings.find((QStringLiteral("categoryLabel_") + key).toStdString());
          // A missing, empty or non-string setting adds no entry. Since names starts empty, a
          // label removed from the settings disappears here as well.
          if (it != settings.end() && it->is_string() && !it->get_ref<const std::string&>().empty()) {
            names.insert(key, QString::fromStdString(it->get_ref<const std::string&>()));
          }
        }
        self->names_ = std::move(names);
        self->recompute();
      }(self, std::move(repo), load),
      QStringLiteral("StatsPage.loadCustomNames"));
}

void StatsPageState::loadSleep() {
  const int load = ++sleepLoad_;
  // Fixed at the call, with the load number tying the answer to it: after a move to another span,
  // the older answer no longer matches sleepLoad_.
  const StatsRange range = position_.range();
  QPointer<StatsPageState> self(this);
  std::shared_ptr<PlannerRepositoryInterface> repo = repository();
  runGuarded(
      [](QPointer<StatsPageState> self, std::shared_ptr<PlannerRepositoryInterface> repo, int load,
         StatsRange range) -> QCoro::Task<> {
        SleepHours hours;
        try {
          hours = co_await repo->getSleepHoursForRange(range.start, range.end);
        } catch (...) {
          co_return;  // the hours shown stay
        }
        if (!self || load != self->sleepLoad_) co_return;
        self->sleep_ = std::move(hours);
        self->recompute();
      }(self, std::move(repo), load, range),
      QStringLiteral("StatsPage.loadSleep"));
}

void StatsPageState::onApplicationStateChanged(Qt::ApplicationState state) {
  const bool resumed = state == Qt::ApplicationActive && appState_ != Qt::ApplicationActive;
  // Stored before the early return so that the next change is compared with the real previous
  // state.
  appState_ = state;
  if (!resumed || !isReady()) return;
  // Back in the application: names and sleep hours may have changed elsewhere; the blocks follow their watch.
  loadCustomNames();
  loadSleep();
}

// ---- figures ----------------------------------------------------------------------------------------

void StatsPageState::recompute() {
  const StatsRange range = position_.range();
  // figures_ is set first because the chart, rows and legend below are built from it;
  // figuresChanged goes out once all of them are up to date.
  figures_ = computeStatsFigures(blocks_, sleep_, range, position_.availableHours());

  StatsChart chart;
  chart.availableMinutes = figures_.availableMinutes;
  chart.recordedMinutes = figures_.recordedMinutes;
  for (const auto& [key, minutes] : figures_.distribution)
    chart.entries.push_back({key, labelOf(key, names_), minutes, colorOf(key)});
  chart_ = std::move(chart);

  // The unscheduled key is no category, so kind decides that row's label and colour; the invalid
  // QColor leaves its colour open.
  auto row = [this](const QString& key, double minutes, const QString& kind) {
    StatsRow r;
    r.key = key;
    r.kind = kind;
    r.label = kind == QLatin1String("unscheduled") ? QStringLiteral("Unscheduled") : labelOf(key, names_);
    r.hoursText = statsHoursText(minutes);
    r.percentText = statsPercentText(figures_.percentOfAvailable(minutes));
    // Limited to 0..1, unlike the percentage text: 12000 of 10080 minutes give 1.0 here but 119.0%
    // in the text.
    r.fraction = figures_.availableMinutes > 0 ? std::clamp(minutes / figures_.availableMinutes, 0.0, 1.0) : 0.0;
    r.color = kind == QLatin1String("unscheduled") ? QColor() : colorOf(key);
    return r;
  };
  QList<StatsRow> rows;
  for (const auto& [key, minutes] : figures_.categoryRows) rows << row(key, minutes, QStringLiteral("category"));
  if (figures_.sleepMinutes > 0) {
    rows << row(QLatin1String(kStatsSleepKey), figures_.sleepMinutes, QStringLiteral("sleep"));
  }
  rows << row(kUnscheduledKey, figures_.unscheduledMinutes, QStringLiteral("unscheduled"));
  rows_.setItems(std::move(rows));

  // The rest's colour is the theme's; a marker colour stands in for it and the item says it is the rest.
  const QColor restMarker = QColor::fromRgba(0x00000001);
  QList<StatsLegendItem> legend;
  for (const PieLegendItem& item :
       pieLegend(pieSlices(chart_.entries, chart_.availableMinutes, chart_.recordedMinutes, restMarker),
                 chart_.availableMinutes)) {
    // The marker is recognised by plain equality, so no category or sleep colour may be equal to
    // it.
    legend << StatsLegendItem{item.text, item.color == restMarker ? QColor() : item.color, item.color == restMarker};
  }
  legend_.setItems(std::move(legend));

  emit figuresChanged();
  updateBody();
}

void StatsPageState::updateBody() {
  // The order of the tests is the priority: a signed-out page still shows the spinner while
  // loading_ is set, and a failure outranks sleep figures that did load. Empty is what remains.
  Body next = Empty;
  if (loading_) {
    next = Loading;
  } else if (!signedIn_) {
    next = SignedOut;
  } else if (failed_) {
    next = Failed;
  } else if (figures_.hasContent()) {
    next = Content;
  }
  if (next == body_) return;
  body_ = next;
  emit bodyChanged();
}

void StatsPageState::goHome() {
  runSafely(QStringLiteral("StatsPage.goHome"),
            [this] { container().read(appRouterProvider)->go(QStringLiteral("/home")); });
}

}  // namespace tarvo
