// The twelve-week plan on the real QML scene over a real SQLite file: the key goal and the action to-dos
// with their 500 ms delay, the table's fields saved as whole sections with status "none", a focused field
// against changes from elsewhere, the two layouts, the stepped cycle index and weeks across a change of
// daylight saving time (run under the TZ matrix).

#include "core/composition/planner_repository_provider.h"
#include "core/pages/app_routes.h"
#include "core/widgets/message_bar.h"
#include "features/plan/presentation/plan_page_state.h"
#include "platform/json.h"
#include "platform/runtime/error_hook.h"
#include "support/async.h"
#include "support/fake_planner_repository.h"
#include "support/second_user_store.h"
#include "support/ui_harness.h"

#include "support/qt_printers.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QPointer>

namespace tarvo {
namespace {

using testing::await;
using testing::UiHarness;
using testing::UiHarnessOptions;

const QDateTime kNow(QDate(2026, 1, 14), QTime(10, 0));
const QDate kStart(2026, 1, 5);

PlanPageState* stateOf(QQuickItem* page) { return page ? page->findChild<PlanPageState*>() : nullptr; }

Json todosStored(UiHarness& ui, const QString& id = QStringLiteral("cycle_1")) {
  const QString text = ui.file().text(QStringLiteral("SELECT goal_todos FROM local_cycles WHERE id = ?"), {id});
  return text.isEmpty() ? Json() : Json::parse(text.toStdString());
}

Json weekStored(UiHarness& ui, const QDate& monday) { return await(ui.repository()->getWeeklyTemplate(monday)); }

QStringList todoTexts(const Json& list) {
  QStringList out;
  if (list.is_array()) {
    for (const Json& row : list) out << QString::fromStdString(row.value("text", std::string()));
  }
  return out;
}

struct PlanUi {
  // Tall enough for the whole table.
  explicit PlanUi(UiHarnessOptions options = {.now = kNow, .windowSize = QSize(1400, 2600)}) : ui(std::move(options)) {}
  // Every case's page is made and laid out without a QML warning: a binding loop among them would make
  // the layout settle on whichever value the loop stopped at.
  ~PlanUi() { EXPECT_EQ(ui.screen().warningTexts(), QStringList()); }
  bool open() {
    page = ui.loadPage(QStringLiteral("TwelveWeekPlanPage"));
    state = stateOf(page);
    return state && ui.waitFor([&] { return state->hasCycle() && todosStored(ui).size() >= 3; });
  }
  QQuickItem* field(const QString& key) { return ui.find(key); }
  QQuickItem* todoField(int row) { return field(state->todos()->items().value(row).key); }
  // Leaves the focused field by clicking the goal field (which then saves nothing: it is unchanged). The
  // page settles first: a change of store makes the goal field again, and the one found before may go.
  void leaveField() {
    ui.settle();
    ui.click(field(state->goalKey()));
  }
  UiHarness ui;
  QQuickItem* page = nullptr;
  PlanPageState* state = nullptr;
};

TEST(PlanPageUiTest, ThreeToDoRowsAreWrittenAfterTheFirstFrameAndOfferDeleteByTheirText) {
  PlanUi p;
  ASSERT_TRUE(p.open());
  const Json stored = todosStored(p.ui);
  ASSERT_EQ(stored.size(), 3u);
  for (const Json& row : stored) EXPECT_EQ(row["done"], false);
  QList<QQuickItem*> deletes = p.ui.findAll("deleteTodoButton");
  int shown = 0;
  for (QQuickItem* d : deletes) shown += d->isVisible() ? 1 : 0;
  EXPECT_EQ(shown, 0) << "three empty rows: no delete button";

  // A row with text has one; deleting it draws a new empty third row at once, written 500 ms later.
  p.ui.click(p.todoField(0));
  p.ui.typeText("Plan");
  p.leaveField();
  p.ui.settle();
  EXPECT_TRUE(p.state->todos()->items()[0].deletable);
  ASSERT_TRUE(p.ui.waitFor([&] { return todoTexts(todosStored(p.ui))[0] == "Plan"; }));
  QElapsedTimer sinceDelete;
  sinceDelete.start();
  p.ui.click(p.ui.findAll("deleteTodoButton")[0]);
  EXPECT_EQ(p.state->todos()->rowCount(), 3);
  EXPECT_EQ(todoTexts(p.state->drawnTodos()), QStringList({"", "", ""}));
  p.ui.runFor(300);
  const QString early = todoTexts(todosStored(p.ui))[0];
  if (sinceDelete.elapsed() < 450) EXPECT_EQ(early, "Plan") << "written before its 500 ms";
  ASSERT_TRUE(p.ui.waitFor([&] { return todoTexts(todosStored(p.ui))[0] == ""; }));

  // Four or more rows: every row can be deleted.
  p.ui.click(p.ui.find("addTodoButton"));
  for (const GoalTodoRow& row : p.state->todos()->items()) EXPECT_TRUE(row.deletable);
}

TEST(PlanPageUiTest, TickAndTextTogetherTwoAddsAndADragAreAllWrittenAndLeavingEarlyStillWrites) {
  PlanUi p;
  ASSERT_TRUE(p.open());
  p.ui.click(p.todoField(1));
  p.ui.typeText("Write");
  p.ui.click(p.ui.findAll("todoCheck")[1]);  // leaves the field and ticks the row
  p.ui.click(p.ui.find("addTodoButton"));
  p.ui.click(p.ui.find("addTodoButton"));
  ASSERT_TRUE(p.ui.waitFor([&] { return todosStored(p.ui).size() == 5; }));
  const Json stored = todosStored(p.ui);
  EXPECT_EQ(stored[1]["text"], "Write");
  EXPECT_EQ(stored[1]["done"], true);

  // The second row dragged onto the last position goes to index 4 (removed at 1, inserted at 5 - 1).
  p.ui.settle();
  QQuickItem* handle = p.ui.findAll("todoDragHandle")[1];
  QQuickItem* last = p.ui.findAll("todoRow")[4];
  const QPointF from = p.ui.toWindow(handle);
  p.ui.drag(from, QPointF(from.x(), p.ui.toWindow(last, QPointF(0, last->height() - 2)).y()));
  EXPECT_EQ(todoTexts(p.state->drawnTodos())[4], "Write");

  p.ui.unloadPage();  // within 500 ms of the drag
  ASSERT_TRUE(p.ui.waitFor([&] { return todoTexts(todosStored(p.ui)).value(4) == "Write"; }));
}

// While a to-do is dragged by its handle, the row follows the pointer and a line shows where it will land;
// both go at the release, which moves the row there.
TEST(PlanPageUiTest, ADraggedToDoFollowsThePointerOverADropLine) {
  PlanUi p;
  ASSERT_TRUE(p.open());
  for (int i = 0; i < 3; ++i) {
    p.ui.click(p.todoField(i));
    p.ui.typeText(QStringList({"A", "B", "C"})[i]);
  }
  p.leaveField();
  p.ui.settle();
  const QList<QQuickItem*> rows = p.ui.findAll("todoRow");
  ASSERT_EQ(rows.size(), 3);
  const QPointF from = p.ui.toWindow(p.ui.findAll("todoDragHandle")[0]);
  const double top = p.ui.toWindow(rows[0], QPointF(0, 0)).y();
  const double pressOffset = from.y() - top;
  EXPECT_FALSE(p.ui.find("todoDropMarker")) << "no line before a drag";
  struct Step {
    double rowY;  // the pointer's place, in rows from the list's top
    int lineAt;   // the row whose top the line marks (3: below the last)
  };
  p.ui.press(from);
  for (const Step& step : {Step{1.2, 1}, Step{2.8, 3}, Step{1.7, 2}}) {
    SCOPED_TRACE(step.rowY);
    const double y = top + step.rowY * rows[0]->height();
    p.ui.move(QPointF(from.x(), (from.y() + y) / 2));
    p.ui.move(QPointF(from.x(), y));
    p.ui.runFor(20);
    EXPECT_NEAR(p.ui.toWindow(rows[0], QPointF(0, 0)).y() + pressOffset, y, 1.5) << "the row follows";
    QQuickItem* line = p.ui.find("todoDropMarker");
    ASSERT_TRUE(line);
    const double lineY = p.ui.toWindow(line, QPointF(0, line->height() / 2)).y();
    const double expected = step.lineAt < 3 ? p.ui.toWindow(rows[step.lineAt], QPointF(0, 0)).y()
                                            : p.ui.toWindow(rows[2], QPointF(0, rows[2]->height())).y();
    EXPECT_NEAR(lineY, expected, 1.5);
  }
  const double end = top + 2.8 * rows[0]->height();
  EXPECT_EQ(todoTexts(p.state->drawnTodos()), QStringList({"A", "B", "C"})) << "nothing moves before the release";
  p.ui.release(QPointF(from.x(), end));
  EXPECT_EQ(todoTexts(p.state->drawnTodos()), QStringList({"B", "C", "A"}));
  EXPECT_FALSE(p.ui.find("todoDropMarker"));
}

TEST(PlanPageUiTest, TableFieldsSaveWholeSectionsWithStatusNone) {
  PlanUi p;
  ASSERT_TRUE(p.open());
  await(p.ui.repository()->saveWeeklyTemplateSection(kStart, "dontForget",
                                                     Json{{{"text", "old"}, {"status", "important"}}}));
  ASSERT_TRUE(p.ui.waitFor([&] { return p.state->table()->items()[0].oneThing == "old"; }));
  p.ui.settle();

  p.ui.click(p.field("one_2026-01-05"));
  p.ui.key(Qt::Key_End);
  p.ui.typeText(" new ");
  p.ui.click(p.field("sub_2026-01-05_1"));  // leaving the ONE THING saves it
  p.ui.typeText("second");
  p.ui.click(p.field("appt_2026-01-07"));
  p.ui.typeText("dentist");
  p.leaveField();
  ASSERT_TRUE(p.ui.waitFor([&] { return weekStored(p.ui, kStart).contains("day_3_event"); }));
  const Json week = weekStored(p.ui, kStart);
  EXPECT_EQ(week["dontForget"], Json({{{"text", "old new"}, {"status", "none"}}}));
  EXPECT_EQ(week["plan_subgoals"], Json({{{"text", ""}, {"status", "none"}},
                                         {{"text", "second"}, {"status", "none"}},
                                         {{"text", ""}, {"status", "none"}}}));
  EXPECT_EQ(week["day_3_event"], Json({{{"text", "dentist"}, {"status", "none"}}}));
}

// With no cycle shown (still loading, or none could be made) there is nowhere to keep a key goal: the field
// takes no text, where before it took what was typed and dropped it.
TEST(PlanPageUiTest, WithoutACycleTheGoalFieldTakesNoTextItCouldNotKeep) {
  auto fake = std::make_shared<testing::FakePlannerRepository>();
  fake->failNext(QStringLiteral("ensureCycleExists"), std::make_exception_ptr(std::runtime_error("disk I/O error")));
  PlanUi p({.now = kNow,
            .windowSize = QSize(1400, 2600),
            .overrides = {plannerRepositoryProvider.overrideWith(
                [fake](Ref&) -> std::shared_ptr<PlannerRepositoryInterface> { return fake; })}});
  p.page = p.ui.loadPage(QStringLiteral("TwelveWeekPlanPage"));
  p.state = stateOf(p.page);
  ASSERT_TRUE(p.state);
  ASSERT_TRUE(p.ui.waitFor([&] { return fake->callCount("ensureCycleExists") >= 1; }));
  p.ui.settle();
  ASSERT_FALSE(p.state->hasCycle());
  QQuickItem* goal = p.field(p.state->goalKey());
  ASSERT_TRUE(goal);
  p.ui.click(goal);
  p.ui.typeText("Launch");
  EXPECT_EQ(goal->property("text").toString(), QString());
  EXPECT_FALSE(goal->isEnabled());
}

// A store that fails shows the user the system's own message, never SQLite's text. A store that refuses
// writes cannot make the shown cycle: a failed save, told as every failed save is. A damaged store whose
// cycles cannot be read is a failed read: it goes to the error hook, as every page's failed reads do.
TEST(PlanPageUiTest, AFailingStoreShowsTheSystemsOwnMessageNeverSqlitesText) {
  struct Case {
    const char* name;
    bool refusesWrites;  // else the cycles table is gone
    const char* locale;
    const char* sqliteText;
    const char* shown;  // the message bar's text; empty: none
  };
  for (const Case c : {Case{"refuses writes, en", true, "en", "attempt to write a readonly database",
                            "Save failed. Please try again."},
                       Case{"refuses writes, ko", true, "ko", "attempt to write a readonly database",
                            "저장에 실패했습니다. 다시 시도해주세요."},
                       Case{"cycles unreadable", false, "en", "no such table: local_cycles", ""}}) {
    SCOPED_TRACE(c.name);
    QStringList hooked;
    runtime::setUncaughtErrorHook(
        [&hooked](std::exception_ptr error, const QString&) { hooked << runtime::describeError(error); });
    struct RestoreHook {
      ~RestoreHook() { runtime::setUncaughtErrorHook({}); }
    } restore;
    PlanUi p({.now = kNow, .windowSize = QSize(1400, 2600), .locale = QString::fromLatin1(c.locale)});
    await(p.ui.repository()->getWeeklyTemplate(kStart));  // the store is open
    if (c.refusesWrites) {
      await(p.ui.database().run([](SqlSession& s) { s.database().exec("PRAGMA query_only = 1"); }));
    } else {
      p.ui.file().exec(QStringLiteral("ALTER TABLE local_cycles RENAME TO local_cycles_lost"));
    }
    p.page = p.ui.loadPage(QStringLiteral("TwelveWeekPlanPage"));
    p.state = stateOf(p.page);
    ASSERT_TRUE(p.state);
    ASSERT_TRUE(p.ui.waitFor([&] { return !hooked.isEmpty(); }));
    p.ui.settle();
    EXPECT_TRUE(hooked.first().contains(QString::fromUtf8(c.sqliteText))) << hooked.first().toStdString();
    EXPECT_FALSE(p.state->hasCycle());
    EXPECT_EQ(p.state->errorText(), QString());
    QQuickItem* line = p.ui.find(QStringLiteral("pageErrorLine"));
    EXPECT_FALSE(line) << "the error line shows " << p.state->errorText().toStdString();
    const auto& message = p.ui.container().read(messageBarProvider)->current();
    EXPECT_EQ(message ? message->text : QString(), QString::fromUtf8(c.shown));
  }
}

// Every field of the page edits from the first press on it: what is typed right after a click goes into that
// field at the clicked place (before the first letter or after the last), and is saved on leaving it.
TEST(PlanPageUiTest, TypingRightAfterAClickGoesIntoThatFieldAtTheClickedPlace) {
  struct Case {
    const char* field;
    bool atEnd;  // clicked right of the text (else left of it)
    const char* shown;
  };
  for (const Case c : {Case{"one_2026-01-05", false, "XDraft"}, Case{"one_2026-01-05", true, "DraftX"},
                       Case{"sub_2026-01-12_1", false, "XDraft"}, Case{"sub_2026-01-12_1", true, "DraftX"},
                       Case{"appt_2026-01-07", false, "XDraft"}, Case{"appt_2026-01-07", true, "DraftX"},
                       Case{"goal_cycle_1", false, "XDraft"}, Case{"goal_cycle_1", true, "DraftX"}}) {
    const QString key = QString::fromLatin1(c.field);
    SCOPED_TRACE((key + (c.atEnd ? " at the end" : " at the start")).toStdString());
    PlanUi p;
    auto repo = p.ui.repository();
    await(repo->ensureCycleExists(1, kStart));
    await(repo->saveCycleGoal(QStringLiteral("cycle_1"), QStringLiteral("Draft")));
    const Json draft{{{"text", "Draft"}, {"status", "none"}}};
    await(repo->saveWeeklyTemplateSection(kStart, "dontForget", draft));
    await(repo->saveWeeklyTemplateSection(kStart.addDays(7), "plan_subgoals",
                                          Json{{{"text", ""}, {"status", "none"}}, draft[0]}));
    await(repo->saveWeeklyTemplateSection(kStart, "day_3_event", draft));
    ASSERT_TRUE(p.open());
    ASSERT_TRUE(p.ui.waitFor([&] { return p.field(key) && p.field(key)->property("text").toString() == "Draft"; }));
    p.ui.settle();
    QQuickItem* field = p.field(key);
    p.ui.click(field, QPointF(c.atEnd ? field->width() - 3 : 3, field->height() / 2));
    p.ui.typeText("X");
    ASSERT_TRUE(p.field(key));
    EXPECT_EQ(p.field(key)->property("text").toString(), c.shown);
    p.ui.click(p.field("sub_2026-03-30_2"));  // leaves the field
    const auto stored = [&]() -> QString {
      if (key.startsWith("goal_")) return p.ui.file().text("SELECT goal FROM local_cycles WHERE id = 'cycle_1'");
      const Json week = weekStored(p.ui, key.startsWith("sub_") ? kStart.addDays(7) : kStart);
      const char* section = key.startsWith("one_") ? "dontForget" : key.startsWith("sub_") ? "plan_subgoals" : "day_3_event";
      const Json& items = week.value(section, Json::array());
      const size_t row = key.startsWith("sub_") ? 1 : 0;
      return items.size() > row ? QString::fromStdString(items[row].value("text", std::string())) : QString();
    };
    EXPECT_TRUE(p.ui.waitFor([&] { return stored() == QString::fromLatin1(c.shown); })) << stored().toStdString();
  }
}

// A drag over a field's text selects it from the first press (typing replaces the selection, and undo brings
// the text back); Tab types a tab into the field, and Shift+Tab goes back to the field before it, where the
// typing goes on.
TEST(PlanPageUiTest, ADragSelectsFromTheFirstPressUndoRestoresAndShiftTabGoesToTheFieldBefore) {
  PlanUi p;
  await(p.ui.repository()->saveWeeklyTemplateSection(kStart, "plan_subgoals",
                                                     Json{{{"text", ""}, {"status", "none"}},
                                                          {{"text", "Draft plan"}, {"status", "none"}}}));
  ASSERT_TRUE(p.open());
  p.ui.settle();
  QQuickItem* second = p.field("sub_2026-01-05_1");
  ASSERT_TRUE(second);
  const double y = second->height() / 2;
  p.ui.drag(p.ui.toWindow(second, QPointF(2, y)), p.ui.toWindow(second, QPointF(second->width() - 2, y)));
  second = p.field("sub_2026-01-05_1");
  ASSERT_TRUE(second && second->hasActiveFocus());
  EXPECT_EQ(second->property("selectedText").toString(), "Draft plan");
  p.ui.typeText("New");
  EXPECT_EQ(second->property("text").toString(), "New");
  p.ui.key(Qt::Key_Z, Qt::ControlModifier);
  EXPECT_EQ(second->property("text").toString(), "Draft plan");
  p.ui.key(Qt::Key_End);
  p.ui.typeText(" B");
  p.ui.key(Qt::Key_Tab);
  EXPECT_EQ(second->property("text").toString(), "Draft plan B\t");
  EXPECT_TRUE(second->hasActiveFocus());

  p.ui.key(Qt::Key_Backtab, Qt::ShiftModifier);
  QQuickItem* first = p.field("sub_2026-01-05_0");
  ASSERT_TRUE(first && first->hasActiveFocus());
  p.ui.typeText("First");
  EXPECT_EQ(first->property("text").toString(), "First");
  p.leaveField();
  ASSERT_TRUE(p.ui.waitFor([&] { return weekStored(p.ui, kStart)["plan_subgoals"][0]["text"] == "First"; }));
  EXPECT_EQ(weekStored(p.ui, kStart)["plan_subgoals"][1]["text"], "Draft plan B");
}

// Korean typed through an input method into a field just clicked: the composition shows in the field and
// what is committed is saved.
TEST(PlanPageUiTest, KoreanComposedInAFieldJustClickedShowsWhileComposingAndIsSaved) {
  PlanUi p;
  ASSERT_TRUE(p.open());
  p.ui.settle();
  p.ui.click(p.field("appt_2026-01-09"));
  QQuickItem* friday = p.field("appt_2026-01-09");
  ASSERT_TRUE(friday && friday->hasActiveFocus());
  p.ui.composeKorean({"ㅎ", "하", "한"}, "한");
  p.ui.preedit("그");
  EXPECT_EQ(friday->property("preeditText").toString(), "그");
  EXPECT_EQ(friday->property("text").toString(), "한");
  p.ui.commit("글");
  p.ui.settle();
  EXPECT_EQ(friday->property("text").toString(), "한글");
  p.leaveField();
  ASSERT_TRUE(p.ui.waitFor([&] { return weekStored(p.ui, kStart).contains("day_5_event"); }));
  EXPECT_EQ(weekStored(p.ui, kStart)["day_5_event"][0]["text"], "한글");
}

TEST(PlanPageUiTest, TheGoalSavesTrimmedChangesOnlyAndAnEmptiedGoal) {
  PlanUi p;
  ASSERT_TRUE(p.open());
  const auto goalStored = [&] {
    return p.ui.file().text(QStringLiteral("SELECT goal FROM local_cycles WHERE id = 'cycle_1'"));
  };
  p.ui.click(p.field("goal_cycle_1"));
  p.ui.typeText(" Launch ");
  p.ui.click(p.todoField(0));
  ASSERT_TRUE(p.ui.waitFor([&] { return goalStored() == "Launch"; }));
  const QString stamp = p.ui.file().text(QStringLiteral("SELECT updated_at FROM local_cycles"));
  // Only blanks added at the ends: nothing is saved.
  p.ui.click(p.field("goal_cycle_1"));
  p.ui.key(Qt::Key_End);
  p.ui.typeText("  ");
  p.ui.click(p.todoField(0));
  p.ui.runFor(100);
  EXPECT_EQ(p.ui.file().text(QStringLiteral("SELECT updated_at FROM local_cycles")), stamp);
  // Cleared: an empty goal is saved.
  p.ui.click(p.field("goal_cycle_1"));
  p.ui.key(Qt::Key_A, Qt::ControlModifier);
  p.ui.key(Qt::Key_Delete);
  p.ui.click(p.todoField(0));
  ASSERT_TRUE(p.ui.waitFor([&] { return goalStored().isEmpty(); }));
}

TEST(PlanPageUiTest, AFocusedFieldKeepsItsTextWhenTheSameWeekChangesElsewhere) {
  PlanUi p;
  ASSERT_TRUE(p.open());
  p.ui.click(p.field("one_2026-01-12"));
  p.ui.typeText("mine");
  await(p.ui.repository()->saveWeeklyTemplateSection(kStart.addDays(7), "dontForget",
                                                     Json{{{"text", "theirs"}, {"status", "none"}}}));
  ASSERT_TRUE(p.ui.waitFor([&] { return p.state->table()->items()[1].oneThing == "theirs"; }));
  p.ui.settle();
  EXPECT_EQ(p.field("one_2026-01-12")->property("text").toString(), "mine");
  p.leaveField();
  ASSERT_TRUE(p.ui.waitFor([&] { return weekStored(p.ui, kStart.addDays(7))["dontForget"][0]["text"] == "mine"; }));
}

TEST(PlanPageUiTest, DaysOfOneWeekTypedOneAfterAnotherAreAllKeptAlsoWithAFocusArrivingFromElsewhere) {
  PlanUi p;
  ASSERT_TRUE(p.open());
  p.ui.settle();

  // Wednesday, then Thursday of the same week: leaving Wednesday saves the week while Thursday is typed in.
  p.ui.click(p.field("appt_2026-01-07"));
  p.ui.typeText("dentist");
  p.ui.click(p.field("appt_2026-01-08"));
  QPointer<QQuickItem> thursday = p.field("appt_2026-01-08");  // the editor the click went to
  ASSERT_TRUE(thursday);
  ASSERT_TRUE(p.ui.waitFor([&] { return weekStored(p.ui, kStart).contains("day_3_event"); }));
  p.ui.settle();
  ASSERT_TRUE(thursday) << "the clicked cell was built anew";
  EXPECT_EQ(p.field("appt_2026-01-08"), thursday.data());
  EXPECT_TRUE(thursday->hasActiveFocus());
  p.ui.typeText("gym");

  // A Focus of the same week arrives from elsewhere while Thursday is typed in.
  await(p.ui.repository()->saveWeeklyTemplateSection(kStart, "day_1_event",
                                                     Json{{{"text", "from the phone"}, {"status", "none"}}}));
  ASSERT_TRUE(p.ui.waitFor([&] {
    QQuickItem* monday = p.field("appt_2026-01-05");
    return monday && monday->property("text").toString() == "from the phone";
  }));
  p.ui.settle();
  ASSERT_TRUE(thursday) << "the cell being typed in was built anew";
  EXPECT_EQ(p.field("appt_2026-01-08"), thursday.data());
  EXPECT_TRUE(thursday->hasActiveFocus());
  p.ui.typeText(" at 7");
  EXPECT_EQ(thursday->property("text").toString(), "gym at 7");
  p.leaveField();

  ASSERT_TRUE(p.ui.waitFor([&] { return weekStored(p.ui, kStart).contains("day_4_event"); }));
  const Json week = weekStored(p.ui, kStart);
  EXPECT_EQ(week["day_1_event"][0]["text"], "from the phone");
  EXPECT_EQ(week["day_3_event"][0]["text"], "dentist");
  EXPECT_EQ(week["day_4_event"][0]["text"], "gym at 7");
}

TEST(PlanPageUiTest, ARowGrowsWhileItsTextIsTypedAndShrinksWhenItIsRemoved) {
  PlanUi p;
  ASSERT_TRUE(p.open());
  p.ui.settle();
  QQuickItem* row = p.ui.findAll("planWeekRow").value(0);
  ASSERT_TRUE(row);
  const double before = row->height();
  // Every day cell's content fits in its row.
  const auto cellsFit = [&] {
    for (QQuickItem* cell : p.ui.findAll("planDayCell")) {
      if (cell->parentItem() && cell->parentItem()->parentItem() == row &&
          cell->property("contentHeight").toDouble() + 8 > row->height() + 0.5)
        return false;
    }
    return true;
  };
  struct Case {
    const char* field;
    const char* text;
  };
  for (const Case c : {Case{"one_2026-01-05", "A goal long enough to need a second line in its column of the table"},
                       Case{"appt_2026-01-06", "Planning, reviews, calls, the dentist, the gym and a long dinner"}}) {
    SCOPED_TRACE(c.field);
    p.ui.click(p.field(QString::fromLatin1(c.field)));
    p.ui.typeText(QString::fromLatin1(c.text));
    p.ui.settle();
    if (QString::fromLatin1(c.field).startsWith("one_"))
      EXPECT_TRUE(p.ui.waitFor([&] { return row->height() > before; })) << "the row grew";
    EXPECT_TRUE(cellsFit());
    p.ui.key(Qt::Key_A, Qt::ControlModifier);
    p.ui.key(Qt::Key_Delete);
    EXPECT_TRUE(p.ui.waitFor([&] { return row->height() == before; })) << "the row shrank back: " << row->height();
    p.leaveField();
  }
}

// Another user signing in, and a sign-out, replace the store the plan reads from. In that very turn the page
// shows nothing of the cycle it read before (the key goal, the to-dos, the weeks' texts); a to-do change still
// waiting for its delay and a goal still being typed (its field keeps the focus through the switch and is left
// afterwards) are written to the previous user's store; and nothing of theirs is shown to the next user or
// written into the next user's store, also when the next user then changes the to-dos of the same cycle.
TEST(PlanPageUiTest, AnotherUserOrASignOutNeverSeesNorReceivesThePreviousUsersPlan) {
  enum class Replaced { byAnotherUser, bySignOut };
  for (const Replaced how : {Replaced::byAnotherUser, Replaced::bySignOut}) {
    SCOPED_TRACE(how == Replaced::byAnotherUser ? "another user" : "sign-out");
    testing::SecondUserStore second;
    PlanUi p({.now = kNow, .windowSize = QSize(1400, 2600), .overrides = {second.repositoryOverride()}});
    await(p.ui.repository()->ensureCycleExists(1, kStart));
    await(p.ui.repository()->saveCycleGoal(QStringLiteral("cycle_1"), QStringLiteral("A goal")));
    await(p.ui.repository()->saveWeeklyTemplateSection(kStart, "dontForget",
                                                       Json{{{"text", "A one thing"}, {"status", "none"}}}));
    ASSERT_TRUE(p.open());
    ASSERT_TRUE(p.ui.waitFor([&] { return p.state->table()->items()[0].oneThing == "A one thing"; }));
    p.ui.click(p.todoField(0));
    p.ui.typeText("A task");
    p.ui.click(p.field(p.state->goalKey()));  // the to-do's text waits for its delay
    p.ui.key(Qt::Key_End);
    p.ui.typeText(" typed");

    std::optional<QStringList> shownAtSwitch;
    const ProviderSubscription onSwitch = p.ui.container().listen(plannerRepositoryProvider, [&] {
      if (shownAtSwitch) return;
      QStringList texts{p.state->goal()};
      for (const GoalTodoRow& row : p.state->todos()->items()) texts << row.text;
      for (const PlanWeekRow& row : p.state->table()->items()) texts << row.oneThing << row.subGoals << row.dayTexts;
      texts.removeAll(QString());
      shownAtSwitch = texts;
    });
    if (how == Replaced::byAnotherUser) {
      p.ui.auth().signIn(testing::FakeAuthClient::user(QStringLiteral("u2"), QStringLiteral("u2@example.org")));
    } else {
      p.ui.auth().signOutNow();
    }
    ASSERT_TRUE(p.ui.waitFor([&] { return shownAtSwitch.has_value(); }));
    ASSERT_EQ(p.ui.repository(), second.repository());
    EXPECT_EQ(*shownAtSwitch, QStringList());

    // The next user's cycle, and a change of its to-dos.
    ASSERT_TRUE(p.ui.waitFor([&] {
      return p.state->hasCycle() && second.file().text("SELECT goal_todos FROM local_cycles WHERE id = 'cycle_1'") != "";
    }));
    p.ui.settle();
    for (const GoalTodoRow& row : p.state->todos()->items()) EXPECT_EQ(row.text, QString()) << row.key.toStdString();
    EXPECT_EQ(p.state->goal(), QString());
    p.ui.click(p.ui.find("addTodoButton"));  // also leaves the goal field
    ASSERT_TRUE(p.ui.waitFor([&] { return !p.state->todos()->items().isEmpty(); }));
    p.ui.unloadPage();

    ASSERT_TRUE(p.ui.waitFor([&] {
      return todoTexts(todosStored(p.ui)).value(0) == "A task" &&
             p.ui.file().text(QStringLiteral("SELECT goal FROM local_cycles WHERE id = 'cycle_1'")) == "A goal typed";
    })) << todosStored(p.ui).dump();
    ASSERT_TRUE(p.ui.waitFor([&] {
      return Json::parse(second.file().text("SELECT goal_todos FROM local_cycles WHERE id = 'cycle_1'").toStdString())
                 .size() == 4;
    }));
    const QString stored = second.file().text("SELECT goal FROM local_cycles WHERE id = 'cycle_1'") +
                           second.file().text("SELECT goal_todos FROM local_cycles WHERE id = 'cycle_1'");
    EXPECT_FALSE(stored.contains("A ")) << stored.toStdString();
  }
}

// A week's field still being typed in when another user signs in, or at a sign-out, keeps its focus but no
// longer shows what was typed there: that text went to the previous user's store, and the field shows the new
// store's week, which leaving it then leaves as it is.
TEST(PlanPageUiTest, AWeeksFieldBeingTypedInWhenTheStoreIsReplacedShowsTheNewStoresWeek) {
  for (const bool signOut : {false, true}) {
    SCOPED_TRACE(signOut ? "sign-out" : "another user");
    testing::SecondUserStore second;
    const QDate week = kStart.addDays(7);
    await(second.repository()->saveWeeklyTemplateSection(week, "dontForget",
                                                         Json{{{"text", "B one thing"}, {"status", "none"}}}));
    PlanUi p({.now = kNow, .windowSize = QSize(1400, 2600), .overrides = {second.repositoryOverride()}});
    ASSERT_TRUE(p.open());
    const std::shared_ptr<PlannerRepositoryInterface> previous = p.ui.repository();
    p.ui.click(p.field("one_2026-01-12"));
    p.ui.typeText("A typed");
    QPointer<QQuickItem> field = p.field("one_2026-01-12");
    ASSERT_TRUE(field && field->hasActiveFocus());
    if (signOut) {
      p.ui.auth().signOutNow();
    } else {
      p.ui.auth().signIn(testing::FakeAuthClient::user(QStringLiteral("u2"), QStringLiteral("u2@example.org")));
    }
    ASSERT_TRUE(p.ui.waitFor([&] { return p.state->table()->items()[1].oneThing == "B one thing"; }));
    // The new store's cycle makes the goal field again when it arrives.
    ASSERT_TRUE(p.ui.waitFor([&] { return p.state->hasCycle(); }));
    p.ui.settle();
    ASSERT_TRUE(field);
    EXPECT_EQ(field->property("text").toString(), "B one thing");
    EXPECT_TRUE(field->hasActiveFocus());
    ASSERT_TRUE(p.ui.waitFor([&] { return await(previous->getWeeklyTemplate(week))["dontForget"][0]["text"] == "A typed"; }));
    p.leaveField();
    p.ui.unloadPage();
    EXPECT_EQ(await(second.repository()->getWeeklyTemplate(week))["dontForget"][0]["text"], "B one thing");
  }
}

TEST(PlanPageUiTest, TheTableHasItsDayColumnsFrom618PixelsOn) {
  PlanUi p;
  ASSERT_TRUE(p.open());
  QQuickItem* table = p.ui.find("planTable");
  ASSERT_TRUE(table);
  const double chrome = p.ui.view().width() - table->width();
  for (const auto& [width, compact] : {std::pair{617.0, true}, std::pair{618.0, false}}) {
    p.ui.resize(QSize(int(width + chrome), 900));
    ASSERT_DOUBLE_EQ(table->width(), width);
    EXPECT_EQ(p.state->table()->compact(), compact) << width;
    EXPECT_EQ(p.ui.findAll("planDayCell").isEmpty(), compact) << width;
  }
}

TEST(PlanPageUiTest, TheIndexIsSteppedFromTheCycleOfToday) {
  PlanUi p({.now = QDateTime(QDate(2026, 1, 1), QTime(12, 0)), .windowSize = QSize(1400, 2600)});
  p.page = p.ui.loadPage(QStringLiteral("TwelveWeekPlanPage"));
  p.state = stateOf(p.page);
  ASSERT_TRUE(p.state);
  ASSERT_TRUE(p.ui.waitFor([&] { return p.state->cycleId() == "cycle_5"; }));
  EXPECT_EQ(p.ui.find("cycleTitle")->property("text").toString(), "2025 Cycle 5");
  p.ui.click(p.ui.find("nextCycleButton"));
  ASSERT_TRUE(p.ui.waitFor([&] { return p.state->cycleId() == "cycle_6"; }));
  EXPECT_EQ(p.ui.file().text("SELECT substr(start_date, 1, 10) FROM local_cycles WHERE id = 'cycle_6'"), "2026-03-30");
  EXPECT_EQ(p.ui.find("cycleTitle")->property("text").toString(), "2026 Cycle 2");
}

TEST(PlanPageUiTest, WeeksAcrossADaylightSavingChangeKeepTheirMondays) {
  // The cycle from 2026-01-05 holds the change of 29 March in Europe; its week 13 starts on 30 March.
  PlanUi p;
  ASSERT_TRUE(p.open());
  const QList<PlanWeekRow> rows = p.state->table()->items();
  ASSERT_EQ(rows.size(), 13);
  EXPECT_EQ(rows[11].weekKey, "2026-03-23");
  EXPECT_EQ(rows[12].weekKey, "2026-03-30");
  const QVariantList days = rows[11].days;
  EXPECT_EQ(days[6].toMap()["key"].toString(), "2026-03-29");
  EXPECT_EQ(days[0].toMap()["label"].toString(), "3/23");
  p.ui.click(p.field("appt_2026-03-29"));
  p.ui.typeText("clocks");
  p.leaveField();
  ASSERT_TRUE(p.ui.waitFor([&] { return weekStored(p.ui, QDate(2026, 3, 23)).contains("day_7_event"); }));
  EXPECT_EQ(p.ui.file().integer("SELECT COUNT(*) FROM local_weekly_templates WHERE id = '2026-03-23'"), 1);
}

// Screenshots for a person to look at: set TARVO_SCREENSHOT_DIR to write them (the page's top and the
// table's end, and the page over a store that refuses writes; light and dark, narrow and wide, English and
// Korean).
TEST(PlanPageUiTest, Screenshots) {
  const QString dir = qEnvironmentVariable("TARVO_SCREENSHOT_DIR");
  if (dir.isEmpty()) GTEST_SKIP() << "TARVO_SCREENSHOT_DIR is not set";
  for (const bool dark : {false, true}) {
    for (const QSize size : {QSize(420, 860), QSize(1280, 820)}) {
      for (const QString& locale : {QStringLiteral("en"), QStringLiteral("ko")}) {
        UiHarnessOptions options{.now = kNow, .windowSize = size};
        options.dark = dark;
        options.locale = locale;
        PlanUi p(options);
        auto repo = p.ui.repository();
        await(repo->ensureCycleExists(1, kStart));
        await(repo->saveCycleGoal(QStringLiteral("cycle_1"), QStringLiteral("Launch the side project")));
        for (int w = 0; w < 13; w += 3) {
          const QDate monday = kStart.addDays(7 * w);
          await(repo->saveWeeklyTemplateSection(monday, "dontForget",
                                                Json{{{"text", "Ship part " + std::to_string(w)}, {"status", "none"}}}));
          await(repo->saveWeeklyTemplateSection(monday, "plan_subgoals",
                                                Json{{{"text", "Draft"}, {"status", "none"}},
                                                     {{"text", "Review with a long note"}, {"status", "none"}}}));
          await(repo->saveWeeklyTemplateSection(monday, "day_2_event", Json{{{"text", "Gym"}, {"status", "none"}}}));
        }
        ASSERT_TRUE(p.open());
        ASSERT_TRUE(p.ui.waitFor([&] { return p.ui.findAll("planOneThingCell").size() == 13; }));
        p.ui.runFor(300);
        const QString name = QStringLiteral("%1/plan_%2_%3x%4_%5")
                                 .arg(dir, dark ? "dark" : "light")
                                 .arg(size.width())
                                 .arg(size.height())
                                 .arg(locale);
        EXPECT_TRUE(p.ui.view().grabWindow().save(name + "_top.png"));
        for (int i = 0; i < 80; ++i) p.ui.wheelNotch(QPointF(size.width() / 2.0, size.height() / 2.0), -120, 10);
        p.ui.runFor(300);
        EXPECT_TRUE(p.ui.view().grabWindow().save(name + "_end.png"));

        // Over a store that refuses writes: no cycle could be made, and the message says so.
        PlanUi failing(options);
        await(failing.ui.repository()->getWeeklyTemplate(kStart));
        await(failing.ui.database().run([](SqlSession& s) { s.database().exec("PRAGMA query_only = 1"); }));
        failing.page = failing.ui.loadPage(QStringLiteral("TwelveWeekPlanPage"));
        ASSERT_TRUE(failing.ui.waitFor([&] { return failing.ui.find(QStringLiteral("messageBar")) != nullptr; }));
        failing.ui.runFor(300);
        EXPECT_TRUE(failing.ui.view().grabWindow().save(name + "_save-failed.png"));
      }
    }
  }
}

}  // namespace
}  // namespace tarvo
