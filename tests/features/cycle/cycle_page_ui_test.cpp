// The cycle screen on the real QML scene over a real SQLite file: the shown cycle's record created once,
// the hours and labels saved by Save into both stores, the habit list's timing and list operations, the
// week tiles, and what a failed settings load or a demo account may write.

#include "core/composition/planner_repository_provider.h"
#include "core/pages/app_routes.h"
#include "core/services/category_names_service.h"
#include "core/sync/migration_gate_ready_provider.h"
#include "core/widgets/message_bar.h"
#include "features/cycle/presentation/cycle_page_state.h"
#include "platform/json.h"
#include "platform/router/app_router.h"
#include "support/async.h"
#include "support/fake_planner_repository.h"
#include "support/field_caption.h"
#include "support/second_user_store.h"
#include "support/ui_harness.h"

#include "support/qt_printers.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QQmlProperty>

namespace tarvo {
namespace {

using testing::await;
using testing::FakePlannerRepository;
using testing::UiHarness;
using testing::UiHarnessOptions;

// Wednesday of week 2 of the cycle starting Monday 2026-01-05 (index 1).
const QDateTime kNow(QDate(2026, 1, 14), QTime(10, 0));
const QSize kTall(1280, 2400);

CyclePageState* stateOf(QQuickItem* page) { return page->findChild<CyclePageState*>(); }

Json habitsStored(UiHarness& ui, const QString& cycleId = QStringLiteral("cycle_1")) {
  const QString text = ui.file().text(QStringLiteral("SELECT habit_items FROM local_cycles WHERE id = ?"), {cycleId});
  return text.isEmpty() ? Json() : Json::parse(text.toStdString());
}

QStringList habitTexts(const Json& list) {
  QStringList out;
  if (!list.is_array()) return out;
  for (const Json& row : list) out << QString::fromStdString(row.value("text", std::string()));
  return out;
}

struct CycleUi {
  // Tall enough for the whole page.
  explicit CycleUi(UiHarnessOptions options = {.now = kNow, .windowSize = kTall}) : ui(std::move(options)) {
    page = ui.loadPage(QStringLiteral("CyclePage"));
    state = page ? stateOf(page) : nullptr;
  }
  // Waits until the habit list of the record has arrived and its padding was written.
  bool habitsReady() {
    return ui.waitFor([&] { return state->hasCycle() && habitsStored(ui).size() >= 5; });
  }
  QQuickItem* habitField(int row) {
    const QList<QQuickItem*> rows = ui.findAll(QStringLiteral("habitRow"));
    if (row >= rows.size()) return nullptr;
    const QString key = rows[row]->property("key").toString();
    return ui.find(key);
  }
  UiHarness ui;
  QQuickItem* page = nullptr;
  CyclePageState* state = nullptr;
};

TEST(CyclePageUiTest, AMissingRecordIsCreatedOnceAndItsHabitListPaddedToFiveAfterTheFirstFrame) {
  CycleUi c;
  ASSERT_TRUE(c.state);
  EXPECT_EQ(c.ui.find("cycleTitle")->property("text").toString(), "2026 Cycle 1");
  EXPECT_EQ(c.ui.find("cycleRange")->property("text").toString(), QStringLiteral("1/5 \u2013 4/5"));
  EXPECT_EQ(c.ui.find("cycleWeekLabel")->property("text").toString(), "W2 / 13");
  ASSERT_TRUE(c.habitsReady());
  EXPECT_EQ(c.ui.file().integer(QStringLiteral("SELECT COUNT(*) FROM local_cycles")), 1);
  EXPECT_EQ(c.ui.file().text(QStringLiteral("SELECT start_date FROM local_cycles WHERE id = 'cycle_1'")).left(10),
            "2026-01-05");
  const Json stored = habitsStored(c.ui);
  ASSERT_EQ(stored.size(), 5u);
  for (const Json& row : stored) {
    EXPECT_TRUE(
        QString::fromStdString(row["id"].get<std::string>()).contains(QRegularExpression("^\\[#[0-9a-f]{5}\\]$")));
  }
  EXPECT_EQ(c.ui.findAll("habitRow").size(), 5);
  // The written list came back: nothing more is written.
  const QString updated = c.ui.file().text(QStringLiteral("SELECT updated_at FROM local_cycles"));
  c.ui.runFor(100);
  EXPECT_EQ(c.ui.file().text(QStringLiteral("SELECT updated_at FROM local_cycles")), updated);
}

TEST(CyclePageUiTest, TypedHabitIsWrittenOnce300msAfterTheLastEnterAndLeavingEarlyStillWritesIt) {
  CycleUi c;
  ASSERT_TRUE(c.state);
  ASSERT_TRUE(c.habitsReady());
  QQuickItem* field = c.habitField(1);
  ASSERT_TRUE(field);
  c.ui.click(field);
  c.ui.typeText(" Run  ");
  c.ui.key(Qt::Key_Return);
  QElapsedTimer sinceEnter;
  sinceEnter.start();
  c.ui.runFor(200);
  // On a busy machine the wait can overrun; the first press's timer may then have fired, and nothing can
  // be said about "not yet".
  const bool pressesWithin280 = sinceEnter.restart() < 280;
  c.ui.key(Qt::Key_Return);  // again within 300 ms: one write, 300 ms after this press
  c.ui.runFor(200);
  // Nothing ran between the clock read and the store read, so a write seen here came before 280 ms.
  if (pressesWithin280 && sinceEnter.elapsed() < 280) {
    EXPECT_EQ(habitTexts(habitsStored(c.ui))[1], "") << "not before 300 ms after the second Enter";
  }
  ASSERT_TRUE(c.ui.waitFor([&] { return habitTexts(habitsStored(c.ui))[1] == " Run  "; }))
      << habitTexts(habitsStored(c.ui)).join("|").toStdString();

  // Leaving within 300 ms of Enter.
  c.ui.click(c.habitField(2));
  c.ui.typeText("Read");
  c.ui.key(Qt::Key_Return);
  c.ui.unloadPage();
  ASSERT_TRUE(c.ui.waitFor([&] { return habitTexts(habitsStored(c.ui))[2] == "Read"; }));
}

TEST(CyclePageUiTest, LeavingWithTypingNotYetEnteredWritesIt) {
  CycleUi c;
  ASSERT_TRUE(c.state);
  ASSERT_TRUE(c.habitsReady());
  c.ui.click(c.habitField(0));
  c.ui.typeText("Walk");
  c.ui.unloadPage();
  ASSERT_TRUE(c.ui.waitFor([&] { return habitTexts(habitsStored(c.ui))[0] == "Walk"; }));
}

TEST(CyclePageUiTest, DeleteAddAndDragRewriteTheListAtOnceWithTheTypedText) {
  CycleUi c;
  ASSERT_TRUE(c.state);
  ASSERT_TRUE(c.habitsReady());
  const QStringList names{"A", "B", "C", "D", "E"};
  for (int i = 0; i < 5; ++i) {
    c.ui.click(c.habitField(i));
    c.ui.typeText(names[i]);
  }
  // Dragging row 1 below row 3 gives 2, 3, 1, 4, 5 (the typed texts go with the write).
  QQuickItem* handle = c.ui.findAll("habitDragHandle")[0];
  QQuickItem* third = c.ui.findAll("habitRow")[2];
  const QPointF to = c.ui.toWindow(third, QPointF(third->width() - 10, third->height() * 0.75));
  c.ui.drag(c.ui.toWindow(handle), QPointF(c.ui.toWindow(handle).x(), to.y()));
  ASSERT_TRUE(c.ui.waitFor([&] { return habitTexts(habitsStored(c.ui)) == QStringList({"B", "C", "A", "D", "E"}); }));
  ASSERT_TRUE(
      c.ui.waitFor([&] { return c.state->workingList().size() == 5 && habitTexts(c.state->workingList())[0] == "B"; }));
  c.ui.settle();

  // Deleting one of five leaves five rows, the last empty.
  c.ui.click(c.ui.findAll("deleteHabitButton")[0]);
  ASSERT_TRUE(c.ui.waitFor([&] { return habitTexts(habitsStored(c.ui)) == QStringList({"C", "A", "D", "E", ""}); }));
  ASSERT_TRUE(c.ui.waitFor([&] {
    return habitTexts(c.state->workingList()) == QStringList({"C", "A", "D", "E", ""});
  }));
  c.ui.settle();
  EXPECT_EQ(c.ui.findAll("habitRow").size(), 5);

  c.ui.click(c.ui.find("addHabitButton"));
  ASSERT_TRUE(c.ui.waitFor([&] { return habitsStored(c.ui).size() == 6; }));
  ASSERT_TRUE(c.ui.waitFor([&] { return c.state->habits()->rowCount() == 6; }));
  c.ui.settle();
  EXPECT_EQ(c.ui.findAll("habitRow").size(), 6);
}

// While a habit is dragged by its handle, the row follows the pointer and a line shows where it will land;
// both go at the release, which moves the row there.
TEST(CyclePageUiTest, ADraggedHabitFollowsThePointerOverADropLine) {
  CycleUi c;
  ASSERT_TRUE(c.state);
  ASSERT_TRUE(c.habitsReady());
  const QStringList names{"A", "B", "C", "D", "E"};
  for (int i = 0; i < 5; ++i) {
    c.ui.click(c.habitField(i));
    c.ui.typeText(names[i]);
  }
  c.ui.settle();
  const QList<QQuickItem*> rows = c.ui.findAll("habitRow");
  QQuickItem* content = c.ui.findAll("habitRowContent")[0];
  const QPointF from = c.ui.toWindow(c.ui.findAll("habitDragHandle")[0]);
  EXPECT_FALSE(c.ui.find("habitDropMarker")) << "no line before a drag";
  // Rows of 52 px: the pointer at three quarters of the third row lands the first row before the fourth.
  struct Step {
    double rowY;  // the pointer's place, in rows from the list's top
    int lineAt;   // the row whose top the line marks
  };
  c.ui.press(from);
  for (const Step& step : {Step{1.2, 1}, Step{2.75, 3}, Step{0.9, 1}, Step{2.75, 3}}) {
    const double y = c.ui.toWindow(rows[0], QPointF(0, 0)).y() + step.rowY * rows[0]->height();
    c.ui.move(QPointF(from.x(), (from.y() + y) / 2));
    c.ui.move(QPointF(from.x(), y));
    c.ui.runFor(20);
    SCOPED_TRACE(step.rowY);
    EXPECT_NEAR(c.ui.toWindow(content, QPointF(0, content->height() / 2)).y(), y, 1.5) << "the row follows";
    QQuickItem* line = c.ui.find("habitDropMarker");
    ASSERT_TRUE(line);
    EXPECT_NEAR(c.ui.toWindow(line, QPointF(0, line->height() / 2)).y(),
                c.ui.toWindow(rows[step.lineAt], QPointF(0, 0)).y(), 1.5);
    EXPECT_EQ(habitTexts(c.state->workingList()), names) << "nothing moves before the release";
  }
  c.ui.release(QPointF(from.x(), c.ui.toWindow(rows[0], QPointF(0, 0)).y() + 2.75 * rows[0]->height()));
  ASSERT_TRUE(c.ui.waitFor([&] { return habitTexts(habitsStored(c.ui)) == QStringList({"B", "C", "A", "D", "E"}); }));
  EXPECT_FALSE(c.ui.find("habitDropMarker"));
  c.ui.settle();
  EXPECT_NEAR(c.ui.toWindow(c.ui.findAll("habitRowContent")[0]).y(), c.ui.toWindow(c.ui.findAll("habitRow")[0]).y(),
              0.5)
      << "every row back in its place";
}

TEST(CyclePageUiTest, HoursAreTakenOnlyInOrderAndSaveWritesSettingsAndPreferences) {
  CycleUi c;
  ASSERT_TRUE(c.state);
  ASSERT_TRUE(c.ui.waitFor([&] { return !c.state->loading(); }));
  struct Case {
    bool start;
    int hour;
    bool taken;
    int startAfter;
    int endAfter;
  };
  // From 5..23: start 23 refused; end 24 then start 23 taken; end 5 at start 5 refused.
  const Case cases[] = {{true, 23, false, 5, 23}, {false, 24, true, 5, 24}, {true, 23, true, 23, 24},
                        {true, 5, true, 5, 24},   {false, 5, false, 5, 24}, {false, 23, true, 5, 23}};
  for (const Case& k : cases) {
    const bool taken = k.start ? c.state->chooseStartHour(k.hour) : c.state->chooseEndHour(k.hour);
    EXPECT_EQ(taken, k.taken) << (k.start ? "start " : "end ") << k.hour;
    EXPECT_EQ(c.state->startHour(), k.startAfter);
    EXPECT_EQ(c.state->endHour(), k.endAfter);
  }
  c.state->chooseStartHour(7);
  c.state->chooseEndHour(22);

  // Labels typed with blanks are trimmed; an emptied field stores the empty text.
  QQuickItem* life = c.ui.find("category_custom_name_life");
  ASSERT_TRUE(life);
  c.ui.click(life);
  c.ui.typeText("  Family ");
  c.ui.click(c.ui.find("category_custom_name_dream"));
  c.ui.typeText("x");
  c.ui.key(Qt::Key_Backspace);
  c.ui.click(c.ui.find("saveLabelsButton"));
  ASSERT_TRUE(c.ui.waitFor([&] { return c.ui.preferences().getString("categoryCustomName_life") == "Family"; }));
  const Json settings = await(c.ui.repository()->getUserSettings());
  EXPECT_EQ(settings["visibleStartHour"], 7);
  EXPECT_EQ(settings["visibleEndHour"], 22);
  EXPECT_EQ(settings["categoryLabel_life"], "Family");
  EXPECT_EQ(settings["categoryLabel_dream"], "");
  EXPECT_EQ(c.ui.preferences().getString("categoryCustomName_dream"), std::optional<QString>(""));
  ASSERT_TRUE(c.ui.container().read(messageBarProvider)->current());
  EXPECT_EQ(c.ui.container().read(messageBarProvider)->current()->text, "Settings saved.");
}

// The category label fields are named by the category's default name above them, kept once they hold text.
TEST(CyclePageUiTest, CategoryLabelFieldsKeepTheirNamesWhileTheyHoldText) {
  for (const char* locale : {"en", "ko"}) {
    SCOPED_TRACE(locale);
    CycleUi c({.now = kNow, .windowSize = kTall, .locale = QString::fromUtf8(locale)});
    ASSERT_TRUE(c.ui.waitFor([&] { return c.ui.find("category_custom_name_life") != nullptr; }));
    for (const char* key : {"impact_direct", "life", "sleep"}) {
      const QString field = QStringLiteral("category_custom_name_") + QString::fromUtf8(key);
      QQuickItem* item = c.ui.find(field);
      ASSERT_TRUE(item) << key;
      const QString name = item->property("placeholderText").toString();
      EXPECT_FALSE(name.isEmpty()) << key;
      EXPECT_TRUE(testing::captionStays(c.ui, field, field + "_caption", name)) << key;
    }
  }
}

TEST(CyclePageUiTest, StoredSettingsAreShownAndLegacyOrMistypedValuesLeftOut) {
  struct Case {
    Json settings;
    int start;
    int end;
    QString growth;
    QString life;
  };
  const Case cases[] = {
      {Json{{"visibleStartHour", 7},
            {"visibleEndHour", 22},
            {"categoryLabel_growth", "Sage"},
            {"categoryLabel_life", "Family"}},
       7, 22, "", "Family"},
      {Json{{"visibleStartHour", "7"}, {"visibleEndHour", 22.5}}, 5, 23, "", ""},
      {Json{{"visibleStartHour", 24}, {"visibleEndHour", 0}}, 24, 0, "", ""},
  };
  for (const Case& k : cases) {
    CycleUi c;
    await(c.ui.repository()->saveUserSettings(k.settings));
    c.ui.unloadPage();
    c.page = c.ui.loadPage("CyclePage");
    c.state = stateOf(c.page);
    ASSERT_TRUE(c.ui.waitFor([&] { return !c.state->loading(); }));
    EXPECT_EQ(c.state->startHour(), k.start);
    EXPECT_EQ(c.state->endHour(), k.end);
    EXPECT_EQ(c.ui.find("category_custom_name_growth")->property("text").toString(), k.growth);
    EXPECT_EQ(c.ui.find("category_custom_name_life")->property("text").toString(), k.life);
    // A stored hour outside the lists chooses no item and shows its text.
    QQuickItem* start = c.ui.find("startHourList");
    EXPECT_EQ(start->property("currentIndex").toInt(), k.start >= 0 && k.start <= 23 ? k.start : -1);
    EXPECT_EQ(start->property("displayText").toString(), QString::number(k.start) + ":00");
  }
}

TEST(CyclePageUiTest, TilesMarkTheCurrentWeekAndOpenTheWeekOfTodaysCycle) {
  CycleUi c;
  ASSERT_TRUE(c.state);
  c.ui.container().setState(migrationGateReadyProvider, true);
  ASSERT_TRUE(c.ui.find("weekTile13"));
  QList<QQuickItem*> badges;
  for (QQuickItem* b : c.ui.findAll("nowBadge")) {
    if (b->isVisible()) badges << b;
  }
  ASSERT_EQ(badges.size(), 1);
  EXPECT_TRUE(c.ui.find("weekTile2")->isAncestorOf(badges[0]));
  EXPECT_TRUE(c.ui.find("weekTile13")->property("strategy").toBool());

  // A step back shows no current week, and a tap opens the week of today's cycle.
  c.ui.click(c.ui.find("previousCycleButton"));
  EXPECT_EQ(c.ui.find("cycleTitle")->property("text").toString(), "2025 Cycle 4");
  EXPECT_EQ(c.ui.find("cycleWeekLabel"), nullptr);
  for (QQuickItem* b : c.ui.findAll("nowBadge")) EXPECT_FALSE(b->isVisible());
  c.ui.click(c.ui.find("weekTile13"));
  const std::shared_ptr<AppRouter> router = c.ui.container().read(appRouterProvider);
  EXPECT_EQ(router->location(), "/weekly?week=13");
}

TEST(CyclePageUiTest, AFailedSettingsLoadWritesNothingUntilRetryLoads) {
  auto fake = std::make_shared<FakePlannerRepository>();
  fake->failNext(QStringLiteral("getUserSettings"), std::make_exception_ptr(std::runtime_error("disk")));
  fake->putCycle([] {
    PlannerCycle c;
    c.id = "cycle_1";
    c.cycleIndex = 1;
    c.startDate = QDate(2026, 1, 5).startOfDay();
    c.endDate = QDate(2026, 4, 5).startOfDay();
    c.habitItems = Json::array();
    for (int i = 0; i < 5; ++i) c.habitItems.push_back(Json{{"id", "[#0000" + std::to_string(i) + "]"}, {"text", ""}});
    return c;
  }());
  CycleUi c({.now = kNow,
             .windowSize = kTall,
             .overrides = {plannerRepositoryProvider.overrideWithValue(
                 std::static_pointer_cast<PlannerRepositoryInterface>(fake))}});
  ASSERT_TRUE(c.state);
  ASSERT_TRUE(c.ui.waitFor([&] { return c.state->loadFailed(); }));
  EXPECT_TRUE(c.ui.find("settingsLoadError"));
  EXPECT_EQ(c.ui.find("saveLabelsButton"), nullptr);
  EXPECT_EQ(c.ui.find("saveHoursButton"), nullptr);
  c.state->saveSettings();  // whatever is pressed
  c.ui.runFor(50);
  EXPECT_EQ(fake->callCount("saveUserSettings"), 0);

  c.ui.click(c.ui.find("retryButton"));
  ASSERT_TRUE(c.ui.waitFor([&] { return !c.state->loading() && !c.state->loadFailed(); }));
  c.ui.click(c.ui.find("saveHoursButton"));
  ASSERT_TRUE(c.ui.waitFor([&] { return fake->callCount("saveUserSettings") == 1; }));
}

// Another user signing in, or a sign-out: the habit list and the settings shown before go in the turn the
// repository is replaced and load from the new store; a habit typed but not yet entered is written into
// the store it was typed in, and Save writes none of the previous user's hours or labels into the new one.
TEST(CyclePageUiTest, TheCycleOfTheUserBeforeIsNeitherShownNorWrittenAfterTheRepositoryIsReplaced) {
  struct Case {
    const char* label;
    std::optional<QString> nextUser;
  };
  for (const Case& k : {Case{"another user", QStringLiteral("u2")}, Case{"signed out", std::nullopt}}) {
    SCOPED_TRACE(k.label);
    testing::SecondUserStore second;
    CycleUi c({.now = kNow, .windowSize = kTall, .overrides = {second.repositoryOverride()}});
    ASSERT_TRUE(c.habitsReady());
    c.ui.unloadPage();
    await(c.ui.repository()->saveUserSettings(Json{{"visibleStartHour", 7}, {"categoryLabel_growth", "A's label"}}));
    await(c.ui.repository()->saveCycleHabitItems(QStringLiteral("cycle_1"), Json{{{"id", "a1"}, {"text", "A's habit"}},
                                                                                 {{"id", "a2"}, {"text", ""}},
                                                                                 {{"id", "a3"}, {"text", ""}},
                                                                                 {{"id", "a4"}, {"text", ""}},
                                                                                 {{"id", "a5"}, {"text", ""}}}));
    await(second.repository()->saveUserSettings(Json{{"categoryLabel_growth", "B's label"}}));
    c.page = c.ui.loadPage(QStringLiteral("CyclePage"));
    c.state = stateOf(c.page);
    ASSERT_TRUE(c.ui.waitFor([&] {
      return !c.state->loading() && habitTexts(c.state->workingList()).value(0) == "A's habit" && c.habitField(1);
    }));
    c.ui.click(c.habitField(1));
    c.ui.typeText("A typed");  // not entered

    // What the page holds in the turn the repository is replaced, before the new store has answered.
    const auto shown = [&] {
      return QStringList{habitTexts(c.state->workingList()).join(QLatin1Char('|')),
                         c.state->customLabels().value(QStringLiteral("growth")),
                         c.state->loading() ? QStringLiteral("loading") : QString::number(c.state->startHour()),
                         c.state->hasCycle() ? QStringLiteral("cycle") : QString()};
    };
    std::optional<QStringList> atSwitch;
    const ProviderSubscription listener = c.ui.container().listen(plannerRepositoryProvider, [&] {
      if (!atSwitch) atSwitch = shown();
    });
    if (k.nextUser) {
      c.ui.auth().signIn(testing::FakeAuthClient::user(*k.nextUser, *k.nextUser + "@example.org"));
    } else {
      c.ui.auth().signOutNow();
    }
    ASSERT_TRUE(c.ui.waitFor([&] { return atSwitch.has_value(); }));
    ASSERT_EQ(c.ui.repository(), second.repository());
    EXPECT_EQ(*atSwitch, (QStringList{"", "", "loading", ""}));

    // The typing goes to the store it was typed in.
    ASSERT_TRUE(c.ui.waitFor([&] { return habitTexts(habitsStored(c.ui)).value(1) == "A typed"; }))
        << habitTexts(habitsStored(c.ui)).join("|").toStdString();
    EXPECT_EQ(habitTexts(habitsStored(c.ui)).value(0), "A's habit");

    // The new store's cycle and settings; Save writes them, and nothing of the user before.
    ASSERT_TRUE(c.ui.waitFor([&] {
      QQuickItem* growth = c.ui.find("category_custom_name_growth");
      return !c.state->loading() && c.state->hasCycle() && growth && growth->property("text").toString() == "B's label";
    }));
    EXPECT_EQ(c.state->startHour(), CyclePageState::kDefaultStartHour);
    EXPECT_FALSE(habitTexts(c.state->workingList()).contains("A's habit"));
    c.ui.click(c.ui.find("saveLabelsButton"));
    ASSERT_TRUE(
        c.ui.waitFor([&] { return await(second.repository()->getUserSettings()).contains("visibleStartHour"); }));
    const Json saved = await(second.repository()->getUserSettings());
    EXPECT_EQ(saved["visibleStartHour"], CyclePageState::kDefaultStartHour);
    EXPECT_EQ(saved["categoryLabel_growth"], "B's label");
    const auto secondHabitTexts = [&] {
      const QString text =
          second.file().text(QStringLiteral("SELECT habit_items FROM local_cycles WHERE id = 'cycle_1'"));
      return text.isEmpty() ? QStringList() : habitTexts(Json::parse(text.toStdString()));
    };
    ASSERT_TRUE(c.ui.waitFor([&] { return secondHabitTexts().size() >= 5; }));
    const QStringList secondHabits = secondHabitTexts();
    EXPECT_FALSE(secondHabits.contains("A's habit")) << secondHabits.join("|").toStdString();
    EXPECT_FALSE(secondHabits.contains("A typed")) << secondHabits.join("|").toStdString();
    c.ui.unloadPage();
  }
}

// A record whose list is padded is written right after the screen has drawn it: when another user signs in
// within that turn, the padded list still goes into the store it was read from, never over the new
// user's record of the same id.
TEST(CyclePageUiTest, AListPaddedAsAnotherUserSignsInGoesIntoTheStoreItWasReadFrom) {
  testing::SecondUserStore second;
  await(second.repository()->ensureCycleExists(1, QDate(2026, 1, 5)));
  Json secondList = Json::array();
  for (int i = 0; i < 5; ++i) secondList.push_back(Json{{"id", "b" + std::to_string(i)}, {"text", "B's habit"}});
  await(second.repository()->saveCycleHabitItems(QStringLiteral("cycle_1"), secondList));
  CycleUi c({.now = kNow, .windowSize = kTall, .overrides = {second.repositoryOverride()}});
  ASSERT_TRUE(c.habitsReady());

  // A list of one row arrives (written elsewhere): the sign-in reaches the application after the screen
  // has shown it padded, and before the padding is written.
  bool signedIn = false;
  QObject::connect(c.state, &CyclePageState::cycleRecordChanged, c.state, [&] {
    if (signedIn || habitTexts(c.state->workingList()).value(0) != "A's habit") return;
    signedIn = true;
    c.ui.auth().signIn(testing::FakeAuthClient::user(QStringLiteral("u2"), QStringLiteral("u2@example.org")));
  });
  await(c.ui.repository()->saveCycleHabitItems(QStringLiteral("cycle_1"), Json{{{"id", "a1"}, {"text", "A's habit"}}}));
  ASSERT_TRUE(c.ui.waitFor([&] { return signedIn; }));
  ASSERT_TRUE(c.ui.waitFor([&] { return habitTexts(habitsStored(c.ui)).size() == 5; }))
      << habitTexts(habitsStored(c.ui)).join("|").toStdString();
  EXPECT_EQ(habitTexts(habitsStored(c.ui)).value(0), "A's habit");
  ASSERT_TRUE(c.ui.waitFor([&] { return habitTexts(c.state->workingList()).value(0) == "B's habit"; }));
  const QString stored =
      second.file().text(QStringLiteral("SELECT habit_items FROM local_cycles WHERE id = 'cycle_1'"));
  EXPECT_EQ(habitTexts(Json::parse(stored.toStdString())), QStringList(5, QStringLiteral("B's habit")));
  c.ui.unloadPage();
}

// A habit write of the user before that failed is made again into their store, also once the new user's
// record of the same id has been written (a write of the same record replaces a failed one).
TEST(CyclePageUiTest, AFailedHabitWriteOfTheUserBeforeIsMadeAgainIntoTheirStore) {
  auto first = std::make_shared<FakePlannerRepository>();
  testing::SecondUserStore second;
  CycleUi c({.now = kNow,
             .windowSize = kTall,
             .overrides = {localPlannerRepositoryProvider.overrideWithValue(
                               std::static_pointer_cast<PlannerRepositoryInterface>(first)),
                           second.repositoryOverride()}});
  ASSERT_TRUE(c.state);
  ASSERT_TRUE(c.ui.waitFor([&] { return c.state->hasCycle() && c.habitField(0); }));
  const auto firstHabits = [&] {
    const QList<PlannerCycle> cycles = first->storedCycles();
    return cycles.isEmpty() ? QStringList() : habitTexts(cycles.first().habitItems);
  };
  ASSERT_TRUE(c.ui.waitFor([&] { return firstHabits().size() == 5; }));
  const int writes = first->callCount("saveCycleHabitItems");
  first->failNext(QStringLiteral("saveCycleHabitItems"), std::make_exception_ptr(std::runtime_error("offline")));
  c.ui.click(c.habitField(0));
  c.ui.typeText("A kept");
  c.ui.key(Qt::Key_Return);
  ASSERT_TRUE(c.ui.waitFor([&] { return first->callCount("saveCycleHabitItems") == writes + 1; }));

  c.ui.auth().signIn(testing::FakeAuthClient::user(QStringLiteral("u2"), QStringLiteral("u2@example.org")));
  const auto secondHabitTexts = [&] {
    const QString text =
        second.file().text(QStringLiteral("SELECT habit_items FROM local_cycles WHERE id = 'cycle_1'"));
    return text.isEmpty() ? QStringList() : habitTexts(Json::parse(text.toStdString()));
  };
  ASSERT_TRUE(c.ui.waitFor([&] { return secondHabitTexts().size() == 5; }));
  c.ui.unloadPage();  // leaving makes what failed again
  ASSERT_TRUE(c.ui.waitFor([&] { return firstHabits().value(0) == "A kept"; }))
      << firstHabits().join("|").toStdString();
  EXPECT_FALSE(secondHabitTexts().contains("A kept"));
}

TEST(CyclePageUiTest, ADemoAccountSeesTheNoticeAndNothingIsStored) {
  CycleUi c({.now = kNow, .windowSize = kTall, .claims = Json{{"demoReadOnly", true}}});
  ASSERT_TRUE(c.state);
  ASSERT_TRUE(c.ui.waitFor([&] { return !c.state->loading(); }));
  c.ui.click(c.ui.find("saveHoursButton"));
  ASSERT_TRUE(c.ui.waitFor([&] { return c.ui.container().read(messageBarProvider)->current().has_value(); }));
  EXPECT_NE(c.ui.container().read(messageBarProvider)->current()->text, "Settings saved.");
  EXPECT_EQ(c.ui.file().integer(QStringLiteral("SELECT COUNT(*) FROM local_reviews")), 0);
}

}  // namespace
}  // namespace tarvo
