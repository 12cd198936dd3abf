/*
 * Checks planner search from stored entries to ordered results, and the two helpers beneath it
 * that normalise a query and decode a weekly template. The parameterised tests run once for each
 * store kind: the fixture makes a store at a fixed time, the test fills it, search() puts a
 * service on the store's repository and waits for the answer, and lines() turns that answer into
 * text to compare. Expected lists therefore check order as well as content. The plain tests at the
 * end need no store; they use a failing fake repository or call the helpers directly.
 */
#include "features/search/application/planner_search_service.h"
#include "data/repositories/planner_search_query.h"
#include "data/repositories/template_entries.h"

#include "features/search/search_stores.h"
#include "support/log_capture.h"
#include "support/qt_printers.h"

#include <gtest/gtest.h>

namespace tarvo {
namespace {

using testing::kAllStores;
using testing::makeSearchStore;
using testing::SearchStore;
using testing::StoreKind;

// Being a Monday, this date is also a week key: day_1 of the template "2026-03-30" falls on today
// itself.
const QDate kToday(2026, 3, 30);  // a Monday
const QDateTime kNow(kToday, QTime(9, 0));

// The table is indexed by the enum's integer value, so its order and length must follow
// PlannerSearchResultType. An enumerator that is added or moved needs the same change here.
QString typeName(PlannerSearchResultType t) {
  static const char* names[] = {"timeBlock",     "dailyTodo",      "dailyEvent",     "weeklyOneThing",
                                "weeklyMeeting", "weeklyWorkGoal", "weeklyLifeGoal", "weeklyGrowthGoal",
                                "weeklySubgoal", "cycleGoal",      "goalTodo",       "habitItem"};
  return QString::fromLatin1(names[static_cast<int>(t)]);
}

// "type title date cycle", one result per line, for readable comparisons.
QString line(const PlannerSearchResult& r) {
  QString text = typeName(r.type) + QLatin1Char(' ') + r.title + QLatin1Char(' ') + r.date.toString(Qt::ISODate) +
                 QStringLiteral(" c%1 ").arg(r.cycleIndex) + r.cycleTitle;
  // The two optional parts are printed only when set, so an expected line without " week " or " at
  // " also checks that the field is empty.
  if (r.weekStart) text += QStringLiteral(" week ") + r.weekStart->toString(Qt::ISODate);
  if (r.startAt) text += QStringLiteral(" at ") + r.startAt->toString(QStringLiteral("HH:mm"));
  return text;
}

QStringList lines(const PlannerSearchResponse& response) {
  QStringList out;
  for (const auto& r : response.results) out << line(r);
  return out;
}

// Builds a new service for each call, so nothing a service remembers passes from one search to the
// next. Leaving out the current cycle means that none is known.
PlannerSearchResponse search(SearchStore& store, const QString& query, std::optional<int> current = std::nullopt) {
  PlannerSearchService service(store.repository());
  return testing::await(service.search(query, current, kNow));
}

Json items(std::initializer_list<const char*> texts) {
  Json list = Json::array();
  for (const char* t : texts) list.push_back(Json{{"text", t}, {"status", "none"}});
  return list;
}

QDateTime at(const QDate& day, int h, int m = 0) { return QDateTime(day, QTime(h, m)); }

class PlannerSearchServiceTest : public ::testing::TestWithParam<StoreKind> {
 protected:
  testing::FakeClock clock_{kNow};
  // Built from clock_, so it has to stay declared after it: members are initialised in order of
  // declaration.
  std::unique_ptr<SearchStore> store_ = makeSearchStore(GetParam(), clock_);
};

TEST_P(PlannerSearchServiceTest, MatchesEveryKindOfEntryInLowerCase) {
  SearchStore& s = *store_;
  // The two cycle starts decide the cycle of each dated entry below: 31 March falls in cycle 1, 7
  // April in cycle 7, and 2 June 2025 comes before both and gets cycle 0. Cycle 7 has an empty
  // title, so its results read "Cycle 7". The to-do that is not a map and the one without text
  // must give no result.
  s.addCycle(1, QDate(2026, 1, 5), "Spring", "Abc goal",
             Json::array({Json{{"id", "t1"}, {"text", "Call ABBA"}, {"done", false}}, "not a map",
                          Json{{"id", "t2"}, {"done", true}}}),
             Json::array({Json{{"id", "h1"}, {"text", "Read abstracts"}}}));
  s.addCycle(7, QDate(2026, 4, 6), "", "nothing here");
  s.addBlock("b1", "xaby", std::nullopt, at(kToday, 10), at(kToday, 11), "growth");
  // The title has no "ab" in it; this block is found through its second text, "with Abe".
  s.addBlock("b2", "Lunch", QString("with Abe"), at(kToday.addDays(1), 12), at(kToday.addDays(1), 13), "life");
  // Would match by title, but its deleted status keeps it out of the expected list.
  s.addBlock("b3", "ab deleted", std::nullopt, at(kToday, 8), at(kToday, 9), "life", "deleted");
  s.addBlock("b4", "Cabin trip", std::nullopt, at(QDate(2026, 4, 7), 9), at(QDate(2026, 4, 7), 10), "dream");
  s.addBlock("b5", "abroad", std::nullopt, at(QDate(2025, 6, 2), 9), at(QDate(2025, 6, 2), 10), "dream");
  // Day keys count from the week's Monday, so day_3 of 2026-03-23 is 25 March. The event loses its
  // outer spaces, studyBook is a list stored as JSON text and is still decoded, and the
  // unparseable weeklyMeeting must not stop the other sections from being searched.
  s.putTemplate("2026-03-23", Json{{"day_3_event", "  Gym abs  "},
                                   {"day_2_todo", items({"Abstract"})},
                                   {"dontForget", items({"Ship ABC"})},
                                   {"checkHabit", Json::array({Json{{"text", "Tab close"}, {"d1", "x"}}})},
                                   {"studyBook", R"([{"text":"Abc book"}])"},
                                   {"weeklyMeeting", "{not json"},
                                   {"plan_subgoals", Json::array({Json{{"text", 12345}}, Json{{"text", nullptr}}})}});

  // The query is searched as "ab". Results come by distance from 30 March: the week entries of 23
  // March are 7 days away and so precede Cabin trip at 8, then the entries dated at the cycle's
  // start follow at 84, and abroad is last at 301.
  const PlannerSearchResponse r = search(s, "  AB ", 1);
  EXPECT_EQ(lines(r), (QStringList{
                          "timeBlock xaby 2026-03-30 c1 Spring at 10:00",
                          "timeBlock Lunch 2026-03-31 c1 Spring at 12:00",
                          "dailyEvent Gym abs 2026-03-25 c1 Spring",
                          "dailyTodo Abstract 2026-03-24 c1 Spring",
                          "weeklyGrowthGoal Abc book 2026-03-23 c1 Spring week 2026-03-23",
                          "weeklyOneThing Ship ABC 2026-03-23 c1 Spring week 2026-03-23",
                          "habitItem Tab close 2026-03-23 c1 Spring week 2026-03-23",
                          "timeBlock Cabin trip 2026-04-07 c7 Cycle 7 at 09:00",
                          "cycleGoal Abc goal 2026-01-05 c1 Spring",
                          "goalTodo Call ABBA 2026-01-05 c1 Spring",
                          "habitItem Read abstracts 2026-01-05 c1 Spring",
                          "timeBlock abroad 2025-06-02 c0 Cycle 0 at 09:00",
                      }));
  EXPECT_EQ(r.totalCount, 12);
  // Two of the twelve are not in cycle 1: Cabin trip (cycle 7) and abroad (cycle 0).
  EXPECT_EQ(r.currentCycleCount, 10);
  // A non-text value is searched as its JSON text.
  EXPECT_EQ(lines(search(s, "234")), QStringList{"weeklySubgoal 12345 2026-03-23 c1 Spring week 2026-03-23"});
  // Outside every cycle counts for the current cycle only when that is 0 (or none).
  EXPECT_EQ(search(s, "abroad").currentCycleCount, 1);
  EXPECT_EQ(search(s, "abroad", 1).currentCycleCount, 0);
}

// Future and past are both three days from today, and the later date wins the tie. Among today's
// entries "Gg upper" leads because a capital G sorts before a small one.
TEST_P(PlannerSearchServiceTest, OrderIsNearestToTodayThenLaterThenStartThenTitle) {
  SearchStore& s = *store_;
  s.addBlock("past", "gg past", std::nullopt, at(kToday.addDays(-3), 9), at(kToday.addDays(-3), 10), "life");
  s.addBlock("future", "gg future", std::nullopt, at(kToday.addDays(3), 9), at(kToday.addDays(3), 10), "life");
  s.addBlock("late", "gg late", std::nullopt, at(kToday, 15), at(kToday, 16), "life");
  s.addBlock("early", "gg early", std::nullopt, at(kToday, 7), at(kToday, 8), "life");
  s.putTemplate("2026-03-30", Json{{"day_1_todo", items({"gg lower", "Gg upper"})}});
  // Starts are compared only between blocks; a block and a to-do of one day go by title (capitals first).
  EXPECT_EQ(lines(search(s, "gg")), (QStringList{
                                        "dailyTodo Gg upper 2026-03-30 c0 Cycle 0",
                                        "timeBlock gg early 2026-03-30 c0 Cycle 0 at 07:00",
                                        "timeBlock gg late 2026-03-30 c0 Cycle 0 at 15:00",
                                        "dailyTodo gg lower 2026-03-30 c0 Cycle 0",
                                        "timeBlock gg future 2026-04-02 c0 Cycle 0 at 09:00",
                                        "timeBlock gg past 2026-03-27 c0 Cycle 0 at 09:00",
                                    }));
}

TEST_P(PlannerSearchServiceTest, KeepsTheTwoHundredNearest) {
  SearchStore& s = *store_;
  s.batch([&] {
    for (int i = 0; i < 250; ++i) {
      // Odd numbers go forward and even ones back, so "run i" lies exactly i days from today and
      // no two are equally near. Of the distances 0 to 249 the nearest 200 are 0 to 199, which is
      // what the last check relies on.
      const QDate day = kToday.addDays(i % 2 ? i : -i);
      s.addBlock(QStringLiteral("b%1").arg(i), QStringLiteral("run %1").arg(i), std::nullopt, at(day, 6), at(day, 7),
                 "life");
    }
  });
  const PlannerSearchResponse r = search(s, "run");
  // The total is counted after the cut, so it is 200 and not 250.
  EXPECT_EQ(r.totalCount, 200);
  ASSERT_EQ(r.results.size(), 200);
  for (const auto& result : r.results)
    EXPECT_LT(std::abs(kToday.daysTo(result.date)), 200) << line(result).toStdString();
}

TEST_P(PlannerSearchServiceTest, AnUnreadableWeekKeySkipsOnlyThatTemplateAndIsLoggedOnce) {
  SearchStore& s = *store_;
  s.putTemplate("not-a-week", Json{{"dontForget", items({"Walk"})}});
  s.putTemplate("2026-03-30", Json{{"dontForget", items({"Walk the dog"})}});
  testing::LogCapture log;
  // One service serves both runs, unlike in search(), because the single log line expected below
  // has to cover the two of them together.
  PlannerSearchService service(s.repository());
  for (int i = 0; i < 2; ++i) {
    const auto r = testing::await(service.search("walk", std::nullopt, kNow));
    EXPECT_EQ(lines(r), QStringList{"weeklyOneThing Walk the dog 2026-03-30 c0 Cycle 0 week 2026-03-30"});
  }
  EXPECT_EQ(log.linesStartingWith("PlannerSearchService: "),
            QStringList{"PlannerSearchService: skipped a weekly template with an unreadable week key: not-a-week"});
}

TEST_P(PlannerSearchServiceTest, ShortQueriesReadNothing) {
  // Each of these has fewer than two characters once trimmed. The Korean syllable takes three
  // bytes in UTF-8 but is one character, so the limit cannot be counted in bytes.
  for (const char* q : {"a", "  b  ", "", "  ", "가"}) {
    const auto r = search(*store_, q);
    EXPECT_EQ(r, PlannerSearchResponse()) << q;
  }
  // The cast is unchecked, so it depends on the store kind being tested first. An empty call list
  // shows that the search gave up before it reached the repository.
  if (GetParam() == StoreKind::fake) {
    EXPECT_TRUE(static_cast<testing::FakeSearchStore&>(*store_).fake().calls().isEmpty());
  }
}

// GoogleTest puts these names into the test names and accepts only unique, non-empty ones made of
// letters, digits and underscores. A new store kind needs its own case here.
INSTANTIATE_TEST_SUITE_P(Stores, PlannerSearchServiceTest, ::testing::ValuesIn(kAllStores), [](const auto& info) {
  switch (info.param) {
    case StoreKind::fake: return std::string("Fake");
    case StoreKind::localPlain: return std::string("LocalPlain");
    case StoreKind::localIndex: return std::string("LocalIndex");
  }
  return std::string();
});

// A failed read must reach the caller as the exception itself, not as an empty or partial answer.
TEST(PlannerSearchService, RepositoryErrorsEndTheSearch) {
  testing::FakeClock clock(kNow);
  auto repo = std::make_shared<testing::FakePlannerRepository>(clock);
  repo->failNext("getAllWeeklyTemplates", std::make_exception_ptr(std::runtime_error("disk gone")));
  PlannerSearchService service(repo);
  EXPECT_THROW(testing::await(service.search("walk", std::nullopt, kNow)), std::runtime_error);
}

TEST(PlannerSearchQuery, NormaliseAndMatch) {
  EXPECT_EQ(PlannerSearchQuery::normalize("  MiXed \n"), "mixed");
  EXPECT_TRUE(PlannerSearchQuery::isSearchable(" 수면 "));
  EXPECT_FALSE(PlannerSearchQuery::isSearchable(" 수 "));
  EXPECT_TRUE(PlannerSearchQuery::isSearchable(QString::fromUtf8("\xF0\x9F\x98\x80")));  // one emoji, two units
  // Every text contains the empty string, so an empty query has to be refused explicitly or it
  // would match everything.
  EXPECT_FALSE(PlannerSearchQuery::matches("anything", ""));
  EXPECT_TRUE(PlannerSearchQuery::matches("  Deep WORK ", "deep work"));
}

// Odd input is mixed in on purpose. Blank texts, items that are not maps, a map where a list
// belongs and the unknown key all give no entry, while a text of true or {"k":1} is kept as its
// JSON text.
TEST(TemplateEntries, DecodesSectionsFocusAndItemValues) {
  const Json week = {
      {"day_1_event", Json::array({Json{{"text", "   "}}, "x", Json{{"text", " Focus "}}})},
      {"day_2_event", "   "},
      {"day_2_todo", R"([{"text":"from json"}, 5, {"text":true}])"},
      {"day_3_todo", Json{{"text", "a map is not a list"}}},
      {"plan_subgoals", Json::array({Json{{"text", Json{{"k", 1}}}}, Json{{"status", "none"}}})},
      {"someOtherKey", items({"ignored"})},
      {"businessObjectiveSecondHalf", items({"Work"})},
      {"personalObjectiveFirstHalf", items({"Life"})},
  };
  // The number is the day within the week, or 0 for an entry of the whole week. Order counts in
  // the comparison: Life comes before Work although its key is written last.
  std::vector<TemplateEntry> expected = {
      {PlannerSearchResultType::dailyEvent, 1, "Focus"},    {PlannerSearchResultType::dailyTodo, 2, "from json"},
      {PlannerSearchResultType::dailyTodo, 2, "true"},      {PlannerSearchResultType::weeklySubgoal, 0, R"({"k":1})"},
      {PlannerSearchResultType::weeklyLifeGoal, 0, "Life"}, {PlannerSearchResultType::weeklyWorkGoal, 0, "Work"},
  };
  EXPECT_EQ(templateEntries(week), expected);
  EXPECT_TRUE(templateEntries(Json::array()).empty());
}

}  // namespace
}  // namespace tarvo
