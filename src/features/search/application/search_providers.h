#pragma once

#include "data/models/planner_cycle.h"
#include "features/search/application/planner_search_service.h"
#include "features/search/application/search_notifier.h"
#include "platform/clock.h"
#include "platform/providers/provider_container.h"
#include "platform/watch.h"

#include <QDate>
#include <QTimer>

#include <exception>
#include <memory>
#include <optional>

namespace tarvo {

// The cycle that holds today, as the stored cycles say: loading until the first delivery, then the cycle
// or none, or the watch's error.
struct CurrentCycleState {
  bool loading = true;
  std::optional<PlannerCycle> cycle;
  std::exception_ptr error;

  // The cycle's index; none while loading, after an error and outside every cycle.
  std::optional<int> cycleIndex() const;
  bool operator==(const CurrentCycleState&) const = default;
};

// Follows watchCycleForDate(today) of one repository stack. Today is taken again at each local midnight
// (the previous value stays until the new day's first delivery).
class CurrentCycleNotifier final : public StateNotifier<CurrentCycleState> {
 public:
  CurrentCycleNotifier(std::shared_ptr<PlannerRepositoryInterface> repository, std::shared_ptr<const Clock> clock);
  ~CurrentCycleNotifier() override;

  QDate today() const { return today_; }

 private:
  void subscribe();
  void armMidnight();
  void onMidnight();

  std::shared_ptr<PlannerRepositoryInterface> repository_;
  std::shared_ptr<const Clock> clock_;
  QDate today_;
  Watch<std::optional<PlannerCycle>> watch_;
  QTimer midnight_;
};

// A PlannerSearchService over the repository stack (watches plannerRepositoryProvider).
extern const Provider<std::shared_ptr<PlannerSearchService>> plannerSearchServiceProvider;
// The current cycle for the search's count line (watches plannerRepositoryProvider and clockProvider).
extern const NotifierProvider<CurrentCycleNotifier> currentCycleForSearchProvider;
// The application's search state (watches plannerSearchServiceProvider, so sign-in and sign-out start it
// afresh); it follows currentCycleForSearchProvider without being rebuilt by it.
extern const NotifierProvider<SearchNotifier> searchProvider;

}  // namespace tarvo
