/*
 * Runs the review screen: it loads one cycle's templates and review record, shows them as week
 * rows and text fields, and writes changes back after a delay. User edits reach scheduleAutoSave()
 * through the fields' callback or setAchievement(); text put in by a load goes through
 * applySafeText(), which bypasses it. Moving to another cycle and changing the repository follow
 * the same order: start the waiting save, clear the screen, then load again. loadSerial_ tells an
 * outdated load apart, while loadRunning_ and loadedStart_ gate saving.
 */
#include "features/review/presentation/review_page_state.h"

#include "core/pages/app_routes.h"
#include "data/utils/planner_date_utils.h"
#include "features/demo/application/demo_read_only_guard.h"
#include "features/plan/domain/plan_template_sections.h"
#include "platform/log.h"
#include "platform/router/app_router.h"
#include "platform/runtime/error_hook.h"

#include <cmath>

namespace tarvo {

// While composing, the text is mirrored and the signals are sent, but the user callback waits
// until the composition ends. The result is then compared with the text from before it: starting
// at "ab" and cancelling back to "ab" reports nothing, even if the text changed in between.
void ReviewTextField::edited(const QString& text, int cursor, bool composing) {
  cursor_ = cursor;
  const bool wasComposing = composing_;
  if (composing && !wasComposing) textAtCompositionStart_ = text_;
  const bool changed = text != text_;
  text_ = text;
  composing_ = composing;
  if (changed) emit textChanged();
  if (composing != wasComposing) emit composingChanged();
  if (composing) return;
  // The commit of a composition is one change, whatever was committed along the way.
  if (wasComposing ? text_ != textAtCompositionStart_ : changed) userChanged_();
}

void ReviewTextField::setComposing(bool composing, const QString& text, int cursor) { edited(text, cursor, composing); }

void ReviewTextField::applySafeText(const QString& text) {
  if (text == text_ || composing_) return;
  const int caret = cursor_ >= 0 ? std::clamp(cursor_, 0, int(text.size())) : int(text.size());
  // Stored before applyText is emitted: if the view answers with edited() carrying the same text,
  // it counts as unchanged and no save is scheduled.
  text_ = text;
  cursor_ = caret;
  emit textChanged();
  emit applyText(text, caret);
}

ReviewWeekListModel::ReviewWeekListModel(QObject* parent)
    : ValueListModel<ReviewWeekRow>([](const ReviewWeekRow& row) { return QString::number(row.number); }, parent) {}

namespace {

// A free coroutine taking its arguments by value, so the save does not depend on the page and can
// finish after it is gone. The guard is asked first, and a blocked save ends without reaching the
// repository.
QCoro::Task<> saveReview(DemoReadOnlyGuard guard, std::shared_ptr<PlannerRepositoryInterface> repo, QDate start,
                         Json payload) {
  QCoro::Task<bool> asked = guard();
  const bool blocked = co_await std::move(asked);
  if (blocked) co_return;
  co_await repo->saveReviewData(start, std::move(payload));
}

}  // namespace

ReviewPageState::ReviewPageState(QObject* parent)
    : PageState(parent), nav_(CycleNavigation::ofToday(QDate::currentDate())) {
  // Slot 0 holds the impressions, 1 to 6 the answers, 7 the next goal and 8 the next actions;
  // loading and saving rely on this order.
  for (auto& field : fields_) field = new ReviewTextField([this] { scheduleAutoSave(); }, this);
}

ReviewPageState::~ReviewPageState() = default;

QList<QObject*> ReviewPageState::answers() const {
  QList<QObject*> out;
  for (int i = 1; i <= review::kQuestions; ++i) out << fields_[i];
  return out;
}

void ReviewPageState::onReady() {
  nav_.set(CycleNavigation::ofToday(today()));
  writes_.setFailureHandler([this](std::exception_ptr) { showSaveFailed(container()); });
  pendingRegistration_ =
      container().read(pendingWritesProvider)->add(QStringLiteral("ReviewWeekPage"), writes_.flusher());
  showWeeks();
  emit cycleMoved();
  followRepository([this](const auto&) { dropReviewOfAnotherRepository(); },
                   QStringLiteral("ReviewWeekPage.repository"));
  subscribe();
  runGuarded(loadData(), QStringLiteral("ReviewWeekPage.load"));
}

// Another user, a sign-out or a demo: the shown review was read from the repository before, so it goes in
// the same turn and the shown cycle loads from the new one (a load still on its way is dropped). The save
// waiting for the user before goes to their repository now, and the saves of the new one are told apart
// from theirs, so that a change of the same cycle never replaces a save of theirs that waits or failed.
void ReviewPageState::dropReviewOfAnotherRepository() {
  writes_.fireWaiting();
  ++repositoryGeneration_;
  loading_ = true;
  loadFailed_ = false;
  // The cycle stays the same here, so without this reset scheduleAutoSave() would still accept it
  // after a failed load and could save the cleared fields over the new repository's review.
  loadedStart_ = QDate();
  clearForMove();
  showWeeks();
  emit loadStateChanged();
  runGuarded(loadData(), QStringLiteral("ReviewWeekPage.load"));
}

void ReviewPageState::subscribe() {
  PageWatchOptions options;
  options.label = QStringLiteral("ReviewWeekPage.cycle");
  options.follows = {&plannerRepositoryProviderBase()};
  cycleWatch_ = watch<std::optional<PlannerCycle>>(
      [this]() { return repository()->watchCycleByIndex(nav_.navigation().cycleIndex()); },
      [this](const std::optional<PlannerCycle>& cycle) {
        const QString goal = cycle ? cycle->goal : QString();
        if (goal == goal_) return;
        goal_ = goal;
        emit goalChanged();
      },
      std::move(options));
}

// Two awaits, each followed by current(): by then the page may be gone, the cycle moved or a newer
// load started, and the results are dropped. Failures are kept in a variable so that this check
// also comes before an error is shown; a failed template load skips the record.
QCoro::Task<> ReviewPageState::loadData() {
  const QDate start = nav_.navigation().start();
  const quint64 serial = ++loadSerial_;
  loadRunning_ = true;
  QPointer<PageState> self = guardedSelf();
  std::shared_ptr<PlannerRepositoryInterface> repo = repository();
  // Whether this load still belongs to the shown cycle.
  const auto current = [&] { return self && serial == loadSerial_ && nav_.navigation().start() == start; };

  std::exception_ptr failure;
  // Where the load stopped, for the failure's trace.
  QString failedStep;
  const QString cycleText = weekKey(start);
  WeeklyTemplates templates;
  try {
    templates = co_await repo->getAllWeeklyTemplatesForCycle(start);
  } catch (...) {
    failure = std::current_exception();
    failedStep = QStringLiteral("getAllWeeklyTemplatesForCycle(") + cycleText + QLatin1Char(')');
  }
  // A load dropped for a newer one leaves loadRunning_ alone, since the newer load has set it and
  // will clear it.
  if (!current()) co_return;
  Json record;
  if (!failure) {
    for (int i = 0; i < review::kWeeks; ++i) {
      const QString key = weekKey(start.addDays(7 * i));
      oneThings_[i] = plan_sections::firstItemText(templates.value(key, Json::object()), plan_sections::kOneThing);
    }
    try {
      record = co_await repo->getReviewData(start);
    } catch (...) {
      failure = std::current_exception();
      failedStep = QStringLiteral("getReviewData(") + cycleText + QLatin1Char(')');
    }
    if (!current()) co_return;
  }
  loadRunning_ = false;
  loading_ = false;
  if (failure) {
    logLine(QStringLiteral("ReviewWeekPage: _loadData failed: ") + runtime::describeError(failure) +
            QStringLiteral("\n#0 ") + failedStep + QStringLiteral("\n#1 ReviewWeekPage._loadData"));
    loadFailed_ = true;
    showWeeks();
    emit loadStateChanged();
    co_return;
  }
  const review::StoredReview stored = review::readStoredReview(record);
  if (!stored.empty) {
    // readStoredReview() caps the lists at 13 and 6 entries, which keeps these indexes in range;
    // shorter lists leave the remaining values untouched.
    for (int i = 0; i < stored.achievements.size(); ++i) achievements_[i] = stored.achievements[i];
    if (stored.reflections) {
      for (int i = 0; i < stored.reflections->size(); ++i) fields_[1 + i]->applySafeText((*stored.reflections)[i]);
    }
    fields_[0]->applySafeText(stored.impressions);
    fields_[7]->applySafeText(stored.nextGoal);
    fields_[8]->applySafeText(stored.nextActions);
  }
  loadFailed_ = false;
  // Set for an empty record too, so that the first save can create a review.
  loadedStart_ = start;
  showWeeks();
  emit achievementsChanged();
  emit loadStateChanged();
}

void ReviewPageState::retryLoad() {
  if (loadRunning_) return;
  loading_ = true;
  loadFailed_ = false;
  emit loadStateChanged();
  runGuarded(loadData(), QStringLiteral("ReviewWeekPage.load"));
}

bool ReviewPageState::anyComposing() const {
  return std::any_of(fields_.begin(), fields_.end(), [](const ReviewTextField* f) { return f->composing(); });
}

// The payload, cycle start and repository are taken now, not when the delay ends, so a later move
// or change of user cannot redirect the write. The lambda passes a copy of the payload and can
// therefore run more than once.
void ReviewPageState::scheduleAutoSave() {
  const QDate start = nav_.navigation().start();
  if (loadRunning_ || loadedStart_ != start || anyComposing()) return;
  QStringList answers;
  for (int i = 1; i <= review::kQuestions; ++i) answers << fields_[i]->text();
  Json payload =
      review::savePayload(achievements_, answers, fields_[0]->text(), fields_[7]->text(), fields_[8]->text());
  DelayedWrites::Write write = [guard = container().read(demoReadOnlyGuardProvider), repo = repository(), start,
                                payload = std::move(payload)]() { return saveReview(guard, repo, start, payload); };
  writes_.schedule(saveTarget(start), std::move(write));
}

// The first repository uses the plain week key; after one replacement the same cycle gets the key
// followed by " #1".
QString ReviewPageState::saveTarget(const QDate& start) const {
  const QString key = weekKey(start);
  return repositoryGeneration_ == 0 ? key : key + QStringLiteral(" #") + QString::number(repositoryGeneration_);
}

void ReviewPageState::setAchievement(int week, double value) {
  if (week < 1 || week > review::kWeeks) return;
  const int rounded = int(std::lround(value));
  if (achievements_[week - 1] == rounded) return;
  achievements_[week - 1] = rounded;
  showWeeks();
  emit achievementsChanged();
  scheduleAutoSave();
}

// Rebuilds the thirteen rows from nav_, oneThings_ and achievements_, so it has to follow a change
// to one of them. A stored 74 keeps the text "74%" while its slider stands at 70.
void ReviewPageState::showWeeks() {
  const CycleNavigation& nav = nav_.navigation();
  QList<ReviewWeekRow> rows;
  for (int n = 1; n <= review::kWeeks; ++n) {
    ReviewWeekRow row;
    row.number = n;
    row.label = n == review::kWeeks ? QStringLiteral("R") : QLatin1Char('W') + QString::number(n);
    row.date = CycleNavigation::dateLabel(nav.weekStart(n));
    row.oneThing = oneThings_[n - 1].isEmpty() ? QStringLiteral("\u2014") : oneThings_[n - 1];
    row.value = achievements_[n - 1];
    row.valueText = QString::number(row.value) + QLatin1Char('%');
    row.sliderValue = review::sliderPosition(row.value);
    row.bandColor = review::bandColor(row.value).value_or(QColor(Qt::transparent));
    row.current = nav.currentWeekNum() == n;
    row.strategy = n == review::kWeeks;
    rows << row;
  }
  weeks_.setItems(rows);
}

QString ReviewPageState::averageText() const { return review::averageText(review::overallAchievement(achievements_)); }

double ReviewPageState::averageFill() const {
  return std::clamp(review::overallAchievement(achievements_) / 100.0, 0.0, 1.0);
}

QColor ReviewPageState::averageColor() const {
  // Rounding comes before the band, so 79.5 counts as 80 and turns green.
  return review::bandColor(int(std::lround(review::overallAchievement(achievements_))))
      .value_or(QColor(Qt::transparent));
}

// Call it after the waiting save has been started. applySafeText() makes no save, so clearing does
// not schedule empty texts.
void ReviewPageState::clearForMove() {
  goal_.clear();
  oneThings_.fill(QString());
  achievements_.fill(0);
  for (ReviewTextField* field : fields_) field->applySafeText(QString());
  emit goalChanged();
  emit achievementsChanged();
}

void ReviewPageState::moveCycle(int delta) {
  runSafely(QStringLiteral("ReviewWeekPage.moveCycle"), [&] {
    // The values typed for the cycle being left go to that cycle's record.
    writes_.fireWaiting();
    CycleNavigation next = nav_.navigation();
    next.move(delta, today());
    // Comes before clearing, redrawing and restarting the watch, because showWeeks() and the watch
    // read the cycle from nav_.
    nav_.set(next);
    loading_ = true;
    loadFailed_ = false;
    clearForMove();
    showWeeks();
    emit cycleMoved();
    emit loadStateChanged();
    cycleWatch_.restart();
  });
  runGuarded(loadData(), QStringLiteral("ReviewWeekPage.load"));
}

void ReviewPageState::back() { runGuarded(leave(), QStringLiteral("ReviewWeekPage.back")); }

QCoro::Task<> ReviewPageState::leave() {
  QPointer<PageState> self = guardedSelf();
  std::function<QCoro::Task<>()> flush = writes_.flusher();
  // The function and its task stay in locals so both live until the flush has finished; the page
  // may be destroyed meanwhile, hence the check of self.
  QCoro::Task<> flushing = flush();
  co_await std::move(flushing);
  if (!self) co_return;
  container().read(appRouterProvider)->go(QStringLiteral("/home"));
}

void ReviewPageState::openReport() {
  container()
      .read(appRouterProvider)
      ->openPage(QStringLiteral("CycleReportPage"), {{QStringLiteral("cycleStart"), nav_.navigation().start()}});
}

}  // namespace tarvo
