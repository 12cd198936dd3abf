// The strategy-week review on the real QML scene over a real SQLite file: what is loaded into it, the
// 800 ms autosave of sliders and texts, moving and leaving with a save waiting, a slow load of a cycle
// that was left, Korean input-method composition, and what failed loads and demo accounts may write.

#include "core/composition/planner_repository_provider.h"
#include "core/pages/app_routes.h"
#include "core/pages/pending_writes.h"
#include "core/pages/window_close_guard.h"
#include "core/sync/migration_gate_ready_provider.h"
#include "core/widgets/message_bar.h"
#include "data/repositories/forwarding_planner_repository.h"
#include "features/review/presentation/review_page_state.h"
#include "platform/router/app_router.h"
#include "support/async.h"
#include "support/fake_planner_repository.h"
#include "support/gate.h"
#include "support/log_capture.h"
#include "support/second_user_store.h"
#include "support/sqlite_file.h"
#include "support/ui_harness.h"

#include "support/qt_printers.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>

#include <qcoro/qcorosignal.h>

namespace tarvo {
namespace {

using testing::await;
using testing::FakePlannerRepository;
using testing::UiHarness;
using testing::UiHarnessOptions;

// Monday of week 13 of the cycle starting 2026-01-05.
const QDateTime kNow(QDate(2026, 3, 30), QTime(10, 0));
// Week 13 starts 84 days after this Monday, on 30 March, and the next cycle 91 days after it, on 6
// April.
const QDate kStart(2026, 1, 5);
const QSize kTall(1280, 3400);
const QDate kNextStart(2026, 4, 6);

// A page that failed to load gives null here, which makes ReviewUi::open() return false so that
// the test stops at its assertion.
ReviewPageState* stateOf(QQuickItem* page) { return page ? page->findChild<ReviewPageState*>() : nullptr; }

// Reads through the repository in use at this moment, so after a sign-in the same call answers
// from the next user's store.
Json storedReview(UiHarness& ui, const QDate& start) { return await(ui.repository()->getReviewData(start)); }

// The review stored for the cycle in the store of the harness's own user, whoever is signed in now.
Json firstUsersReview(UiHarness& ui) {
  return await(ui.container().read(localPlannerRepositoryProvider)->getReviewData(kStart));
}

QString fieldText(UiHarness& ui, const QString& name) { return ui.find(name)->property("text").toString(); }

// Holds getReviewData of one cycle until opened.
class SlowReviewRepository final : public ForwardingPlannerRepository {
 public:
  using ForwardingPlannerRepository::ForwardingPlannerRepository;
  // Left unset, this null date equals no cycle start, and no read is held.
  QDate held;
  testing::Gate gate;
  int waiting = 0;

  QCoro::Task<Json> getReviewData(QDate cycleStart) override {
    if (cycleStart == held) {
      ++waiting;
      // A signal sent before the wait begins is not repeated, so an already open gate has to be
      // passed without waiting for it.
      if (!gate.isOpen()) co_await qCoro(&gate, &testing::Gate::opened);
      --waiting;
    }
    // The inner read starts only once the gate is open. A held load therefore returns what the
    // store contains at that time, after the page may have moved on.
    QCoro::Task<Json> read = inner()->getReviewData(cycleStart);
    co_return co_await std::move(read);
  }
};

// Brings the harness, the page and its state together. The state is found among the children of
// the page and goes with it, so neither pointer may be used after unloadPage().
struct ReviewUi {
  // Tall enough for the whole page.
  explicit ReviewUi(UiHarnessOptions options = {.now = kNow, .windowSize = kTall}) : ui(std::move(options)) {}
  bool open() {
    page = ui.loadPage(QStringLiteral("ReviewWeekPage"));
    state = stateOf(page);
    // This waits for the end of loading, not for success: a failed load also returns true, and
    // tests that care look at loadFailed().
    return state && ui.waitFor([&] { return !state->loading(); });
  }
  UiHarness ui;
  QQuickItem* page = nullptr;
  ReviewPageState* state = nullptr;
};

TEST(ReviewPageUiTest, StoredValuesAreShownAndNothingIsWrittenUntilTheUserChangesSomething) {
  ReviewUi r;
  await(
      r.ui.repository()->saveReviewData(kStart, Json{{"weeklyAchievement", {100, 80, 72.9, "x", nullptr}},
                                                     {"reflections", {"a1", "a2", "a3", "a4", "a5", "a6", "a7", "a8"}},
                                                     {"overallAchievement", 42},
                                                     {"nextCycleGoal", "goal"}}));
  await(
      r.ui.repository()->saveWeeklyTemplateSection(kStart, "dontForget", Json{{{"text", "Ship"}, {"status", "done"}}}));
  // The second week's section holds a bare string where a map is expected. It has no text to show,
  // so the page puts a dash in its place.
  await(r.ui.repository()->saveWeeklyTemplateSection(kStart.addDays(7), "dontForget", Json{"bare"}));
  // The time stamp tells a rewrite from no write at all, even if a save were to store the same
  // values again.
  const QString stamp = r.ui.file().text("SELECT updated_at FROM local_reviews");
  ASSERT_TRUE(r.open());
  const QList<ReviewWeekRow> weeks = r.state->weeks()->items();
  EXPECT_EQ(weeks[0].oneThing, "Ship");
  EXPECT_EQ(weeks[1].oneThing, QStringLiteral("\u2014"));
  // The stored 72.9 loses its fraction on reading and is not rounded to 73.
  EXPECT_EQ(weeks[2].value, 72);
  EXPECT_EQ(weeks[2].sliderValue, 70);  // the slider stands at the nearest step, the value stays
  EXPECT_EQ(weeks[3].value, 0) << "an entry that is not a number reads as 0";
  EXPECT_TRUE(weeks[12].current && weeks[12].strategy);
  // The average is taken over the weeks with a usable number and their whole values: (100 + 80 +
  // 72) / 3 = 84.0. Spread over all 13 weeks it would be 19.4, and with 72.9 kept it would be
  // 84.3.
  EXPECT_EQ(r.ui.find("overallAverage")->property("text").toString(), "84.0%");
  EXPECT_EQ(fieldText(r.ui, "answerField6"), "a6");
  // The impressions field is stored under the key overallAchievement, and a number found there is
  // shown as its text.
  EXPECT_EQ(fieldText(r.ui, "impressionsField"), "42");
  EXPECT_EQ(fieldText(r.ui, "nextGoalField"), "goal");
  // 900 ms is longer than the autosave delay, so a save wrongly scheduled by the load itself would
  // have run by now.
  r.ui.runFor(900);
  EXPECT_EQ(r.ui.file().text("SELECT updated_at FROM local_reviews"), stamp);
}

TEST(ReviewPageUiTest, SlidersAndTextsAreSaved800msAfterTheLastChangeTrimmed) {
  ReviewUi r;
  ASSERT_TRUE(r.open());
  QQuickItem* slider = r.ui.find("achievementSlider1");
  ASSERT_TRUE(slider);
  // A click just inside the right end of the slider sets the first week to 100.
  r.ui.click(slider, QPointF(slider->width() - 4, slider->height() / 2));
  r.ui.click(r.ui.find("answerField2"));
  r.ui.typeText("  learned  ");
  // The pause stays below 800 ms, so the next change has to start the delay again. At the check
  // further down about 1100 ms have passed since the first text but only 600 since the last, which
  // tells the two ways of counting apart.
  r.ui.runFor(500);
  r.ui.click(r.ui.find("nextActionsField"));
  r.ui.typeText("read");
  QElapsedTimer sinceLastChange;
  sinceLastChange.start();
  r.ui.runFor(600);
  // A busy machine can overrun the wait; only a read well inside the 800 ms says "not yet".
  if (sinceLastChange.elapsed() < 750) {
    EXPECT_TRUE(storedReview(r.ui, kStart).empty()) << "800 ms after the last change, not the first";
  }
  ASSERT_TRUE(r.ui.waitFor([&] { return !storedReview(r.ui, kStart).empty(); }));
  const Json saved = storedReview(r.ui, kStart);
  EXPECT_EQ(saved["weeklyAchievement"][0], 100);
  EXPECT_EQ(saved["reflections"][1], "learned");
  EXPECT_EQ(saved["nextCycleActions"], "read");
  // A save writes the whole review, so a field that was never touched is stored as an empty text
  // and not left out.
  EXPECT_EQ(saved["overallAchievement"], "");
  EXPECT_EQ(fieldText(r.ui, "answerField2"), "  learned  ") << "the field keeps what was typed";
}

TEST(ReviewPageUiTest, MovingWithinTheDelaySavesTheLeftCycleOnlyAndBackSavesBeforeHome) {
  ReviewUi r;
  ASSERT_TRUE(r.open());
  r.ui.container().setState(migrationGateReadyProvider, true);
  r.ui.click(r.ui.find("impressionsField"));
  r.ui.typeText("old cycle");
  // The click comes well within the delay, so the waiting text has to be saved under the cycle it
  // was typed in, although the page already turns to the next one.
  r.ui.click(r.ui.find("nextCycleButton"));
  // While nothing is stored the key is missing and the comparison is simply false, so the wait
  // goes on until the save has arrived.
  ASSERT_TRUE(r.ui.waitFor([&] { return storedReview(r.ui, kStart)["overallAchievement"] == "old cycle"; }));
  ASSERT_TRUE(r.ui.waitFor([&] { return !r.state->loading(); }));
  EXPECT_EQ(fieldText(r.ui, "impressionsField"), "");
  r.ui.runFor(900);
  EXPECT_TRUE(storedReview(r.ui, kNextStart).empty()) << "the move writes nothing into the new cycle";

  r.ui.click(r.ui.find("impressionsField"));
  r.ui.typeText("next");
  r.ui.click(r.ui.find("backButton"));
  ASSERT_TRUE(r.ui.waitFor([&] { return r.ui.container().read(appRouterProvider)->location() == "/home"; }));
  // This reads the store once, without waiting: the save has to be finished by the time the route
  // becomes /home.
  EXPECT_EQ(storedReview(r.ui, kNextStart)["overallAchievement"], "next");
}

TEST(ReviewPageUiTest, ASlowLoadOfALeftCycleNeverFillsTheNewOne) {
  // Declared before the harness because the override fills it through a reference; it is set once
  // the provider is first read, which the save below brings about.
  std::shared_ptr<SlowReviewRepository> slow;
  ReviewUi r({.now = kNow, .windowSize = kTall, .overrides = {plannerRepositoryProvider.overrideWith([&slow](Ref& ref) {
                                                  slow = std::make_shared<SlowReviewRepository>(
                                                      ref.watch(localPlannerRepositoryProvider));
                                                  slow->held = kStart;
                                                  return std::static_pointer_cast<PlannerRepositoryInterface>(slow);
                                                })}});
  await(r.ui.repository()->saveReviewData(kStart, Json{{"overallAchievement", "old"}, {"weeklyAchievement", {50}}}));
  // open() cannot be used here, since it waits for loading to end and the held read keeps that
  // from happening.
  r.page = r.ui.loadPage("ReviewWeekPage");
  r.state = stateOf(r.page);
  ASSERT_TRUE(r.state);
  // Moving on before the read is really held would test an ordinary load, so the test first waits
  // for the repository to report it.
  ASSERT_TRUE(r.ui.waitFor([&] { return slow->waiting == 1; }));
  r.state->moveCycle(1);
  ASSERT_TRUE(r.ui.waitFor([&] { return !r.state->loading(); }));
  slow->gate.open();
  // Gives the late answer time to reach the page. The old cycle holds "old" and 50, so a mix-up
  // would show in the field or in the first week's value.
  r.ui.runFor(50);
  EXPECT_EQ(fieldText(r.ui, "impressionsField"), "");
  EXPECT_EQ(r.state->achievements()[0], 0);
  r.ui.runFor(900);
  EXPECT_TRUE(storedReview(r.ui, kNextStart).empty());
}

TEST(ReviewPageUiTest, AKoreanCompositionSchedulesNothingUntilItsCommitAndKeepsLoadsOut) {
  ReviewUi r({.now = kNow, .windowSize = kTall, .locale = "ko"});
  ASSERT_TRUE(r.open());
  r.ui.click(r.ui.find("answerField1"));
  r.ui.preedit(QStringLiteral("하"));
  r.ui.preedit(QStringLiteral("한"));
  EXPECT_TRUE(r.state->answers()[0]->property("composing").toBool());
  // Text being composed is not yet part of the field's text, so it must not start the autosave
  // delay.
  EXPECT_FALSE(r.state->autoSaveWaiting());
  r.ui.runFor(900);
  EXPECT_TRUE(storedReview(r.ui, kStart).empty());

  // Text from the store (what a load puts into the fields) leaves a composing field alone.
  auto* first = static_cast<ReviewTextField*>(r.state->answers()[0]);
  auto* second = static_cast<ReviewTextField*>(r.state->answers()[1]);
  // The first field is composing and keeps its state, while the second, which is idle, takes its
  // text. The refused text is not put in later either: after the commit the stored answer is
  // exactly the committed syllable.
  first->applySafeText(QStringLiteral("stored"));
  second->applySafeText(QStringLiteral("two"));
  r.ui.settle();
  EXPECT_EQ(fieldText(r.ui, "answerField2"), "two");
  EXPECT_EQ(fieldText(r.ui, "answerField1"), "");
  EXPECT_TRUE(first->composing());

  r.ui.commit(QStringLiteral("한"));
  r.ui.settle();
  // The commit is the first real change of the text, and the delay counts from here.
  EXPECT_TRUE(r.state->autoSaveWaiting());
  QElapsedTimer sinceCommit;
  sinceCommit.start();
  r.ui.runFor(500);
  if (sinceCommit.elapsed() < 750) EXPECT_TRUE(storedReview(r.ui, kStart).empty());
  ASSERT_TRUE(r.ui.waitFor([&] { return storedReview(r.ui, kStart)["reflections"][0] == "한"; }));
}

TEST(ReviewPageUiTest, AFailedLoadWritesNothingWhateverIsTypedUntilRetryLoads) {
  auto fake = std::make_shared<FakePlannerRepository>();
  // Only the next read fails, so the retry further down succeeds with the same repository.
  fake->failNext(QStringLiteral("getReviewData"), std::make_exception_ptr(std::runtime_error("disk")));
  testing::LogCapture log;
  ReviewUi r({.now = kNow,
              .windowSize = kTall,
              .overrides = {plannerRepositoryProvider.overrideWithValue(
                  std::static_pointer_cast<PlannerRepositoryInterface>(fake))}});
  ASSERT_TRUE(r.open());
  ASSERT_TRUE(r.state->loadFailed());
  // The failure with its trace: the read that failed, then the load.
  EXPECT_EQ(log.linesStartingWith("ReviewWeekPage: _loadData failed: "),
            QStringList{"ReviewWeekPage: _loadData failed: disk\n#0 getReviewData(2026-01-05)\n"
                        "#1 ReviewWeekPage._loadData"});
  EXPECT_TRUE(r.ui.find("reviewLoadError"));
  EXPECT_EQ(r.ui.find("impressionsField"), nullptr) << "no fields instead of the stored ones";
  // With no fields on the page the changes go straight to the state, which must refuse to save
  // them: writing now would replace a stored review that was never read.
  r.state->setAchievement(1, 50);
  r.state->impressions()->edited("typed", 5, false);
  r.ui.runFor(900);
  // Counting the calls shows that no save was even tried; an empty store alone could also mean a
  // save that failed.
  EXPECT_EQ(fake->callCount("saveReviewData"), 0);

  r.ui.click(r.ui.find("retryButton"));
  ASSERT_TRUE(r.ui.waitFor([&] { return !r.state->loading() && !r.state->loadFailed(); }));
  r.ui.click(r.ui.find("impressionsField"));
  r.ui.typeText("x");
  ASSERT_TRUE(r.ui.waitFor([&] { return fake->callCount("saveReviewData") == 1; }));
}

TEST(ReviewPageUiTest, AFailedSaveIsMadeAgainWithTheNextChangeAndShowsTheNotice) {
  auto fake = std::make_shared<FakePlannerRepository>();
  ReviewUi r({.now = kNow,
              .windowSize = kTall,
              .overrides = {plannerRepositoryProvider.overrideWithValue(
                  std::static_pointer_cast<PlannerRepositoryInterface>(fake))}});
  ASSERT_TRUE(r.open());
  fake->failNext(QStringLiteral("saveReviewData"), std::make_exception_ptr(std::runtime_error("full")));
  r.ui.click(r.ui.find("impressionsField"));
  r.ui.typeText("kept");
  // The failed call is counted as well, so a count of 1 means that the save was tried, not that it
  // was stored.
  ASSERT_TRUE(r.ui.waitFor([&] { return fake->callCount("saveReviewData") == 1; }));
  r.ui.settle();
  ASSERT_TRUE(r.ui.container().read(messageBarProvider)->current());
  EXPECT_EQ(r.ui.container().read(messageBarProvider)->current()->text, "Save failed. Please try again.");
  EXPECT_TRUE(fake->storedReview("2026-01-05").empty());
  // No further change is made: leaving the page is enough to write the text whose save failed.
  r.ui.unloadPage();  // leaving writes it again
  ASSERT_TRUE(r.ui.waitFor([&] { return fake->storedReview("2026-01-05").value("overallAchievement", "") == "kept"; }));
}

TEST(ReviewPageUiTest, ADemoAccountSeesTheNoticeAfterEachPauseAndNothingIsStored) {
  ReviewUi r({.now = kNow, .windowSize = kTall, .claims = Json{{"demoReadOnly", true}}});
  ASSERT_TRUE(r.open());
  r.ui.click(r.ui.find("impressionsField"));
  r.ui.typeText("demo");
  // The notice is awaited first, so that the store is read after the page has dealt with the
  // change and not merely before the delay is over.
  ASSERT_TRUE(r.ui.waitFor([&] { return r.ui.container().read(messageBarProvider)->current().has_value(); }));
  r.ui.runFor(100);
  EXPECT_TRUE(storedReview(r.ui, kStart).empty());
}

// Another user signing in, or a sign-out: the review shown before (the cycle's goal, the weeks' ONE THINGs
// and values, the texts) goes in the turn the repository is replaced, and the page loads from the new
// store. What the user before had typed is saved into their own store, even when the next user types at
// once; nothing of theirs is written into the new store.
TEST(ReviewPageUiTest, TheReviewOfTheUserBeforeIsNeitherShownNorWrittenAfterTheRepositoryIsReplaced) {
  struct Case {
    const char* label;
    std::optional<QString> nextUser;
  };
  for (const Case& k : {Case{"another user", QStringLiteral("u2")}, Case{"signed out", std::nullopt}}) {
    SCOPED_TRACE(k.label);
    // Each case gets its own stores and harness. The second store is declared first and so
    // outlives the harness whose override points to it.
    testing::SecondUserStore second;
    ReviewUi r({.now = kNow, .windowSize = kTall, .overrides = {second.repositoryOverride()}});
    PlannerRepositoryInterface& first = *r.ui.repository();
    await(first.saveReviewData(
        kStart, Json{{"weeklyAchievement", {80}}, {"reflections", {"a1"}}, {"overallAchievement", "A's impressions"}}));
    await(first.saveWeeklyTemplateSection(kStart, "dontForget", Json{{{"text", "A's one thing"}}}));
    // The cycle with number 1 is made sure of before its goal is saved under the id cycle_1.
    await(first.ensureCycleExists(1, kStart));
    await(first.saveCycleGoal(QStringLiteral("cycle_1"), QStringLiteral("A's goal")));
    await(second.repository()->saveReviewData(kStart, Json{{"nextCycleGoal", "B's goal"}}));
    ASSERT_TRUE(r.open());
    // The goal is awaited by itself, because open() waits only for the loading flag of the page.
    ASSERT_TRUE(r.ui.waitFor([&] { return r.state->goal() == "A's goal"; }));
    ASSERT_EQ(fieldText(r.ui, "answerField1"), "a1");
    r.ui.click(r.ui.find("nextActionsField"));
    r.ui.typeText("A typed");
    // The switch has to happen with a save still waiting, otherwise the first user's text would
    // already be stored and nothing could go astray.
    ASSERT_TRUE(r.state->autoSaveWaiting());

    // What the page holds in the turn the repository is replaced, before the new store has answered.
    const auto shown = [&] {
      return QStringList{r.state->goal(),
                         r.state->weeks()->items()[0].oneThing,
                         QString::number(r.state->achievements()[0]),
                         r.state->impressions()->text(),
                         static_cast<ReviewTextField*>(r.state->answers()[0])->text(),
                         r.state->nextActions()->text()};
    };
    std::optional<QStringList> atSwitch;
    // Listening starts before the sign-in and keeps only the first snapshot. A later one could be
    // taken after the new store has answered and would hide old values shown in between.
    const ProviderSubscription listener = r.ui.container().listen(plannerRepositoryProvider, [&] {
      if (!atSwitch) atSwitch = shown();
    });
    if (k.nextUser) {
      r.ui.auth().signIn(testing::FakeAuthClient::user(*k.nextUser, *k.nextUser + "@example.org"));
    } else {
      r.ui.auth().signOutNow();
    }
    ASSERT_TRUE(r.ui.waitFor([&] { return atSwitch.has_value(); }));
    ASSERT_EQ(r.ui.repository(), second.repository());
    EXPECT_EQ(*atSwitch, (QStringList{"", QStringLiteral("\u2014"), "0", "", "", ""}));

    // The new store's review, and a change typed at once: it is saved with nothing of the user before.
    ASSERT_TRUE(r.ui.waitFor([&] { return !r.state->loading(); }));
    EXPECT_EQ(fieldText(r.ui, "nextGoalField"), "B's goal");
    EXPECT_EQ(fieldText(r.ui, "answerField1"), "");
    r.ui.click(r.ui.find("impressionsField"));
    r.ui.typeText("B typed");
    ASSERT_TRUE(r.ui.waitFor([&] { return storedReview(r.ui, kStart)["overallAchievement"] == "B typed"; }));
    // A save writes the full review, so anything left over from the first user would be stored
    // along with the new text. The goal must be the one loaded from the second store, and the
    // remaining values empty or 0.
    const Json saved = storedReview(r.ui, kStart);
    EXPECT_EQ(saved["nextCycleGoal"], "B's goal");
    EXPECT_EQ(saved["nextCycleActions"], "");
    EXPECT_EQ(saved["reflections"][0], "");
    EXPECT_EQ(saved["weeklyAchievement"][0], 0);

    // The user before keeps what they typed, and nothing else of their review changed.
    ASSERT_TRUE(r.ui.waitFor([&] { return firstUsersReview(r.ui)["nextCycleActions"] == "A typed"; }));
    EXPECT_EQ(firstUsersReview(r.ui)["overallAchievement"], "A's impressions");
    EXPECT_EQ(firstUsersReview(r.ui)["reflections"][0], "a1");
    r.ui.unloadPage();
  }
}

// A save of the user before that failed is made again into their store, also once the next user has
// changed the review of the same cycle (a change of the same cycle replaces a failed save of it).
TEST(ReviewPageUiTest, AFailedSaveOfTheUserBeforeIsMadeAgainIntoTheirStoreAfterTheNextUsersChange) {
  auto first = std::make_shared<FakePlannerRepository>();
  testing::SecondUserStore second;
  // The fake stands in for the first user's local store, beneath the override that picks a store
  // by user. Signing in can therefore still switch from one to the other.
  ReviewUi r({.now = kNow,
              .windowSize = kTall,
              .overrides = {localPlannerRepositoryProvider.overrideWithValue(
                                std::static_pointer_cast<PlannerRepositoryInterface>(first)),
                            second.repositoryOverride()}});
  ASSERT_TRUE(r.open());
  first->failNext(QStringLiteral("saveReviewData"), std::make_exception_ptr(std::runtime_error("offline")));
  r.ui.click(r.ui.find("impressionsField"));
  r.ui.typeText("A kept");
  // The first save has to have failed before the user changes; otherwise the sign-in would meet a
  // waiting save, which is another case.
  ASSERT_TRUE(r.ui.waitFor([&] { return first->callCount("saveReviewData") == 1; }));

  r.ui.auth().signIn(testing::FakeAuthClient::user(QStringLiteral("u2"), QStringLiteral("u2@example.org")));
  ASSERT_TRUE(r.ui.waitFor([&] { return r.ui.repository() == second.repository() && !r.state->loading(); }));
  r.ui.click(r.ui.find("impressionsField"));
  r.ui.typeText("B typed");
  // Both reviews belong to the cycle of 5 January. A failed save remembered by its date alone
  // would be replaced by this one, and the first user's text would be lost.
  ASSERT_TRUE(r.ui.waitFor([&] { return storedReview(r.ui, kStart)["overallAchievement"] == "B typed"; }));
  r.ui.unloadPage();  // leaving makes what failed again
  ASSERT_TRUE(r.ui.waitFor(
      [&] { return first->storedReview("2026-01-05").value("overallAchievement", std::string()) == "A kept"; }));
}

TEST(ReviewPageUiTest, ClosingTheWindowWithASaveWaitingWritesItBeforeTheWindowCloses) {
  ReviewUi r;
  ASSERT_TRUE(r.open());
  // The guard is given the same pending writes the page reports to, and holds back the closing of
  // the window until they are done. It is declared after the harness and so goes before the view
  // it points to.
  WindowCloseGuard guard(&r.ui.view(), r.ui.container().read(pendingWritesProvider));
  r.ui.click(r.ui.find("nextGoalField"));
  r.ui.typeText("kept at close");
  ASSERT_TRUE(r.state->autoSaveWaiting());
  r.ui.view().close();
  // The window turning invisible marks the end of the wait, and from then on the text must already
  // be in the file.
  ASSERT_TRUE(r.ui.waitFor([&] { return !r.ui.view().isVisible(); }));
  // The file as another connection opens it.
  testing::SqliteFile reopened(r.ui.database().filePath());
  const QString data = reopened.text(QStringLiteral("SELECT data FROM local_reviews WHERE id = '2026-01-05'"));
  ASSERT_FALSE(data.isEmpty());
  EXPECT_EQ(Json::parse(data.toStdString())["nextCycleGoal"], "kept at close");
}

}  // namespace
}  // namespace tarvo
