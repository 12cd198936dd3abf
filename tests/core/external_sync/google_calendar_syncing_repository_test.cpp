/*
 * Checks how block changes made through the exporting repository reach a fake Google Calendar. A
 * change goes to the local repository and, while export is on, also leaves a row in the sync
 * queue; if the block starts soon enough, a delayed write follows and the row goes away once it
 * succeeds. The fixture lends one environment's database, queue, clock and adapter to the
 * repository, and the tests watch the queue table, the stored blocks and the server's request log.
 * Real time drives the delays, while block dates and queue stamps come from the fake clock.
 */
#include "core/composition/google_calendar_syncing_planner_repository.h"

#include "core/background/background_tasks.h"
#include "core/composition/planner_repository_provider.h"
#include "core/external_sync/google_calendar_sync_worker.h"
#include "data/repositories/forwarding_planner_repository.h"

#include "calendar_test_env.h"
#include "support/fake_auth_client.h"
#include "support/log_capture.h"
#include "support/qt_printers.h"
#include "support/sqlite_file.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QSemaphore>

namespace tarvo {
namespace {

using testing::await;
using testing::spinUntil;

const QString kUid = QStringLiteral("uid-1");

// The export layer over the local repository, with the write delay shortened to 300 ms.
class GoogleCalendarSyncingRepositoryTest : public ::testing::Test {
 protected:
  // The context callbacks read the fixture's fields at each call, so a test can switch user, demo
  // account or connection after the repository exists. Database, queue and clock stay owned by
  // env_: their shared pointers carry a deleter that does nothing, as a real one would free them a
  // second time.
  GoogleCalendarSyncingRepositoryTest() {
    GoogleCalendarSyncingPlannerRepository::Context c;
    c.currentUid = [this] { return uid_; };
    c.isDemoAccount = [this] { return demo_; };
    c.isCalendarConnected = [this] { return connected_; };
    c.database = std::shared_ptr<AppDatabase>(env_.db.get(), [](AppDatabase*) {});
    c.queue = std::shared_ptr<ExternalSyncQueueStore>(&env_.queue, [](ExternalSyncQueueStore*) {});
    c.adapter = env_.adapter;
    c.reconnect = reconnect_;
    c.clock = std::shared_ptr<const Clock>(&env_.clock, [](const Clock*) {});
    c.nearTermDelay = std::chrono::milliseconds(300);
    c.reconnectNeeded = [this] { ++reconnectNeededCalls_; };
    repo_ = std::make_shared<GoogleCalendarSyncingPlannerRepository>(env_.local, std::move(c));
  }

  // Reads the queue through a separate handle on the database file, so it shows what was really
  // stored. Operation, stamp and attempts are joined by bars. The query sets no order, so compare
  // contents only where a single row is expected.
  QStringList queueRows() {
    testing::SqliteFile file(env_.db->filePath());
    QStringList out;
    for (const QStringList& r : file.rows("SELECT operation, enqueued_at, attempts FROM local_external_sync_queue")) {
      out << r.join('|');
    }
    return out;
  }
  // Leaves out GET requests, so lookups in the calendar do not count as writes. The log keeps
  // growing during a test: where several blocks are written, compare with an earlier count.
  int calendarWrites() const {
    int n = 0;
    for (const Json& e : env_.google.requestLog()) {
      const std::string m = e.at("method");
      n += toQ(e.at("path").get<std::string>()).startsWith("/calendar/") && m != "GET" ? 1 : 0;
    }
    return n;
  }
  QList<Json> events() const { return env_.google.liveEvents(testing::CalendarTestEnv::kEmail); }
  QString onlyBlockId() { return testing::SqliteFile(env_.db->filePath()).text("SELECT id FROM local_time_blocks"); }
  // Lets the event loop run for a while (a write that should not happen has had its chance).
  void idle(int ms) {
    spinUntil([] { return false; }, ms);
  }
  QDateTime today(int hour) const { return QDateTime(env_.clock.now().date(), QTime(hour, 0)); }

  // Declared first and so destroyed last: repo_ and its context point into env_ without owning it.
  testing::CalendarTestEnv env_;
  std::shared_ptr<InMemoryPreferencesStore> preferences_ = std::make_shared<InMemoryPreferencesStore>();
  std::shared_ptr<GoogleCalendarReconnectStore> reconnect_ =
      std::make_shared<GoogleCalendarReconnectStore>(preferences_);
  std::optional<QString> uid_ = kUid;
  bool demo_ = false;
  bool connected_ = true;
  int reconnectNeededCalls_ = 0;
  std::shared_ptr<GoogleCalendarSyncingPlannerRepository> repo_;
};

// Export is off in both rounds for different reasons: the first has no connected calendar, the
// second has one but is a demo account. Both blocks must still be stored locally, hence the 2 at
// the end.
TEST_F(GoogleCalendarSyncingRepositoryTest, ExportOffBehavesLikeTheInnerRepository) {
  for (auto [connected, demo] : {std::pair{false, false}, std::pair{true, true}}) {
    connected_ = connected;
    demo_ = demo;
    await(repo_->createTimeBlock("Run", "growth", today(10), today(11), 2));
  }
  idle(500);
  EXPECT_TRUE(queueRows().isEmpty());
  EXPECT_EQ(calendarWrites(), 0);
  EXPECT_EQ(await(env_.local->getTimeBlocksForDay(today(0).date())).size(), 2);
}

TEST_F(GoogleCalendarSyncingRepositoryTest, NearTermBlockIsQueuedThenWrittenAfterTheDelay) {
  await(repo_->createTimeBlock("Run", "growth", today(10).addDays(1), today(11).addDays(1), 2));
  ASSERT_TRUE(spinUntil([this] { return queueRows().size() == 1; }));
  EXPECT_TRUE(queueRows().first().startsWith("upsert|"));
  EXPECT_EQ(calendarWrites(), 0);
  // The queue empties at the end of the write, when the event's id is already stored on the block
  // for the comparison below.
  ASSERT_TRUE(spinUntil([this] { return queueRows().isEmpty(); }));
  ASSERT_EQ(events().size(), 1);
  EXPECT_EQ(env_.stored(onlyBlockId())->externalEventId, toQ(events().first().at("id")));
}

TEST_F(GoogleCalendarSyncingRepositoryTest, BurstOfEditsGivesOneWriteAfterTheLast) {
  await(repo_->createTimeBlock("Run", "growth", today(10), today(11), 2));
  const QString id = onlyBlockId();
  // Each round pauses 100 ms, less than the 300 ms delay, so the next edit arrives while a write
  // is still waiting and has to push it back. The clock moves on each time, so the stamp of the
  // one remaining row shows that it belongs to the last edit.
  for (int i = 1; i <= 3; ++i) {
    env_.clock.advance(1000);
    await(repo_->updateTimeBlock(id, QStringLiteral("Run %1").arg(i), "growth", today(10), today(11), 2));
    idle(100);
  }
  // Stamped when queued and again once the write landed (a millisecond later on this fixed clock).
  EXPECT_EQ(queueRows(), QStringList{"upsert|" + toIsoUtc(env_.clock.now().addMSecs(1)) + "|0"});
  ASSERT_TRUE(spinUntil([this] { return queueRows().isEmpty(); }));
  idle(400);
  EXPECT_EQ(calendarWrites(), 1);
  EXPECT_EQ(events().first().at("summary"), "Run 3");
}

TEST_F(GoogleCalendarSyncingRepositoryTest, OnlyBlocksBeforeTheEndOfTheComingWeekAreWrittenSoon) {
  struct Case {
    const char* name;
    QDateTime start;
    bool writtenSoon;
  };
  // The bound is exclusive and counts from the start of the fake clock's day: 691200 s are 8 ×
  // 86400, so a block starting one second earlier is written soon and one starting exactly there
  // is not. Past blocks count as soon too, as yesterday's shows.
  const QDateTime midnight = env_.clock.now().date().startOfDay();
  const QList<Case> cases = {
      {"yesterday", today(10).addDays(-1), true},
      {"last second before the bound", midnight.addSecs(691199), true},
      {"at the bound", midnight.addSecs(691200), false},
      {"in ten days", today(10).addDays(10), false},
  };
  for (const Case& c : cases) {
    // The case at the bound leaves its row behind; without clearing, the next case would find 2
    // rows instead of 1. The request log is not cleared, so writes are counted from before.
    await(env_.queue.clearAll());
    const int before = calendarWrites();
    await(repo_->createTimeBlock(QString::fromLatin1(c.name), "life", c.start, c.start.addSecs(1800), 2));
    if (c.writtenSoon) {
      EXPECT_TRUE(spinUntil([&] { return calendarWrites() - before == 1 && queueRows().isEmpty(); })) << c.name;
      idle(200);
      EXPECT_EQ(calendarWrites() - before, 1) << c.name << ": written once";
    } else {
      idle(700);
      EXPECT_EQ(calendarWrites() - before, 0) << c.name;
      EXPECT_EQ(queueRows().size(), 1) << c.name;
    }
  }
}

TEST_F(GoogleCalendarSyncingRepositoryTest, DeletingANearTermBlockDeletesItsEvent) {
  await(repo_->createTimeBlock("Run", "growth", today(10), today(11), 2));
  // The event appears in the calendar before the write is finished on this side. Waiting for the
  // empty queue as well makes sure that the block knows its event's id and that the next row seen
  // is the deletion's.
  ASSERT_TRUE(spinUntil([this] { return events().size() == 1; }));
  const QString id = onlyBlockId();
  ASSERT_TRUE(spinUntil([this] { return queueRows().isEmpty(); }));
  await(repo_->deleteTimeBlock(id));
  ASSERT_TRUE(spinUntil([this] { return queueRows().value(0).startsWith("delete|"); }));
  ASSERT_TRUE(spinUntil([this] { return queueRows().isEmpty(); }));
  EXPECT_TRUE(events().isEmpty());
  EXPECT_FALSE(env_.stored(id)->externalEventId);

  await(repo_->deleteTimeBlock("no-such-block"));
  EXPECT_TRUE(queueRows().isEmpty());
}

// A block moved past the coming week while its delayed write waits for the calendar's answer gets no
// delayed write of its own: its row (queued in the same millisecond, so stamped later) must outlive the
// write of the older state, for the next flush.
TEST_F(GoogleCalendarSyncingRepositoryTest, ChangeQueuedWhileTheDelayedWriteIsAnsweredStaysQueued) {
  // Holding the server's writes stops the delayed write after its request was sent, so the move
  // can be made in exactly that gap.
  env_.server().holdWrites();
  await(repo_->createTimeBlock("Run", "growth", today(10), today(11), 2));
  const QString id = onlyBlockId();
  ASSERT_TRUE(spinUntil([this] { return env_.server().heldWrites() == 1; }));
  // Ten days ahead lies past the bound of eight, so this change gets only a row. The clock stands
  // still, so stamps go up by 1 ms each: 0 and 1 for the create, 2 and 3 for the move.
  await(repo_->updateTimeBlock(id, "Run later", "growth", today(10).addDays(10), today(11).addDays(10), 2));
  env_.server().releaseWrites();
  testing::SqliteFile file(env_.db->filePath());
  ASSERT_TRUE(spinUntil([&] { return file.text("SELECT external_event_id FROM local_time_blocks") != "NULL"; }));
  idle(300);  // the end of the write has had its chance to take the row
  // The create's two stamps, then the move's two.
  EXPECT_EQ(queueRows(), QStringList{"upsert|" + toIsoUtc(env_.clock.now().addMSecs(3)) + "|0"});
  EXPECT_EQ(events().first().at("summary"), "Run");
}

TEST_F(GoogleCalendarSyncingRepositoryTest, ReconnectFlagQueuesWithoutWriting) {
  await(reconnect_->setNeedsReconnect(kUid, true));
  await(repo_->createTimeBlock("Run", "growth", today(10), today(11), 2));
  idle(700);
  EXPECT_EQ(queueRows().size(), 1);
  EXPECT_EQ(calendarWrites(), 0);
}

TEST_F(GoogleCalendarSyncingRepositoryTest, PendingWriteIsSkippedForAnotherUser) {
  await(repo_->createTimeBlock("Run", "growth", today(10), today(11), 2));
  ASSERT_TRUE(spinUntil([this] { return queueRows().size() == 1; }));
  // The user changes after the row was queued but before the delay ends, so the delayed write has
  // to check the user when it fires, not only when it was planned.
  uid_ = QStringLiteral("someone-else");
  repo_.reset();  // the stack is replaced; the timer still fires
  idle(700);
  EXPECT_EQ(calendarWrites(), 0);
  EXPECT_EQ(queueRows().size(), 1);
}

TEST_F(GoogleCalendarSyncingRepositoryTest, RefusedImmediateWriteSetsTheFlagAndKeepsTheRow) {
  testing::LogCapture logs;
  env_.google.scriptCalendarError(403, "insufficientPermissions", 2);  // the search and the create
  await(repo_->createTimeBlock("Run", "growth", today(10), today(11), 2));
  ASSERT_TRUE(spinUntil([this] { return reconnect_->needsReconnect(kUid); }));
  // The flag can be set before the failure is logged, so the two are waited for separately.
  ASSERT_TRUE(spinUntil([&] { return !logs.linesStartingWith("GoogleCalendarSyncingPlannerRepository").isEmpty(); }));
  EXPECT_TRUE(queueRows().value(0).endsWith("|1"));
  EXPECT_EQ(reconnectNeededCalls_, 1) << "the banner is told at once, not at the next flush";
  const QString id = onlyBlockId();
  EXPECT_EQ(logs.linesStartingWith("GoogleCalendarSyncingPlannerRepository"),
            QStringList{"GoogleCalendarSyncingPlannerRepository immediate sync failed for " + id +
                        ": CalendarApiError(403, insufficientPermissions): insufficientPermissions"});
}

// Deletions of the layer below wait until the test lets them through.
class HeldDeletions final : public ForwardingPlannerRepository {
 public:
  using ForwardingPlannerRepository::ForwardingPlannerRepository;
  // Suspends in Gate, which is never ready and hands the coroutine to held, so the deletion goes
  // on only after release(). There is one slot: a second deletion started while one waits would
  // overwrite the first handle.
  QCoro::Task<> deleteTimeBlock(QString blockId) override {
    waiting = true;
    struct Gate {
      HeldDeletions& self;
      bool await_ready() const noexcept { return false; }
      void await_suspend(std::coroutine_handle<> h) { self.held = h; }
      void await_resume() const noexcept {}
    };
    co_await Gate{*this};
    co_await inner()->deleteTimeBlock(std::move(blockId));
  }
  // Empties held before resuming, so no stale handle stays behind. A deletion must be waiting,
  // since resuming an empty handle is undefined.
  void release() { std::exchange(held, {}).resume(); }
  bool waiting = false;
  std::coroutine_handle<> held;
};

// A window started while a `--background-task` run flushes the queue does not hold the writer lock yet,
// so the run (on a connection of its own) may read a block's fresh queue row before the window's write of
// that block has landed. Blocks beyond the coming week get no delayed write of their own: the change must
// still be queued for the window's next flush.
TEST_F(GoogleCalendarSyncingRepositoryTest, AChangeWhoseRowABackgroundRunTookBeforeItsWriteIsExportedLater) {
  const QDateTime far = today(10).addDays(10);
  testing::SqliteFile file(env_.db->filePath());
  const auto liveSummaries = [this] {
    QStringList out;
    for (const Json& e : events()) out << toQ(e.at("summary").get<std::string>());
    return out;
  };
  // Stops the window's database between the write of the queue row (issued first, at once) and the block's
  // own write: its worker takes nothing more until released.
  const auto holdAfterQueueRow = [&](std::function<QCoro::Task<>()> write) {
    // The started write has already handed its queue row to the database worker when the blocking
    // job is added behind it; the block's own write comes later and waits for the gate. Rows are
    // counted through file, as the blocked worker could not answer.
    auto gate = std::make_shared<QSemaphore>();
    auto stopped = std::make_shared<QCoro::Task<>>(write());
    auto held = std::make_shared<QCoro::Task<>>(env_.db->run([gate](SqlSession&) { gate->acquire(); }));
    EXPECT_TRUE(spinUntil([&] { return file.integer("SELECT COUNT(*) FROM local_external_sync_queue") == 1; }));
    // The gate opens first, or both awaits would hang. The captures are shared pointers because
    // the caller keeps this in a std::function, which needs a copyable callable, while a task can
    // only be moved.
    return [gate, stopped, held] {
      gate->release();
      await(std::move(*held));
      await(std::move(*stopped));
    };
  };
  // A deletion is stopped one layer lower instead, in the repository that carries it out. The
  // second exporting repository takes its context from repo_, so its rows land in the same queue.
  auto heldDeletions = std::make_shared<HeldDeletions>(env_.local);
  GoogleCalendarSyncingPlannerRepository overHeldDeletions(heldDeletions, repo_->context());

  FirebaseBootstrap backend(std::make_shared<testing::FakeFirebasePlatform>(true));
  // Imitates a separate process: the task gets the database by its file name and has preferences
  // of its own, in which only the user's local-first flag is set.
  const auto backgroundRun = [&] {
    BackgroundTaskParts parts;
    parts.backend = &backend;
    parts.currentUser = []() -> QCoro::Task<std::optional<AuthUser>> { co_return testing::FakeAuthClient::user(kUid); };
    parts.openPreferences = [] {
      auto preferences = std::make_shared<InMemoryPreferencesStore>();
      preferences->setBool(localFirstKeyForUid(kUid), true);
      return preferences;
    };
    parts.databaseFile = env_.db->filePath();
    auto config = std::make_shared<BackendConfig>();
    config->googleStandinHost = env_.host();
    parts.config = config;
    parts.googleSignIn = [this]() -> std::shared_ptr<GoogleSignInClient> { return env_.signIn; };
    parts.clock = std::shared_ptr<const Clock>(&env_.clock, [](const Clock*) {});
    parts.sleep = [](std::chrono::milliseconds) -> QCoro::Task<> { co_return; };
    await(runGoogleCalendarSyncBackgroundTask(std::move(parts)));
  };
  GoogleCalendarSyncWorker::Parts windowParts;
  windowParts.queue = std::shared_ptr<ExternalSyncQueueStore>(&env_.queue, [](ExternalSyncQueueStore*) {});
  windowParts.database = std::shared_ptr<AppDatabase>(env_.db.get(), [](AppDatabase*) {});
  windowParts.repository = env_.local;
  windowParts.adapter = env_.adapter;
  windowParts.reconnect = reconnect_;
  windowParts.currentUid = [this] { return uid_; };
  windowParts.sleep = [](std::chrono::milliseconds) -> QCoro::Task<> { co_return; };
  GoogleCalendarSyncWorker window(std::move(windowParts));

  struct Case {
    const char* name;
    std::function<QCoro::Task<>(const QString& exported)> write;
    bool heldByTheLayerBelow;
    QStringList gone;  // of the calendar's events, at rest
    QStringList added;
  };
  const QList<Case> cases = {
      {"created",
       [&](const QString&) { return repo_->createTimeBlock("Planned", "growth", far, far.addSecs(3600), 2); },
       false,
       {},
       {"Planned"}},
      {"renamed",
       [&](const QString& id) { return repo_->updateTimeBlock(id, "Renamed", "growth", far, far.addSecs(3600), 2); },
       false,
       {"Exported renamed"},
       {"Renamed"}},
      {"deleted",
       [&](const QString& id) { return overHeldDeletions.deleteTimeBlock(id); },
       true,
       {"Exported deleted"},
       {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A block beyond the coming week whose event is already in the calendar.
    const QString exported = QStringLiteral("exported-") + QString::fromLatin1(c.name);
    // Stored and synced directly, past the exporting repository, so the queue stays empty and the
    // wait for exactly one row holds.
    env_.putBlock(exported, QStringLiteral("Exported ") + QString::fromLatin1(c.name), far);
    ASSERT_TRUE(await(env_.adapter->syncTimeBlock(*env_.stored(exported), env_.local)));
    // Events stay in the calendar from round to round, so the expectation starts from what is
    // there. For the deletion that is Exported created, Planned, Renamed and Exported deleted;
    // without the last, three titles remain.
    QStringList expected = liveSummaries();
    for (const QString& title : c.gone) expected.removeAll(title);
    expected += c.added;
    expected.sort();

    std::function<void()> release;
    if (c.heldByTheLayerBelow) {
      auto stopped = std::make_shared<QCoro::Task<>>(c.write(exported));
      ASSERT_TRUE(spinUntil([&] { return heldDeletions->waiting; }));
      release = [heldDeletions, stopped] {
        heldDeletions->waiting = false;
        heldDeletions->release();
        await(std::move(*stopped));
      };
    } else {
      release = holdAfterQueueRow([&] { return c.write(exported); });
    }
    backgroundRun();  // takes the row while the block still holds its earlier state
    // Returns only when the held write has finished, so a row it adds at its end is there before
    // the window's flush.
    release();
    await(window.flushQueue());
    EXPECT_EQ(file.integer("SELECT COUNT(*) FROM local_external_sync_queue"), 0);
    QStringList summaries = liveSummaries();
    summaries.sort();
    EXPECT_EQ(summaries, expected) << "the calendar shows the blocks as stored";
  }
}

}  // namespace
}  // namespace tarvo
