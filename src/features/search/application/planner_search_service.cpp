#include "features/search/application/planner_search_service.h"

#include "core/utils/planner_date_utils.h"
#include "core/utils/template_keys.h"
#include "data/repositories/planner_text_index.h"
#include "features/search/domain/planner_search_query.h"
#include "platform/log.h"

#include <QMap>

#include <vector>

namespace tarvo {
namespace {

// The stored cycles as search sees them: by index (a later cycle with the same index replaces an earlier
// one), and the cycle of a date.
class CycleLookup {
 public:
  explicit CycleLookup(const QList<PlannerCycle>& cycles) {
    for (const PlannerCycle& c : cycles) byIndex_.insert(c.cycleIndex, c);
    for (const PlannerCycle& c : byIndex_) {
      spans_.push_back({PlannerDateUtils::toLocalCalendarDate(c.startDate),
                        PlannerDateUtils::toLocalCalendarDate(c.endDate), c.cycleIndex});
    }
  }

  // The lowest index whose cycle holds the date; 0 outside every cycle.
  int indexFor(const QDate& date) const {
    for (const Span& s : spans_) {
      if (s.start <= date && date <= s.end) return s.index;
    }
    return 0;
  }

  QString titleFor(int index) const {
    const auto it = byIndex_.constFind(index);
    if (it != byIndex_.cend() && !it->title.isEmpty()) return it->title;
    return QStringLiteral("Cycle %1").arg(index);
  }

 private:
  struct Span {
    QDate start;
    QDate end;
    int index;
  };
  QMap<int, PlannerCycle> byIndex_;
  std::vector<Span> spans_;
};

PlannerSearchResult makeResult(PlannerSearchResultType type, QString title, const QDate& date, int cycleIndex,
                               QString cycleTitle) {
  PlannerSearchResult r;
  r.type = type;
  r.title = std::move(title);
  r.date = date;
  r.openDate = date;
  r.cycleIndex = cycleIndex;
  r.cycleTitle = std::move(cycleTitle);
  return r;
}

PlannerSearchResponse buildResponse(const QString& q, const QList<PlannerCycle>& cycles,
                                    const PlannerTextMatches& matches, std::optional<int> currentCycleIndex,
                                    const QDateTime& now, QSet<QString>& loggedWeekKeys) {
  const CycleLookup lookup(cycles);
  QList<PlannerSearchResult> results;

  for (const PlannerTimeBlock& b : matches.blocks) {
    const QDate day = PlannerDateUtils::toLocalCalendarDate(b.startAt);
    const int index = lookup.indexFor(day);
    PlannerSearchResult r = makeResult(PlannerSearchResultType::timeBlock, b.title, day, index, lookup.titleFor(index));
    r.startAt = b.startAt.toLocalTime();
    r.endAt = b.endAt.toLocalTime();
    r.category = b.category;
    results.append(std::move(r));
  }

  for (const PlannerCycle& c : cycles) {
    const QDate start = PlannerDateUtils::toLocalCalendarDate(c.startDate);
    const QString title = c.title.isEmpty() ? QStringLiteral("Cycle %1").arg(c.cycleIndex) : c.title;
    if (PlannerSearchQuery::matches(c.goal, q)) {
      results.append(makeResult(PlannerSearchResultType::cycleGoal, c.goal, start, c.cycleIndex, title));
    }
    for (const auto& [list, type] : {std::pair{&c.goalTodos, PlannerSearchResultType::goalTodo},
                                     std::pair{&c.habitItems, PlannerSearchResultType::habitItem}}) {
      if (!list->is_array()) continue;
      for (const Json& item : *list) {
        if (!item.is_object()) continue;
        QString text = templateItemText(item);
        if (PlannerSearchQuery::matches(text, q)) {
          results.append(makeResult(type, std::move(text), start, c.cycleIndex, title));
        }
      }
    }
  }

  // Template entries arrive week by week; each week's key is read once.
  std::optional<QString> currentKey;
  std::optional<QDate> weekStart;
  int weekCycle = 0;
  QString weekCycleTitle;
  for (const WeekEntryMatch& m : matches.templateEntries) {
    if (m.weekKey != currentKey) {
      currentKey = m.weekKey;
      try {
        weekStart = TemplateKeys::parseWeekKey(m.weekKey);
        weekCycle = lookup.indexFor(*weekStart);
        weekCycleTitle = lookup.titleFor(weekCycle);
      } catch (const WeekKeyError&) {
        weekStart.reset();
        if (!loggedWeekKeys.contains(m.weekKey)) {
          loggedWeekKeys.insert(m.weekKey);
          logLine(QStringLiteral("PlannerSearchService: skipped a weekly template with an unreadable week key: ") +
                  m.weekKey);
        }
      }
    }
    if (!weekStart) continue;
    const TemplateEntry& e = m.entry;
    const QDate date = e.day > 0 ? weekStart->addDays(e.day - 1) : *weekStart;
    PlannerSearchResult r = makeResult(e.type, e.text, date, weekCycle, weekCycleTitle);
    if (e.day == 0) r.weekStart = *weekStart;
    results.append(std::move(r));
  }

  results = PlannerSearchQuery::sortByProximity(std::move(results), now);
  if (results.size() > PlannerSearchService::kMaxResults) results.resize(PlannerSearchService::kMaxResults);

  PlannerSearchResponse response;
  const int current = currentCycleIndex.value_or(0);
  for (const PlannerSearchResult& r : results) {
    if (r.cycleIndex == current) ++response.currentCycleCount;
  }
  response.totalCount = static_cast<int>(results.size());
  response.results = std::move(results);
  return response;
}

QCoro::Task<PlannerSearchResponse> runSearch(std::shared_ptr<PlannerRepositoryInterface> repository,
                                             std::shared_ptr<QSet<QString>> loggedWeekKeys, QString query,
                                             std::optional<int> currentCycleIndex, QDateTime now) {
  const QString q = PlannerSearchQuery::normalize(query);
  if (!PlannerSearchQuery::isSearchable(q)) co_return PlannerSearchResponse();
  const QList<PlannerCycle> cycles = co_await repository->getAllCycles();
  PlannerTextMatches matches;
  if (PlannerTextIndex* index = repository->textIndex()) {
    matches = co_await index->matchText(q);
  } else {
    matches.blocks = co_await repository->searchTimeBlocksByText(q);
    const WeeklyTemplates templates = co_await repository->getAllWeeklyTemplates();
    matches.templateEntries = matchTemplateEntries(templates, q);
  }
  co_return buildResponse(q, cycles, matches, currentCycleIndex, now, *loggedWeekKeys);
}

}  // namespace

PlannerSearchService::PlannerSearchService(std::shared_ptr<PlannerRepositoryInterface> repository)
    : repository_(std::move(repository)), loggedWeekKeys_(std::make_shared<QSet<QString>>()) {}

QCoro::Task<PlannerSearchResponse> PlannerSearchService::search(QString query, std::optional<int> currentCycleIndex,
                                                                QDateTime now) const {
  return runSearch(repository_, loggedWeekKeys_, std::move(query), currentCycleIndex, std::move(now));
}

}  // namespace tarvo
