#pragma once

#include "features/search/application/planner_search_service.h"
#include "platform/clock.h"
#include "platform/providers/provider_container.h"

#include <QString>
#include <QTimer>

#include <exception>
#include <memory>
#include <optional>

namespace tarvo {

// What the search screen shows: the query as typed, whether a search for it is due or running, and the
// outcome of the last finished search (a response or an error, never both).
struct SearchState {
  QString query;
  bool isLoading = false;
  std::optional<PlannerSearchResponse> response;
  std::exception_ptr error;

  // The same state with the given loading flag, the given query (else the old one), and the error and
  // response dropped when asked.
  SearchState copyWith(bool loading, std::optional<QString> newQuery = std::nullopt, bool clearError = false,
                       bool clearResponse = false) const;
  bool operator==(const SearchState&) const = default;
};

// The application's search: it outlives the search screen and starts afresh only when the repository
// stack (and with it the service) is rebuilt. Typing restarts a 300 ms wait; only the newest search's
// outcome is applied, and a change of the current cycle runs the query again at once.
class SearchNotifier final : public StateNotifier<SearchState>, public std::enable_shared_from_this<SearchNotifier> {
 public:
  static constexpr int kDebounceMs = 300;

  SearchNotifier(std::shared_ptr<PlannerSearchService> service, std::shared_ptr<const Clock> clock);
  // Cancels the wait; searches still running end unseen.
  ~SearchNotifier() override;

  // A searchable text keeps the last response on screen and searches 300 ms after the last change;
  // anything shorter clears the response and runs nothing. Either way a search still running for an
  // earlier text ends unseen: its answer would put back a query the field no longer shows.
  void setQuery(const QString& text);
  // The cycle that holds today (none while unknown); a change runs a searchable query again at once.
  void setCurrentCycleIndex(std::optional<int> index);

  std::optional<int> currentCycleIndex() const { return currentCycleIndex_; }
  // Searches started so far (for tests).
  int runCount() const { return runsStarted_; }
  bool isWaiting() const { return debounce_.isActive(); }

 private:
  void run(const QString& query);
  void finish(int number, const QString& query, std::optional<PlannerSearchResponse> response,
              std::exception_ptr error);

  std::shared_ptr<PlannerSearchService> service_;
  std::shared_ptr<const Clock> clock_;
  std::optional<int> currentCycleIndex_;
  QTimer debounce_;
  QString pendingQuery_;
  // Moves on with every search started and every change of the text: only the outcome of a search that
  // is still the latest applies.
  int runCounter_ = 0;
  int runsStarted_ = 0;
};

}  // namespace tarvo
