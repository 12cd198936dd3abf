#include "features/cycle/presentation/cycle_page_state.h"

#include "core/pages/app_routes.h"
#include "core/services/category_names_service.h"
#include "core/theme/category_colors.h"
#include "core/theme/theme_mode_provider.h"
#include "core/widgets/message_bar.h"
#include "features/cycle/domain/list_items.h"
#include "features/demo/application/demo_read_only_guard.h"
#include "platform/log.h"
#include "platform/router/app_router.h"
#include "platform/runtime/error_hook.h"

#include <QTimer>

namespace tarvo {

namespace {

// Old colour names once stored as labels; they are not custom labels.
const QStringList& legacyCategoryLabelNames() {
  static const QStringList names{
      QStringLiteral("Warm Amber"), QStringLiteral("Steel Cyan"), QStringLiteral("Lavender"),
      QStringLiteral("Sage"),       QStringLiteral("Periwinkle"), QStringLiteral("Dusty Rose"),
      QStringLiteral("Steel"),      QStringLiteral("Taupe"),      QStringLiteral("Twilight")};
  return names;
}

QVariantList hourItems(int first, int last) {
  QVariantList items;
  for (int h = first; h <= last; ++h) {
    items << QVariantMap{{QStringLiteral("value"), h},
                         {QStringLiteral("text"), QString::number(h) + QStringLiteral(":00")}};
  }
  return items;
}

QCoro::Task<> ensureCycle(std::shared_ptr<PlannerRepositoryInterface> repo, int index, QDate start) {
  std::exception_ptr failure;
  try {
    co_await repo->ensureCycleExists(index, start);
  } catch (...) {
    failure = std::current_exception();
  }
  if (failure) logLine(QStringLiteral("CyclePage: ensureCycleExists failed: ") + runtime::describeError(failure));
}

}  // namespace

CyclePageState::CyclePageState(QObject* parent)
    : PageState(parent), nav_(CycleNavigation::ofToday(QDate::currentDate())) {
  QList<CategoryLabelRow> rows;
  for (const QString& key : categoryKeys()) {
    CategoryLabelRow row;
    row.key = key;
    row.defaultName = defaultCategoryName(key).value_or(key);
    row.color = categoryColor(key);
    row.fieldName = QStringLiteral("category_custom_name_") + key;
    rows << row;
  }
  labels_.setItems(rows);
}

CyclePageState::~CyclePageState() {
  if (!isReady()) return;
  // Typing that was not yet handed to a save (no Enter, field not left) is written too.
  if (record_ && working_ != record_->habitItems) writeHabitsNow(record_->id, working_);
}

void CyclePageState::onReady() {
  nav_.set(CycleNavigation::ofToday(today()));
  tiles_.setItems(weekTiles(nav_.navigation()));
  habitWrites_.setFailureHandler([this](std::exception_ptr) { showSaveFailed(container()); });
  pendingRegistration_ =
      container().read(pendingWritesProvider)->add(QStringLiteral("CyclePage"), habitWrites_.flusher());
  followRepository([this](const auto& previous) { dropCycleOfAnotherRepository(previous); },
                   QStringLiteral("CyclePage.repository"));
  subscribe();
  runGuarded(loadSettings(), QStringLiteral("CyclePage.loadSettings"));
}

// Another user, a sign-out or a demo: the shown record and settings were read from the repository before,
// so they go in the same turn and load from the new one (its watch is opened again already). The habit
// list's writes for the user before go to their repository now: typing not yet handed to a write, and the
// write waiting. The writes of the new user are told apart from theirs: a write of the new user's record
// (of the same id) never replaces one of theirs that waits or failed.
void CyclePageState::dropCycleOfAnotherRepository(const std::shared_ptr<PlannerRepositoryInterface>& previous) {
  habitWrites_.fireWaiting();
  if (record_ && habitTypedSinceWrite_) {
    habitWrites_.writeNow(habitTarget(record_->id), habitWrite(previous, record_->id, working_));
  }
  habitTypedSinceWrite_ = false;
  ++repositoryGeneration_;
  record_.reset();
  working_ = Json::array();
  showList();
  emit cycleRecordChanged();
  customLabels_ = {};
  startHour_ = kDefaultStartHour;
  endHour_ = kDefaultEndHour;
  QList<CategoryLabelRow> rows = labels_.items();
  for (CategoryLabelRow& row : rows) row.label.clear();
  labels_.setItems(rows);
  runGuarded(loadSettings(), QStringLiteral("CyclePage.loadSettings"));
}

void CyclePageState::onCovered() { habitWrites_.fireWaiting(); }

void CyclePageState::subscribe() {
  PageWatchOptions options;
  options.label = QStringLiteral("CyclePage.cycle");
  options.follows = {&plannerRepositoryProviderBase()};
  options.onError = [](std::exception_ptr error) {
    logLine(QStringLiteral("CyclePage: watchCycleByIndex stream error: ") + runtime::describeError(error));
  };
  cycleWatch_ = watch<std::optional<PlannerCycle>>(
      [this]() {
        // The index and start of this subscription: a missing record is created with them.
        watchedIndex_ = nav_.navigation().cycleIndex();
        watchedStart_ = nav_.navigation().start();
        return repository()->watchCycleByIndex(watchedIndex_);
      },
      [this](const std::optional<PlannerCycle>& cycle) { cycleDelivered(cycle); }, std::move(options));
}

namespace {

// True when both lists hold the same rows in the same order (ids only; texts may differ).
bool sameRowIds(const Json& a, const Json& b) {
  if (!a.is_array() || !b.is_array() || a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (listItemIdText(a[i]) != listItemIdText(b[i])) return false;
  }
  return true;
}

}  // namespace

void CyclePageState::cycleDelivered(const std::optional<PlannerCycle>& cycle) {
  if (!cycle) {
    QCoro::Task<> task = ensureCycle(repository(), watchedIndex_, watchedStart_);
    Q_UNUSED(task);  // runs to its end on its own; the record arrives through the watch
    return;
  }
  const bool sameRecord = record_ && record_->id == cycle->id;
  record_ = cycle;
  const NormalizedList normalized = normalizeListItems(cycle->habitItems, kMinimumHabitRows, Json{{"text", ""}});
  if (sameRecord && (habitTypedSinceWrite_ || habitWrites_.isWaiting()) && sameRowIds(working_, normalized.rows)) {
    // The user's typing is newer than this delivery; the write that carries it brings the next one.
    emit cycleRecordChanged();
    return;
  }
  working_ = normalized.rows;
  const bool countDiffers = !cycle->habitItems.is_array() || cycle->habitItems.size() != working_.size();
  showList();
  emit cycleRecordChanged();
  if (normalized.changed || countDiffers) {
    // Right after the screen has drawn the rows, into the repository the record came from.
    QTimer::singleShot(0, this,
                       [this, write = habitWrite(repository(), cycle->id, working_), target = habitTarget(cycle->id)] {
                         habitTypedSinceWrite_ = false;
                         habitWrites_.writeNow(target, write);
                       });
  }
}

void CyclePageState::showList() { habits_.setList(record_ ? record_->id : QString(), working_); }

QCoro::Task<> CyclePageState::loadSettings() {
  // Only the newest load applies (one of the repository before is dropped).
  const quint64 load = ++settingsLoad_;
  loadRunning_ = true;
  loading_ = true;
  loadFailed_ = false;
  emit settingsChanged();
  QPointer<PageState> self = guardedSelf();
  std::shared_ptr<PlannerRepositoryInterface> repo = repository();
  Json settings;
  std::exception_ptr failure;
  try {
    settings = co_await repo->getUserSettings();
  } catch (...) {
    failure = std::current_exception();
  }
  if (!self || load != settingsLoad_) co_return;
  loadRunning_ = false;
  loading_ = false;
  if (failure || !settings.is_object()) {
    // Nothing may be saved over the stored settings until a load succeeds.
    loadFailed_ = true;
    emit settingsChanged();
    co_return;
  }
  customLabels_ = {};
  for (const QString& key : categoryKeys()) {
    const auto it = settings.find((QStringLiteral("categoryLabel_") + key).toStdString());
    if (it == settings.end() || !it->is_string()) continue;
    const QString label = QString::fromStdString(it->get<std::string>());
    if (label.isEmpty() || legacyCategoryLabelNames().contains(label)) continue;
    customLabels_.insert(key, label);
  }
  const auto hour = [&](const char* key, int fallback) {
    const auto it = settings.find(key);
    return it != settings.end() && it->is_number_integer() ? it->get<int>() : fallback;
  };
  startHour_ = hour("visibleStartHour", kDefaultStartHour);
  endHour_ = hour("visibleEndHour", kDefaultEndHour);
  QList<CategoryLabelRow> rows = labels_.items();
  for (CategoryLabelRow& row : rows) row.label = customLabels_.value(row.key);
  labels_.setItems(rows);
  emit settingsChanged();
}

void CyclePageState::retryLoad() {
  if (loadRunning_) return;
  runGuarded(loadSettings(), QStringLiteral("CyclePage.loadSettings"));
}

QVariantList CyclePageState::startHourItems() const { return hourItems(0, 23); }
QVariantList CyclePageState::endHourItems() const { return hourItems(1, 24); }
int CyclePageState::startHourIndex() const { return startHour_ >= 0 && startHour_ <= 23 ? startHour_ : -1; }
int CyclePageState::endHourIndex() const { return endHour_ >= 1 && endHour_ <= 24 ? endHour_ - 1 : -1; }

bool CyclePageState::chooseStartHour(int hour) {
  const bool taken = hour < endHour_;
  if (taken) startHour_ = hour;
  emit settingsChanged();  // a refused choice shows the hour in effect again
  return taken;
}

bool CyclePageState::chooseEndHour(int hour) {
  const bool taken = startHour_ < hour;
  if (taken) endHour_ = hour;
  emit settingsChanged();
  return taken;
}

void CyclePageState::editLabel(const QString& key, const QString& text) {
  if (!categoryKeys().contains(key)) return;
  customLabels_.insert(key, text.trimmed());
}

void CyclePageState::saveSettings() {
  if (loading_ || loadFailed_) return;
  runGuarded(runSaveSettings(), QStringLiteral("CyclePage.saveSettings"));
}

QCoro::Task<> CyclePageState::runSaveSettings() {
  QPointer<PageState> self = guardedSelf();
  const bool blocked = co_await showDemoReadOnlyDialog(container());
  if (blocked || !self) co_return;
  Json map = Json::object();
  map["visibleStartHour"] = startHour_;
  map["visibleEndHour"] = endHour_;
  for (const auto& [key, label] : customLabels_)
    map[(QStringLiteral("categoryLabel_") + key).toStdString()] = label.toStdString();
  const CategoryNames names = customLabels_;
  std::shared_ptr<PlannerRepositoryInterface> repo = repository();
  std::shared_ptr<PreferencesStore> prefs = container().read(sharedPrefsProvider);
  std::exception_ptr failure;
  try {
    co_await repo->saveUserSettings(map);
    CategoryNamesService::saveAll(*prefs, names);
  } catch (...) {
    failure = std::current_exception();
  }
  if (failure) {
    runtime::reportUncaughtError(failure, QStringLiteral("CyclePage.saveSettings"));
    if (self) showSaveFailed(container());
    co_return;
  }
  if (!self) co_return;
  container().read(messageBarProvider)->show({.text = QStringLiteral("Settings saved."), .durationMs = 1000});
  emit settingsSaved();
}

QString CyclePageState::habitTarget(const QString& cycleId) const {
  return repositoryGeneration_ == 0 ? cycleId : cycleId + QStringLiteral(" #") + QString::number(repositoryGeneration_);
}

DelayedWrites::Write CyclePageState::habitWrite(std::shared_ptr<PlannerRepositoryInterface> repo,
                                                const QString& cycleId, const Json& list) {
  return [repo = std::move(repo), cycleId, list]() { return repo->saveCycleHabitItems(cycleId, list); };
}

void CyclePageState::writeHabitsNow(const QString& cycleId, const Json& list) {
  habitTypedSinceWrite_ = false;
  habitWrites_.writeNow(habitTarget(cycleId), habitWrite(repository(), cycleId, list));
}

void CyclePageState::editHabit(int row, const QString& text) {
  if (row < 0 || row >= int(working_.size())) return;
  working_[row]["text"] = text.toStdString();
  habitTypedSinceWrite_ = true;
}

void CyclePageState::finishHabitEditing() {
  if (!record_) return;
  habitTypedSinceWrite_ = false;
  habitWrites_.schedule(habitTarget(record_->id), habitWrite(repository(), record_->id, working_));
}

void CyclePageState::addHabit() {
  if (!record_) return;
  Json list = working_;
  list.push_back(Json{{"id", newListItemId().toStdString()}, {"text", ""}});
  writeHabitsNow(record_->id, list);
}

void CyclePageState::deleteHabit(int row) {
  if (!record_ || row < 0 || row >= int(working_.size())) return;
  writeHabitsNow(record_->id, removedListItem(working_, row));
}

void CyclePageState::moveHabit(int from, int to) {
  if (!record_) return;
  const Json moved = movedListItem(working_, from, to);
  if (moved == working_) return;
  writeHabitsNow(record_->id, moved);
}

void CyclePageState::moveCycle(int delta) {
  runSafely(QStringLiteral("CyclePage.moveCycle"), [&] {
    CycleNavigation next = nav_.navigation();
    next.move(delta, today());
    nav_.set(next);
    tiles_.setItems(weekTiles(next));
    cycleWatch_.restart();
  });
}

void CyclePageState::openWeek(int n) {
  container().read(appRouterProvider)->go(QStringLiteral("/weekly?week=") + QString::number(n));
}

void CyclePageState::goHome() { container().read(appRouterProvider)->go(QStringLiteral("/home")); }

}  // namespace tarvo
