/*
 * Runs searches for text as it is typed: setQuery restarts a single-shot timer, run starts a
 * detached search, and finish turns its outcome into the new state. The run counter ties these
 * together, since a change of text or a newer run moves it on and finish drops an outcome whose
 * number is no longer the latest. The notifier has to be owned by a shared pointer, because run
 * passes a weak one to the search.
 */
#include "features/search/application/search_notifier.h"

#include "data/repositories/planner_search_query.h"
#include "platform/run_detached.h"

namespace tarvo {

SearchState SearchState::copyWith(bool loading, std::optional<QString> newQuery, bool clearError,
                                  bool clearResponse) const {
  SearchState next;
  next.query = newQuery ? *newQuery : query;
  next.isLoading = loading;
  next.response = clearResponse ? std::nullopt : response;
  next.error = clearError ? nullptr : error;
  return next;
}

SearchNotifier::SearchNotifier(std::shared_ptr<PlannerSearchService> service, std::shared_ptr<const Clock> clock)
    : StateNotifier(SearchState()), service_(std::move(service)), clock_(std::move(clock)) {
  debounce_.setSingleShot(true);
  debounce_.setInterval(kDebounceMs);
  // The timer is also the context object, so the connection that captures this ends with the
  // notifier's own member.
  QObject::connect(&debounce_, &QTimer::timeout, &debounce_, [this] { run(pendingQuery_); });
}

SearchNotifier::~SearchNotifier() { debounce_.stop(); }

void SearchNotifier::setQuery(const QString& text) {
  const bool searchable = PlannerSearchQuery::isSearchable(text);
  // Loading is raised at once, so the wait before the search already shows as loading.
  setState(state().copyWith(searchable, text, true, !searchable));
  ++runCounter_;
  debounce_.stop();
  if (searchable) {
    pendingQuery_ = text;
    debounce_.start();
  }
}

void SearchNotifier::setCurrentCycleIndex(std::optional<int> index) {
  if (index == currentCycleIndex_) return;
  currentCycleIndex_ = index;
  if (PlannerSearchQuery::isSearchable(state().query)) run(state().query);
}

namespace {

// Holds the service itself, so a search can outlast the notifier, and turns an exception into a
// value that finish can store.
QCoro::Task<> searchAndReport(std::shared_ptr<PlannerSearchService> service, std::weak_ptr<SearchNotifier> notifier,
                              std::function<void(std::optional<PlannerSearchResponse>, std::exception_ptr)> report,
                              QString query, std::optional<int> cycle, QDateTime now) {
  std::optional<PlannerSearchResponse> response;
  std::exception_ptr error;
  try {
    response = co_await service->search(query, cycle, now);
  } catch (...) {
    error = std::current_exception();
  }
  // Held while the outcome is applied: applying it may rebuild what else owns the notifier.
  if (auto alive = notifier.lock()) report(std::move(response), error);
}

}  // namespace

void SearchNotifier::run(const QString& query) {
  // If this search takes number 5 and the text then changes, the counter stands at 6 and the
  // outcome numbered 5 is dropped.
  const int number = ++runCounter_;
  ++runsStarted_;
  std::weak_ptr<SearchNotifier> weak = weak_from_this();
  // The report runs only while the notifier lives (checked through `weak` first).
  auto report = [this, number, query](std::optional<PlannerSearchResponse> response, std::exception_ptr error) {
    finish(number, query, std::move(response), error);
  };
  runDetached(searchAndReport(service_, weak, std::move(report), query, currentCycleIndex_, clock_->now()),
              QStringLiteral("SearchNotifier.run"));
}

void SearchNotifier::finish(int number, const QString& query, std::optional<PlannerSearchResponse> response,
                            std::exception_ptr error) {
  if (number != runCounter_) return;  // a newer search or text has come: this outcome is stale
  // Built fresh instead of copied, so a failed search also removes the response of the one before.
  SearchState next;
  next.query = query;
  next.isLoading = false;
  next.response = std::move(response);
  next.error = error;
  setState(std::move(next));
}

}  // namespace tarvo
