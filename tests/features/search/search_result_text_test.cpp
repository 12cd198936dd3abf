/*
 * Checks how a search hit is turned into what the user sees: the range of the title to set in
 * bold, the escaped markup built from it, the line of details below, the dot's colour and the page
 * that opens. The tests call free functions on values built in place, so no store, container or
 * event loop takes part. Most of them walk a table of cases. The tests after the markup ones start
 * from the result() helper, which fills the common fields and leaves times, category and week to
 * the test, because those fields decide much of the output.
 */
#include "features/search/domain/search_result_text.h"
#include "features/search/domain/search_highlight.h"

#include "support/qt_printers.h"

#include <gtest/gtest.h>

namespace tarvo {
namespace {

using namespace SearchResultText;

// A span is an offset and a length in UTF-16 units of the title as given, not of its lower-cased
// copy. In "İstanbul trip" the copy has "trip" at 10, since its first letter became two units,
// while the title has it at 9. A match that starts or ends inside a cluster widens to the whole of
// it: "cafe" is four units, but the accent after the "e" makes the span five.
TEST(SearchHighlight, SpansOfTheTitleItselfInWholeClusters) {
  struct Case {
    const char* label;
    QString title;
    QString query;
    // No value means that nothing is bold; the title may still belong to a result that matched
    // elsewhere.
    std::optional<TextSpan> span;
  };
  const std::vector<Case> cases = {
      {"plain Latin, case folded", "Deep WORK block", " work ", TextSpan{5, 4}},
      {"the first occurrence", "abab", "ab", TextSpan{0, 2}},
      {"Korean", QStringLiteral("오늘 수면 기록"), QStringLiteral("수면"), TextSpan{3, 2}},
      // "İ" lower-cases to two units; positions after it still land on the title's own letters.
      {"after a letter that grows when lower-cased", QStringLiteral("İstanbul trip"), "trip", TextSpan{9, 4}},
      {"the growing letter itself", QStringLiteral("İstanbul"), QStringLiteral("i\u0307s"), TextSpan{0, 2}},
      {"half of a grown letter widens to the whole letter", QStringLiteral("xİy"), QStringLiteral("xi"),
       TextSpan{0, 2}},
      {"an emoji is never cut in half", QStringLiteral("go \U0001F3C3 run"), QStringLiteral("\U0001F3C3 r"),
       TextSpan{3, 4}},
      {"a letter keeps its combining mark", QStringLiteral("Cafe\u0301 noir"), QStringLiteral("cafe"), TextSpan{0, 5}},
      {"a match starting on the mark takes its letter", QStringLiteral("Cafe\u0301s"), QStringLiteral("\u0301s"),
       TextSpan{3, 3}},
      {"the mark with the next letters", QStringLiteral("e\u0301clair"), QStringLiteral("\u0301cl"), TextSpan{0, 4}},
      {"a query too short", "abc", "a", std::nullopt},
      {"only in the notes: no span", "Lunch", "abe", std::nullopt},
      {"an empty title", "", "ab", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    EXPECT_EQ(titleHighlight(c.title, c.query), c.span);
  }
}

// The match is looked for in the raw title and the pieces are escaped afterwards. In the first
// case "b</" matches the three units from offset 5, and the "<" inside the bold part still comes
// out as an entity. With no match the whole title is escaped all the same, quotes included.
TEST(SearchHighlight, MarkupEscapesUserText) {
  EXPECT_EQ(highlightedTitleMarkup("<i>A&B</i> plan", "b</"), "&lt;i&gt;A&amp;<b>B&lt;/</b>i&gt; plan");
  EXPECT_EQ(highlightedTitleMarkup("\"Gym\" & more", "zz"), "&quot;Gym&quot; &amp; more");
  EXPECT_EQ(highlightedTitleMarkup(QStringLiteral("오늘 수면"), QStringLiteral("수면")),
            QStringLiteral("오늘 <b>수면</b>"));
}

// Both dates are set to the same day, so a test built on this helper does not tell which of them a
// function reads.
PlannerSearchResult result(PlannerSearchResultType type, const QDate& date) {
  PlannerSearchResult r;
  r.type = type;
  r.title = "t";
  r.date = date;
  r.openDate = date;
  r.cycleIndex = 2;
  r.cycleTitle = "Cycle 2";
  return r;
}

TEST(SearchResultText, MetaLinesInBothLanguages) {
  // A Monday whose week ends on Sunday 4/5, six days later, so the weekly range crosses a month
  // end.
  const QDate monday(2026, 3, 30);
  PlannerSearchResult block = result(PlannerSearchResultType::timeBlock, monday);
  block.startAt = QDateTime(monday, QTime(9, 5));
  block.endAt = QDateTime(monday, QTime(10, 30));
  block.category = "growth";
  PlannerSearchResult sleep = block;
  // The copy keeps the block's times, and its category has no entry in the custom names below, so
  // the raw key is what the line falls back to.
  sleep.category = "_managed_sleep_";
  PlannerSearchResult weekly = result(PlannerSearchResultType::weeklyOneThing, monday);
  weekly.weekStart = monday;
  PlannerSearchResult habit = result(PlannerSearchResultType::habitItem, monday);
  // The week is set here too, so the line has to be chosen by the type: a habit check shows its
  // single day although it carries a week like the weekly entry.
  habit.weekStart = monday;
  const PlannerSearchResult todo = result(PlannerSearchResultType::dailyTodo, QDate(2026, 4, 5));
  const CategoryNames custom{{"growth", "Study"}};

  struct Case {
    const char* label;
    PlannerSearchResult r;
    bool korean;
    QString meta;
  };
  const std::vector<Case> cases = {
      {"block, custom name", block, true, QStringLiteral("3/30 (월) 09:05–10:30 · Cycle 2 · Study")},
      {"block, English", block, false, QStringLiteral("3/30 (Mon) 09:05–10:30 · Cycle 2 · Study")},
      {"managed sleep shows its key", sleep, false,
       QStringLiteral("3/30 (Mon) 09:05–10:30 · Cycle 2 · _managed_sleep_")},
      {"weekly entry, Korean", weekly, true, QStringLiteral("3/30–4/5 주간 · Cycle 2 · ONE THING")},
      {"weekly entry, English", weekly, false, QStringLiteral("Week 3/30–4/5 · Cycle 2 · ONE THING")},
      {"a habit check is not a weekly item", habit, true, QStringLiteral("3/30 (월) · Cycle 2 · 습관")},
      {"daily to-do on a Sunday", todo, false, QStringLiteral("4/5 (Sun) · Cycle 2 · Daily todo")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    EXPECT_EQ(metaLine(c.r, c.korean, custom), c.meta);
  }
  EXPECT_EQ(countLine(12, 3, true), QStringLiteral("총 12건 · 이번 사이클 3건"));
  EXPECT_EQ(countLine(12, 3, false), "12 results · 3 in current cycle");
}

TEST(SearchResultText, DotColoursAndRoutes) {
  const QDate monday(2026, 3, 30);
  // Stands for the user's categories: it knows one key and answers nothing for the others, which
  // makes dotColor use the grey passed as its last argument.
  auto categoryColor = [](const QString& key) -> std::optional<QColor> {
    if (key == "growth") return QColor::fromRgba(0xFF00E5FF);
    return std::nullopt;
  };
  PlannerSearchResult block = result(PlannerSearchResultType::timeBlock, monday);
  block.category = "growth";
  EXPECT_EQ(dotColor(block, categoryColor, Qt::gray), QColor::fromRgba(0xFF00E5FF));
  block.category = "someday";
  EXPECT_EQ(dotColor(block, categoryColor, Qt::gray), QColor(Qt::gray));
  // No category is set on this result, yet the dot is a fixed green and not the grey fallback.
  EXPECT_EQ(dotColor(result(PlannerSearchResultType::weeklyGrowthGoal, monday), categoryColor, Qt::gray),
            QColor::fromRgba(0xFF059669));

  // A route fills either its first text or its second, with the other left empty; arguments go
  // only with the first kind. The habit row has a week set and still opens its page without
  // arguments.
  struct Case {
    PlannerSearchResultType type;
    bool withWeek;
    ResultRoute route;
  };
  const QVariantMap daily{{"date", "2026-03-30"}, {"from", "search"}};
  const QVariantMap weekly{{"weekStart", "2026-03-30"}, {"from", "search"}};
  const std::vector<Case> cases = {
      {PlannerSearchResultType::timeBlock, false, {"daily", "", daily}},
      {PlannerSearchResultType::dailyTodo, false, {"daily", "", daily}},
      {PlannerSearchResultType::dailyEvent, false, {"daily", "", daily}},
      {PlannerSearchResultType::weeklyMeeting, true, {"weekly", "", weekly}},
      {PlannerSearchResultType::weeklySubgoal, true, {"weekly", "", weekly}},
      {PlannerSearchResultType::cycleGoal, false, {"", "/twelve-plan", {}}},
      {PlannerSearchResultType::goalTodo, false, {"", "/twelve-plan", {}}},
      {PlannerSearchResultType::habitItem, true, {"", "/cycle", {}}},
  };
  for (const auto& c : cases) {
    PlannerSearchResult r = result(c.type, monday);
    if (c.withWeek) r.weekStart = monday;
    EXPECT_EQ(routeFor(r), c.route) << typeLabel(c.type, false).toStdString();
  }
}

}  // namespace
}  // namespace tarvo
