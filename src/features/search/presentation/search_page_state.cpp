/*
 * Turns the shared search state into what the search screen shows, and the screen's input into
 * calls on that state. Text goes out through setQuery to the notifier; the outcome comes back
 * through the follow on searchProvider, where refresh copies the state and derives the rows, the
 * current row and the body from that copy. The route's query is searched by open, one turn of the
 * event loop after onReady.
 */
#include "features/search/presentation/search_page_state.h"

#include "core/locale/locale_provider.h"
#include "core/pages/app_routes.h"
#include "core/theme/theme_mode_provider.h"
#include "data/repositories/planner_search_query.h"
#include "features/search/application/search_providers.h"
#include "features/search/domain/search_result_text.h"

#include <QTimer>

#include <algorithm>

namespace tarvo {
SearchPageState::SearchPageState(QObject* parent) : PageState(parent) {}

void SearchPageState::setInitialQuery(const QString& q) {
  if (q == initialQuery_) return;
  initialQuery_ = q;
  emit initialQueryChanged();
}

bool SearchPageState::fieldFocusedOnOpen() const { return !PlannerSearchQuery::isSearchable(initialQuery_); }

std::shared_ptr<SearchNotifier> SearchPageState::notifier() const { return container().notifier(searchProvider); }

// isReady comes first so that no provider is read before the page is ready; until then the texts
// are English.
bool SearchPageState::korean() const { return isReady() && container().read(localeProvider) == QStringLiteral("ko"); }

void SearchPageState::onReady() {
  try {
    names_ = CategoryNamesService::loadAll(*container().read(sharedPrefsProvider));
  } catch (...) {
    // The default names stay; the failure is reported as every failure of the page is.
    reportError(QStringLiteral("SearchPage.loadCategoryNames"), std::current_exception());
  }
  follow(
      searchProvider, [this] { refresh(); }, QStringLiteral("SearchPage.state"));
  follow(
      localeProvider,
      [this] {
        emit textsChanged();
        // The rows hold texts in the old language, and the count and no-results texts notify
        // through stateChanged, so both need a refresh.
        refresh();
      },
      QStringLiteral("SearchPage.locale"));
  refresh();
  emit textsChanged();
  // The route's parameters reach the page right after it is made: the opening waits for them.
  QTimer::singleShot(0, this, [this] { runSafely(QStringLiteral("SearchPage.open"), [this] { open(); }); });
}

void SearchPageState::open() {
  opened_ = true;
  if (PlannerSearchQuery::isSearchable(initialQuery_)) notifier()->setQuery(initialQuery_);
  emit opened();
}

void SearchPageState::setQuery(const QString& text) {
  // The field showing the route's query is not typing: that query runs once the page is open (a single
  // letter does not run, and the last search's outcome stays on screen).
  if (!typed_ && text == initialQuery_) return;
  // From here on the route's text counts as typing too: going from "ab" to "abc" and back to "ab"
  // searches again.
  typed_ = true;
  runSafely(QStringLiteral("SearchPage.setQuery"), [&] { notifier()->setQuery(text); });
}

void SearchPageState::refresh() {
  if (!isReady()) return;
  state_ = container().read(searchProvider);
  const bool ko = korean();

  QList<SearchResultRow> rows;
  if (state_.response) rows = searchResultRows(*state_.response, state_.query, ko, names_);
  results_.setItems(std::move(rows));

  // The current result stays on its row while that result is still there.
  const int row = results_.rowOfKey(currentKey_);
  // If the current result moves from row 2 to row 0, the index becomes 0 and the key stays. An
  // empty currentKey_ matches no row, because rowKey puts separators into each key.
  if (row != currentIndex_) {
    currentIndex_ = row;
    emit currentIndexChanged();
  }
  if (row < 0) currentKey_.clear();

  // While a repeated search runs, a held response keeps its rows on screen instead of the spinner;
  // an error takes their place even when a response is held.
  Body next = Empty;
  if (!PlannerSearchQuery::isSearchable(state_.query)) {
    next = Guide;
  } else if (state_.isLoading && !state_.response) {
    next = Loading;
  } else if (state_.error) {
    next = Failed;
  } else if (state_.response && !state_.response->results.isEmpty()) {
    next = Results;
  }
  body_ = next;
  emit stateChanged();
}

// A row outside the list means that none is current; it is not clamped. The key is kept beside the
// index so that refresh can find the result again after the rows change.
void SearchPageState::setCurrentIndex(int row) {
  if (row < -1 || row >= results_.count()) row = -1;
  if (row == currentIndex_) return;
  currentIndex_ = row;
  currentKey_ = row >= 0 ? results_.at(row).key : QString();
  emit currentIndexChanged();
}

void SearchPageState::moveCurrent(int delta) {
  if (results_.count() == 0) return;
  // From none, Down starts at -1 and Up at the count: with 5 rows, steps of one land on 0 and 4.
  // The ends clamp without wrapping; an empty list has returned above, as its upper bound would be
  // -1.
  const int from = currentIndex_ < 0 ? (delta > 0 ? -1 : results_.count()) : currentIndex_;
  setCurrentIndex(std::clamp(from + delta, 0, int(results_.count()) - 1));
}

void SearchPageState::activate(const QString& fieldText) {
  if (currentIndex_ >= 0) {
    openResult(currentIndex_);
  } else {
    submit(fieldText);
  }
}

void SearchPageState::openResult(int row) {
  runSafely(QStringLiteral("SearchPage.openResult"), [&] {
    // searchResultRows makes one row per result in the same order, so a row number indexes the
    // response as well.
    if (!state_.response || row < 0 || row >= state_.response->results.size()) return;
    setCurrentIndex(row);
    const SearchResultText::ResultRoute route = SearchResultText::routeFor(state_.response->results.at(row));
    const std::shared_ptr<AppRouter> router = container().read(appRouterProvider);
    if (route.name.isEmpty()) {
      router->push(route.path);
    } else {
      router->pushNamed(route.name, route.query);
    }
  });
}

void SearchPageState::back() {
  runSafely(QStringLiteral("SearchPage.back"), [this] { container().read(appRouterProvider)->pop(); });
}

// ---- texts ------------------------------------------------------------------------------------------

QString SearchPageState::hintText() const {
  return korean() ? QStringLiteral("일정·목표 검색") : QStringLiteral("Search blocks & goals");
}

QString SearchPageState::guideText() const {
  return korean() ? QStringLiteral("일정 제목, 메모, 목표를 검색하세요.\n(2글자 이상 입력)")
                  : QStringLiteral("Search schedule titles, notes, and goals.\n(Type at least 2 characters)");
}

QString SearchPageState::failedText() const {
  return korean() ? QStringLiteral("검색 중 오류가 발생했습니다.") : QStringLiteral("Search failed.");
}

QString SearchPageState::emptyText() const {
  return korean() ? QStringLiteral("'") + state_.query + QStringLiteral("'에 맞는 일정·목표가 없습니다.")
                  : QStringLiteral("No results for '") + state_.query + QStringLiteral("'.");
}

QString SearchPageState::countText() const {
  if (!state_.response) return {};
  return SearchResultText::countLine(state_.response->totalCount, state_.response->currentCycleCount, korean());
}

}  // namespace tarvo
