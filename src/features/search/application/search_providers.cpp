/*
 * Wires the search into the provider container and follows the cycle that holds today.
 * CurrentCycleNotifier watches the repository for one date and turns each delivery or error into
 * state, while a timer makes it subscribe again when the local day changes. The search provider
 * passes the cycle's index on to its notifier through a subscription that is cancelled on dispose.
 */
#include "features/search/application/search_providers.h"

#include "core/composition/planner_repository_provider.h"
#include "platform/clock_provider.h"

namespace tarvo {

std::optional<int> CurrentCycleState::cycleIndex() const {
  if (loading || error || !cycle) return std::nullopt;
  return cycle->cycleIndex;
}

CurrentCycleNotifier::CurrentCycleNotifier(std::shared_ptr<PlannerRepositoryInterface> repository,
                                           std::shared_ptr<const Clock> clock)
    : StateNotifier(CurrentCycleState()), repository_(std::move(repository)), clock_(std::move(clock)) {
  midnight_.setSingleShot(true);
  QObject::connect(&midnight_, &QTimer::timeout, &midnight_, [this] { onMidnight(); });
  // Has to come before subscribe, which asks the repository for this date.
  today_ = clock_->now().toLocalTime().date();
  subscribe();
  armMidnight();
}

CurrentCycleNotifier::~CurrentCycleNotifier() {
  midnight_.stop();
  watch_.cancel();
}

void CurrentCycleNotifier::subscribe() {
  watch_ = repository_->watchCycleForDate(today_);
  // Each callback replaces the whole state: an error drops the last cycle, and a later delivery
  // clears the error.
  watch_.listen(
      [this](const std::optional<PlannerCycle>& cycle) {
        setState(CurrentCycleState{false, cycle, nullptr});
      },
      [this](std::exception_ptr error) {
        setState(CurrentCycleState{false, std::nullopt, error});
      });
}

void CurrentCycleNotifier::armMidnight() {
  const QDateTime now = clock_->now();
  // Steps by calendar day, not by 24 hours, so the target is right when the clocks change.
  const QDateTime next = now.toLocalTime().date().addDays(1).startOfDay();
  // A moment past midnight, so that the clock already reads the new day.
  midnight_.start(static_cast<int>(std::clamp<qint64>(now.msecsTo(next) + 1, 1, 24LL * 3600 * 1000)));
}

void CurrentCycleNotifier::onMidnight() {
  const QDate day = clock_->now().toLocalTime().date();
  // The wait is capped at 24 hours, so on a 25-hour day the timer can fire before midnight. The
  // date is then unchanged, the watch stays as it is, and only the timer is set again.
  if (day != today_) {
    today_ = day;
    subscribe();
  }
  armMidnight();
}

const Provider<std::shared_ptr<PlannerSearchService>> plannerSearchServiceProvider(
    QStringLiteral("plannerSearchServiceProvider"),
    [](Ref& ref) { return std::make_shared<PlannerSearchService>(ref.watch(plannerRepositoryProvider)); });

const NotifierProvider<CurrentCycleNotifier> currentCycleForSearchProvider(
    QStringLiteral("currentCycleForSearchProvider"), [](Ref& ref) {
      return std::make_shared<CurrentCycleNotifier>(ref.watch(plannerRepositoryProvider), ref.watch(clockProvider));
    });

const NotifierProvider<SearchNotifier> searchProvider(QStringLiteral("searchProvider"), [](Ref& ref) {
  auto notifier = std::make_shared<SearchNotifier>(ref.watch(plannerSearchServiceProvider), ref.watch(clockProvider));
  notifier->setCurrentCycleIndex(ref.read(currentCycleForSearchProvider).cycleIndex());
  // Followed, not watched: a new current cycle runs the query again instead of starting the search afresh.
  ProviderContainer* container = &ref.container();
  // A strong pointer captured by the listener would keep the notifier alive through its own
  // subscription.
  std::weak_ptr<SearchNotifier> weak = notifier;
  auto subscription =
      std::make_shared<ProviderSubscription>(container->listen(currentCycleForSearchProvider, [container, weak] {
        if (auto n = weak.lock()) n->setCurrentCycleIndex(container->read(currentCycleForSearchProvider).cycleIndex());
      }));
  ref.onDispose([subscription] { subscription->cancel(); });
  return notifier;
});

}  // namespace tarvo
