/*
 * Turns a typed query into one ranked list drawn from time blocks, cycles and weekly template
 * entries. The public search hands its shared members to the coroutine runSearch, which normalizes
 * the query, awaits the cycles, gets the text matches from the index or the plain reads, and
 * passes them to buildResponse. There, light candidates that point into the match lists are sorted
 * by nearness to today, cut to the limit and only then filled in, with CycleLookup supplying the
 * cycle of blocks and template entries. Searches of one service share the set of week keys already
 * logged.
 */
#include "features/search/application/planner_search_service.h"

#include "core/utils/template_keys.h"
#include "data/repositories/planner_search_query.h"
#include "data/repositories/planner_text_index.h"
#include "data/utils/planner_date_utils.h"
#include "platform/log.h"
#include "platform/run_detached.h"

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
    // Read back from the map, not from the argument: duplicates are settled by then, and the spans
    // come out in ascending index order, which indexFor relies on.
    for (const PlannerCycle& c : byIndex_) {
      spans_.push_back({PlannerDateUtils::toLocalCalendarDate(c.startDate),
                        PlannerDateUtils::toLocalCalendarDate(c.endDate), c.cycleIndex});
    }
  }

  // The lowest index whose cycle holds the date; 0 outside every cycle.
  int indexFor(const QDate& date) const {
    // Both ends are inclusive and spans may overlap: when cycle 1 ends on the day cycle 2 starts,
    // that day gives 1.
    for (const Span& s : spans_) {
      if (s.start <= date && date <= s.end) return s.index;
    }
    return 0;
  }

  QString titleFor(int index) const {
    // An unknown index and an empty title both fall back to a built name, so a date outside the
    // cycles, index 0, reads "Cycle 0" when no cycle is stored under 0.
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

// Every match is ranked by a light key first; only the kept results are built whole.
PlannerSearchResponse buildResponse(const QString& q, const QList<PlannerCycle>& cycles,
                                    const PlannerTextMatches& matches, std::optional<int> currentCycleIndex,
                                    const QDateTime& now, QSet<QString>& loggedWeekKeys) {
  const CycleLookup lookup(cycles);

  // Cycle entries are few: built whole at once.
  QList<PlannerSearchResult> cycleResults;
  for (const PlannerCycle& c : cycles) {
    const QDate start = PlannerDateUtils::toLocalCalendarDate(c.startDate);
    const QString title = c.title.isEmpty() ? QStringLiteral("Cycle %1").arg(c.cycleIndex) : c.title;
    if (PlannerSearchQuery::matches(c.goal, q)) {
      cycleResults.append(makeResult(PlannerSearchResultType::cycleGoal, c.goal, start, c.cycleIndex, title));
    }
    for (const auto& [list, type] : {std::pair{&c.goalTodos, PlannerSearchResultType::goalTodo},
                                     std::pair{&c.habitItems, PlannerSearchResultType::habitItem}}) {
      // The JSON may hold something other than a list of objects; such a value is passed over, so
      // one odd cycle does not end the search.
      if (!list->is_array()) continue;
      for (const Json& item : *list) {
        if (!item.is_object()) continue;
        QString text = templateItemText(item);
        if (PlannerSearchQuery::matches(text, q)) {
          cycleResults.append(makeResult(type, std::move(text), start, c.cycleIndex, title));
        }
      }
    }
  }

  enum class Source { block, cycle, weekEntry };
  // The index counts within the list that the source names, and the key is given the address of a
  // title in that list. So neither matches nor cycleResults may change between here and the
  // building of the results.
  struct Candidate {
    PlannerSearchQuery::ProximityKey key;
    Source source;
    qsizetype index;
  };
  std::vector<Candidate> candidates;
  candidates.reserve(std::size_t(matches.blocks.size() + cycleResults.size()) + matches.templateEntries.size());
  for (qsizetype i = 0; i < matches.blocks.size(); ++i) {
    const PlannerTimeBlock& b = matches.blocks[i];
    // Blocks bring their exact start as well as their local date; the other two sources have no
    // time of day and pass nullopt.
    candidates.push_back({{PlannerDateUtils::toLocalCalendarDate(b.startAt), b.startAt.toMSecsSinceEpoch(), &b.title},
                          Source::block,
                          i});
  }
  for (qsizetype i = 0; i < cycleResults.size(); ++i) {
    candidates.push_back({{cycleResults[i].date, std::nullopt, &cycleResults[i].title}, Source::cycle, i});
  }
  // Template entries arrive week by week; each week's key is read once.
  std::vector<QDate> weekStarts(matches.templateEntries.size());
  // Starts as no value instead of an empty string, so the first entry's key is parsed whatever it
  // holds.
  std::optional<QString> currentKey;
  std::optional<QDate> weekStart;
  for (std::size_t i = 0; i < matches.templateEntries.size(); ++i) {
    const WeekEntryMatch& m = matches.templateEntries[i];
    if (m.weekKey != currentKey) {
      currentKey = m.weekKey;
      try {
        weekStart = TemplateKeys::parseWeekKey(m.weekKey);
      } catch (const WeekKeyError&) {
        // Without the reset, the entries of an unreadable week would be dated by the week before
        // them. Further entries with the same key are then skipped without another parse.
        weekStart.reset();
        if (!loggedWeekKeys.contains(m.weekKey)) {
          loggedWeekKeys.insert(m.weekKey);
          logLine(QStringLiteral("PlannerSearchService: skipped a weekly template with an unreadable week key: ") +
                  m.weekKey);
        }
      }
    }
    if (!weekStart) continue;
    // Runs parallel to templateEntries. Slots of skipped entries stay null dates, which is
    // harmless because no candidate points to them.
    weekStarts[i] = *weekStart;
    // Days count from 1, and 0 stands for the week as a whole: in a week that starts on the 6th,
    // day 3 falls on the 8th and day 0 takes the 6th.
    const QDate date = m.entry.day > 0 ? weekStart->addDays(m.entry.day - 1) : *weekStart;
    candidates.push_back({{date, std::nullopt, &m.entry.text}, Source::weekEntry, qsizetype(i)});
  }

  const QDate today = PlannerDateUtils::toLocalCalendarDate(now);
  // The stable sort leaves ties in the order they were added: blocks, then cycle entries, then
  // template entries.
  std::stable_sort(candidates.begin(), candidates.end(), [&today](const Candidate& a, const Candidate& b) {
    return PlannerSearchQuery::nearer(a.key, b.key, today);
  });
  if (candidates.size() > std::size_t(PlannerSearchService::kMaxResults)) {
    candidates.resize(PlannerSearchService::kMaxResults);
  }

  PlannerSearchResponse response;
  // With no current cycle this is 0, the same value indexFor gives outside the cycles, so those
  // results are the ones counted.
  const int current = currentCycleIndex.value_or(0);
  for (const Candidate& c : candidates) {
    PlannerSearchResult r;
    switch (c.source) {
      case Source::block: {
        const PlannerTimeBlock& b = matches.blocks[c.index];
        const int index = lookup.indexFor(c.key.date);
        r = makeResult(PlannerSearchResultType::timeBlock, b.title, c.key.date, index, lookup.titleFor(index));
        r.startAt = b.startAt.toLocalTime();
        r.endAt = b.endAt.toLocalTime();
        r.category = b.category;
        break;
      }
      case Source::cycle: r = cycleResults[c.index]; break;
      case Source::weekEntry: {
        const TemplateEntry& e = matches.templateEntries[std::size_t(c.index)].entry;
        const QDate start = weekStarts[std::size_t(c.index)];
        // Looked up by the start of the week, not by the entry's own day: a Friday entry keeps its
        // week's cycle even if the next cycle begins that Thursday.
        const int index = lookup.indexFor(start);
        r = makeResult(e.type, e.text, c.key.date, index, lookup.titleFor(index));
        // Day entries leave this unset, which is how metaLine and routeFor tell them from
        // whole-week entries.
        if (e.day == 0) r.weekStart = start;
        break;
      }
    }
    if (r.cycleIndex == current) ++response.currentCycleCount;
    response.results.append(std::move(r));
  }
  // Counts what was kept, not what matched: 350 candidates give 200 here, and the current cycle's
  // count covers the same 200.
  response.totalCount = int(response.results.size());
  return response;
}

// A coroutine keeps its parameters in its own frame, so taking them by value lets the work go on
// across suspensions without touching the service object.
QCoro::Task<PlannerSearchResponse> runSearch(std::shared_ptr<PlannerRepositoryInterface> repository,
                                             std::shared_ptr<QSet<QString>> loggedWeekKeys, QString query,
                                             std::optional<int> currentCycleIndex, QDateTime now) {
  const QString q = PlannerSearchQuery::normalize(query);
  if (!PlannerSearchQuery::isSearchable(q)) co_return PlannerSearchResponse();
  const QList<PlannerCycle> cycles = co_await repository->getAllCycles();
  PlannerTextMatches matches;
  PlannerTextIndex* index = repository->textIndex();
  if (index && index->isReady()) {
    matches = co_await index->matchText(q);
  } else {
    // An index not built yet is not waited for: this search takes the plain reads, and the index is
    // built behind them for the next ones (nothing happens when its build is already under way).
    matches.blocks = co_await repository->searchTimeBlocksByText(q);
    const WeeklyTemplates templates = co_await repository->getAllWeeklyTemplates();
    matches.templateEntries = matchTemplateEntries(templates, q);
    if (index) runDetached(index->buildAhead(), QStringLiteral("PlannerSearchService.buildAhead"));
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
