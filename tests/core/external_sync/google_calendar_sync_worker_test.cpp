/*
 * Checks the worker that empties the export queue into the calendar, one row at a time. A flush
 * takes a batch of the oldest rows, loads each block, hands it to the adapter, then removes the
 * row or records the failure. Refused access sets a reconnect flag for the user and ends the
 * flush, rate limits are retried after growing waits, and other errors leave the row for a later
 * flush. The fixture joins real queue, database and adapter to a local calendar server, and
 * replaces sleeping with a list of the requested waits.
 */
#include "core/external_sync/google_calendar_sync_worker.h"

#include "calendar_test_env.h"
#include "support/log_capture.h"
#include "support/sqlite_file.h"

#include <gtest/gtest.h>

namespace tarvo {
namespace {

using std::chrono::milliseconds;
using testing::await;

const QString kUid = QStringLiteral("uid-1");

class GoogleCalendarSyncWorkerTest : public ::testing::Test {
 protected:
  GoogleCalendarSyncWorkerTest() {
    GoogleCalendarSyncWorker::Parts parts;
    // The environment owns the queue and the database, so these pointers carry deleters that do
    // nothing; otherwise both would be destroyed twice.
    parts.queue = std::shared_ptr<ExternalSyncQueueStore>(&env_.queue, [](ExternalSyncQueueStore*) {});
    parts.database = std::shared_ptr<AppDatabase>(env_.db.get(), [](AppDatabase*) {});
    parts.repository = env_.local;
    parts.adapter = env_.adapter;
    parts.reconnect = reconnect_;
    // Asks for the field at each call, so a test can sign the user out after the worker was built.
    parts.currentUid = [this] { return uid_; };
    // Returns at once and notes the length, so back-off can be checked without real waiting.
    parts.sleep = [this](milliseconds d) -> QCoro::Task<> {
      waits_ << d.count();
      co_return;
    };
    worker_ = std::make_unique<GoogleCalendarSyncWorker>(std::move(parts));
  }

  QDateTime at(int hour) const { return QDateTime(QDate(2026, 4, 2), QTime(hour, 0)); }
  // The hour places the block in the calendar, while secondsQueued sets its place in the queue;
  // the two are independent.
  void queueBlock(const QString& id, int hour, int secondsQueued) {
    env_.putBlock(id, id, at(hour));
    await(env_.queue.enqueue(id, QDateTime(QDate(2026, 3, 30), QTime(8, 0)).addSecs(secondsQueued), "upsert"));
  }
  QStringList queueRows() {
    testing::SqliteFile file(env_.db->filePath());
    QStringList out;
    for (const QStringList& r :
         file.rows("SELECT block_id, attempts FROM local_external_sync_queue ORDER BY enqueued_at")) {
      out << r.join('|');
    }
    return out;
  }
  // Counts calendar requests over the whole life of the environment, so tests compare it with an
  // earlier count.
  int calendarRequests() const {
    int n = 0;
    for (const Json& e : env_.google.requestLog())
      n += toQ(e.at("path").get<std::string>()).startsWith("/calendar/") ? 1 : 0;
    return n;
  }

  testing::CalendarTestEnv env_;
  std::shared_ptr<InMemoryPreferencesStore> preferences_ = std::make_shared<InMemoryPreferencesStore>();
  std::shared_ptr<GoogleCalendarReconnectStore> reconnect_ =
      std::make_shared<GoogleCalendarReconnectStore>(preferences_);
  std::optional<QString> uid_ = kUid;
  QList<qint64> waits_;
  // Declared last, so it is destroyed first, while the environment it points into still exists.
  std::unique_ptr<GoogleCalendarSyncWorker> worker_;
};

TEST_F(GoogleCalendarSyncWorkerTest, FlushWritesEveryRowAndPausesAfterEach) {
  queueBlock("a", 9, 0);
  queueBlock("b", 10, 1);
  // Queued without a stored block. Its row is dropped as done.
  await(env_.queue.enqueue("vanished", QDateTime(QDate(2026, 3, 30), QTime(8, 0)), "upsert"));
  await(worker_->flushQueue());
  EXPECT_TRUE(queueRows().isEmpty());
  EXPECT_EQ(env_.google.liveEvents(testing::CalendarTestEnv::kEmail).size(), 2);
  // The pause follows each of the three rows, including the one that sent no request.
  EXPECT_EQ(waits_, (QList<qint64>{250, 250, 250}));
  EXPECT_EQ(calendarRequests(), 4);  // a search and a create each; the vanished block sends nothing
}

TEST_F(GoogleCalendarSyncWorkerTest, LinkWriteLeavesTheRowStamp) {
  queueBlock("a", 9, 0);
  testing::SqliteFile file(env_.db->filePath());
  const QString before = file.text("SELECT updated_at FROM local_time_blocks WHERE id = 'a'");
  // A minute passes, so a link write that also touched updated_at would show as a different value
  // below.
  env_.clock.advance(60000);
  await(worker_->flushQueue());
  EXPECT_NE(file.text("SELECT external_event_id FROM local_time_blocks WHERE id = 'a'"), "NULL");
  EXPECT_EQ(file.text("SELECT updated_at FROM local_time_blocks WHERE id = 'a'"), before);
}

TEST_F(GoogleCalendarSyncWorkerTest, RefusedAccessSetsTheFlagAndStops) {
  queueBlock("a", 9, 0);
  queueBlock("b", 10, 1);
  queueBlock("c", 11, 2);
  // Two answers are needed because a failed search counts as finding nothing; it is the refused
  // create that reaches the worker.
  env_.google.scriptCalendarError(401, "authError", 2);  // the search, then the create
  testing::LogCapture logs;
  await(worker_->flushQueue());
  EXPECT_TRUE(reconnect_->needsReconnect(kUid));
  // The failure is recorded on the first row, and the other two weren't tried.
  EXPECT_EQ(queueRows(), (QStringList{"a|1", "b|0", "c|0"}));
  EXPECT_TRUE(logs.linesStartingWith("GoogleCalendarSyncWorker").isEmpty());

  // With the flag set nothing is read or sent.
  const int sent = calendarRequests();
  await(worker_->flushQueue());
  EXPECT_EQ(calendarRequests(), sent);

  // Once connected again the same rows are written.
  await(reconnect_->setNeedsReconnect(kUid, false));
  await(worker_->flushQueue());
  EXPECT_TRUE(queueRows().isEmpty());
}

TEST_F(GoogleCalendarSyncWorkerTest, RateLimitBacksOffThenRecords) {
  struct Case {
    const char* name;
    int limited;  // answers with 429 before the calendar answers normally
    QList<qint64> waits;
    QStringList rows;
    int logLines;
  };
  // The wait doubles from 1000 ms. After four limited answers the fifth attempt succeeds and the
  // usual 250 ms pause follows. With five, the fifth attempt fails as well: there is no further
  // wait before it is recorded, and the whole series counts as one failure, hence "a|1".
  const QList<Case> cases = {
      {"four then success", 4, {1000, 2000, 4000, 8000, 250}, {}, 0},
      {"five", 5, {1000, 2000, 4000, 8000, 250}, {"a|1"}, 1},
  };
  queueBlock("a", 9, 0);
  await(worker_->flushQueue());  // the event exists, so each attempt below is one replace
  int edit = 0;
  for (const Case& c : cases) {
    // The new title changes the payload hash; with the old one the adapter would send nothing and
    // the scripted answers would stay unused.
    await(env_.local->updateTimeBlock("a", QStringLiteral("edit %1").arg(++edit), "growth", at(9), at(10), 2));
    await(env_.queue.enqueue("a", env_.clock.now(), "upsert"));
    // Drops the pauses of the flushes before this case.
    waits_.clear();
    env_.google.scriptCalendarError(429, "rateLimitExceeded", c.limited);
    testing::LogCapture logs;
    await(worker_->flushQueue());
    EXPECT_EQ(waits_, c.waits) << c.name;
    EXPECT_EQ(queueRows(), c.rows) << c.name;
    EXPECT_EQ(logs.linesStartingWith("GoogleCalendarSyncWorker: ").size(), c.logLines) << c.name;
    // Queueing again keeps a row's failure count, so a row left here would carry its count into a
    // following case.
    await(env_.queue.clearAll());
  }
}

TEST_F(GoogleCalendarSyncWorkerTest, OtherFailuresStayQueuedWithTheirLogLine) {
  queueBlock("a", 9, 0);
  queueBlock("b", 10, 1);
  // The empty search answer lets the 500 reach the create of "a". The flush then goes on to "b",
  // which is written and leaves the queue.
  env_.google.scriptCalendarError(200, "");
  env_.google.scriptCalendarError(500, "backendError");
  testing::LogCapture logs;
  await(worker_->flushQueue());
  EXPECT_EQ(queueRows(), QStringList{"a|1"});
  EXPECT_EQ(logs.linesStartingWith("GoogleCalendarSyncWorker: "),
            QStringList{"GoogleCalendarSyncWorker: a (upsert) failed: CalendarApiError(500, backendError): "
                        "backendError"});
  testing::SqliteFile file(env_.db->filePath());
  EXPECT_EQ(file.text("SELECT last_error FROM local_external_sync_queue"),
            "CalendarApiError(500, backendError): backendError");
}

TEST_F(GoogleCalendarSyncWorkerTest, DeletedBlockWithAnEventIsRemovedFromTheCalendar) {
  queueBlock("a", 9, 0);
  await(worker_->flushQueue());
  // The block stays stored after this, which lets the worker still find its event id and lets the
  // test read the cleared link.
  await(env_.local->deleteTimeBlock("a"));
  await(env_.queue.enqueue("a", env_.clock.now(), "delete"));
  await(worker_->flushQueue());
  EXPECT_TRUE(env_.google.liveEvents(testing::CalendarTestEnv::kEmail).isEmpty());
  EXPECT_FALSE(env_.stored("a")->externalEventId);
  EXPECT_TRUE(queueRows().isEmpty());
}

TEST_F(GoogleCalendarSyncWorkerTest, UnchangedBlockSendsNothing) {
  queueBlock("a", 9, 0);
  await(worker_->flushQueue());
  const int sent = calendarRequests();
  // The row is new but the payload is not: the adapter finds an equal hash, and the row is removed
  // without a request.
  await(env_.queue.enqueue("a", env_.clock.now(), "upsert"));
  await(worker_->flushQueue());
  EXPECT_EQ(calendarRequests(), sent);
  EXPECT_TRUE(queueRows().isEmpty());
}

TEST_F(GoogleCalendarSyncWorkerTest, BlockQueuedAgainWhileItsWriteIsAnsweredStaysQueuedForTheNextFlush) {
  struct Case {
    const char* id;
    qint64 clockStepMs;  // before the block is queued again
    bool deleted;        // the change queued: a delete instead of a new title
  };
  const QList<Case> cases = {
      {"edited-a-second-later", 1000, false},
      {"edited-in-the-same-millisecond", 0, false},
      {"deleted-in-the-same-millisecond", 0, true},
  };
  // Filters by the block id kept in the event's private properties, since events of earlier cases
  // may still be on the calendar.
  const auto titlesOf = [this](const QString& id) {
    QStringList titles;
    for (const Json& e : env_.google.liveEvents(testing::CalendarTestEnv::kEmail)) {
      const Json& own = e.at("extendedProperties").at("private");
      if (own.value(ExternalSyncPayloadMapper::kBlockIdProperty.toStdString(), "") == id.toStdString())
        titles << toQ(e.at("summary").get<std::string>());
    }
    return titles;
  };
  int hour = 8;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    const QString id = QString::fromLatin1(c.id);
    env_.putBlock(id, "first", at(++hour));
    await(env_.queue.enqueue(id, env_.clock.now(), "upsert"));
    // From here the server keeps back its answers to writes, which holds the flush between sending
    // and removing its row.
    env_.server().holdWrites();
    QCoro::Task<> flush = worker_->flushQueue();
    // Without this wait the change below could be made before the worker had read the block, and
    // "first" would never be sent.
    ASSERT_TRUE(testing::spinUntil([this] { return env_.server().heldWrites() == 1; }));

    // The change is queued (before it is stored, as the export layer does) while the calendar's answer to
    // the write of "first" is on its way.
    env_.clock.advance(c.clockStepMs);
    // With a clock step of 0 both queueings ask for the same millisecond. The store moves the
    // second stamp on by one, so the running flush removes with an outdated stamp and the new row
    // survives.
    await(env_.queue.enqueue(id, env_.clock.now(), c.deleted ? "delete" : "upsert"));
    if (c.deleted) {
      await(env_.local->deleteTimeBlock(id));
    } else {
      await(env_.local->updateTimeBlock(id, "second", "growth", at(hour), at(hour + 1), 2));
    }
    env_.server().releaseWrites();
    await(std::move(flush));
    EXPECT_EQ(titlesOf(id), QStringList{"first"});
    // The row left over is the new one, with no failure counted, as the write of "first" did
    // succeed.
    EXPECT_EQ(queueRows(), QStringList{id + "|0"});

    await(worker_->flushQueue());
    EXPECT_EQ(titlesOf(id), c.deleted ? QStringList() : QStringList{"second"});
    EXPECT_TRUE(queueRows().isEmpty());
  }
}

TEST_F(GoogleCalendarSyncWorkerTest, FlushAskedForWhileOneRunsJoinsIt) {
  queueBlock("a", 9, 0);
  QCoro::Task<> first = worker_->flushQueue();
  QCoro::Task<> second = worker_->flushQueue();
  // Awaiting the second flush is enough to empty the queue, so it can't return before the running
  // one is done.
  await(std::move(second));
  EXPECT_TRUE(queueRows().isEmpty());
  await(std::move(first));
  // One pause means that the row was handled once; a second pass over it would have added another.
  EXPECT_EQ(waits_.size(), 1);
  EXPECT_EQ(env_.google.liveEvents(testing::CalendarTestEnv::kEmail).size(), 1);
}

TEST_F(GoogleCalendarSyncWorkerTest, NobodySignedInToGoogleRecordsWithoutAFlagForNobody) {
  queueBlock("a", 9, 0);
  env_.signIn->account.reset();
  uid_.reset();
  await(worker_->flushQueue());
  EXPECT_EQ(queueRows(), QStringList{"a|1"});
  // The reconnect flag is kept per user, so without a user id nothing may be written to the
  // preferences. The failure is still counted on the row.
  EXPECT_TRUE(preferences_->keys().isEmpty());
}

TEST_F(GoogleCalendarSyncWorkerTest, OutageKeepsEveryRowAndTheNextFlushWritesThemAll) {
  for (int i = 0; i < 200; ++i) {
    const QString id = QStringLiteral("b%1").arg(i, 3, 10, QLatin1Char('0'));
    env_.putBlock(id, id, at(9).addSecs(60 * i));
    // The stamps run from 0 to 199 seconds, so these 200 rows fill the batch and "late", at 1000,
    // falls outside it.
    await(env_.queue.enqueue(id, env_.clock.now().addSecs(i), "upsert"));
  }
  await(env_.queue.enqueue("late", env_.clock.now().addSecs(1000), "upsert"));  // the 201st waits
  env_.putBlock("late", "late", at(20));
  env_.google.setOutage(true);
  testing::LogCapture logs;
  await(worker_->flushQueue());
  testing::SqliteFile file(env_.db->filePath());
  EXPECT_EQ(file.integer("SELECT COUNT(*) FROM local_external_sync_queue WHERE attempts = 1"), 200);
  EXPECT_EQ(file.integer("SELECT attempts FROM local_external_sync_queue WHERE block_id = 'late'"), 0);
  const QStringList lines = logs.linesStartingWith("GoogleCalendarSyncWorker: ");
  ASSERT_EQ(lines.size(), 200);
  EXPECT_EQ(lines.first(),
            "GoogleCalendarSyncWorker: b000 (upsert) failed: CalendarApiError(503, backendError): "
            "Backend Error");
  // A 503 gets the ordinary pause and no back-off: 200 rows give 200 waits.
  EXPECT_EQ(waits_.size(), 200);

  env_.google.setOutage(false);
  await(worker_->flushQueue());
  // The failed rows kept their place ahead of "late", so the second flush takes the same 200 and
  // "late" needs a third.
  EXPECT_EQ(queueRows(), QStringList{"late|0"});
  // One event per block: the failed attempts left no duplicates behind.
  EXPECT_EQ(env_.google.liveEvents(testing::CalendarTestEnv::kEmail).size(), 200);
  await(worker_->flushQueue());
  EXPECT_TRUE(queueRows().isEmpty());
}

}  // namespace
}  // namespace tarvo
