/*
 * Checks the persistent queue of blocks waiting to be exported to the calendar. A block has at
 * most one row, holding the operation, a time stamp, a failure count and the last error. Queueing
 * again replaces the operation and moves the stamp, and a removal takes effect only with the stamp
 * that the row currently has. Writers are therefore expected to read a row, do their work, then
 * remove it with the stamp they read.
 */
#include "core/external_sync/external_sync_queue_store.h"
#include "data/local/connection/app_database.h"

#include "support/async.h"
#include "support/sqlite_file.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <QTimeZone>

namespace tarvo {
namespace {

using testing::await;

class ExternalSyncQueueTest : public ::testing::Test {
 protected:
  // The body runs before the members are destroyed, so the database is closed while its temporary
  // directory still exists.
  ~ExternalSyncQueueTest() override { await(db_.close()); }

  QDateTime at(int seconds) const {
    return QDateTime(QDate(2026, 3, 30), QTime(0, 0), QTimeZone::utc()).addSecs(seconds);
  }
  // Reads the table straight from the database file, not through the store under test. SQL null is
  // shown as NULL.
  QStringList rows() {
    testing::SqliteFile file(db_.filePath());
    QStringList out;
    for (const QStringList& r : file.rows(QStringLiteral(
             "SELECT block_id, operation, enqueued_at, attempts, last_error FROM local_external_sync_queue "
             "ORDER BY block_id"))) {
      out << r.join(QLatin1Char('|'));
    }
    return out;
  }

  // The order of these members matters: the database file lies in the directory and the queue uses
  // the database, so they are destroyed in reverse.
  QTemporaryDir dir_;
  AppDatabase db_{dir_.filePath(QStringLiteral("tarvo_planner.sqlite"))};
  ExternalSyncQueueStore queue_{db_};
};

TEST_F(ExternalSyncQueueTest, RequeueKeepsOneRowWithItsFailures) {
  await(queue_.enqueue("b1", at(0), "upsert"));
  await(queue_.recordFailure("b1", "CalendarApiError(500)"));
  await(queue_.recordFailure("b1", "CalendarApiError(503)"));
  await(queue_.enqueue("b1", at(5), "upsert"));
  // A local time is stored in UTC.
  await(queue_.enqueue("b1", at(9).toTimeZone(QTimeZone("Asia/Seoul")), "delete"));
  // The requeue took the new operation and stamp but kept both failures and the latest error.
  EXPECT_EQ(rows(), QStringList{"b1|delete|2026-03-30T00:00:09.000Z|2|CalendarApiError(503)"});
}

// The stamp is the row's version: a block queued again never gets the stamp a writer read before, whatever
// the clock says, so removing with that stamp leaves the newer row.
TEST_F(ExternalSyncQueueTest, QueuedAgainTheStampMovesOnAndAStaleRemoveKeepsTheRow) {
  struct Case {
    const char* name;
    int requeuedAt;  // seconds; the first queueing is at 10
    bool removedBetween;
    QString stamp;
  };
  const QList<Case> cases = {
      {"later", 20, false, "2026-03-30T00:00:20.000Z"},
      {"same millisecond", 10, false, "2026-03-30T00:00:10.001Z"},
      {"clock set back", 3, false, "2026-03-30T00:00:10.001Z"},
      {"same millisecond after its row was removed", 10, true, "2026-03-30T00:00:10.001Z"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const QString id = QString::fromLatin1(c.name);
    await(queue_.enqueue(id, at(10), "upsert"));
    const std::optional<LocalExternalSyncQueueData> read = await(queue_.find(id));
    ASSERT_TRUE(read);
    EXPECT_EQ(read->enqueuedAt, "2026-03-30T00:00:10.000Z");
    if (c.removedBetween) await(queue_.remove(id, read->enqueuedAt));
    await(queue_.enqueue(id, at(c.requeuedAt), "delete"));
    // The stale stamp must not match. At second 10 the new stamp is 10.001, one millisecond past
    // the old one, even when the old row is already gone.
    await(queue_.remove(id, read->enqueuedAt));
    EXPECT_EQ(rows(), QStringList{id + "|delete|" + c.stamp + "|0|NULL"});
    await(queue_.remove(id, c.stamp));
    EXPECT_TRUE(rows().isEmpty());
  }
  EXPECT_FALSE(await(queue_.find("never-queued")));
}

TEST_F(ExternalSyncQueueTest, FailureOfAnAbsentRowCreatesNone) {
  await(queue_.recordFailure("ghost", "x"));
  await(queue_.clearAll());  // on an empty table
  EXPECT_TRUE(rows().isEmpty());
}

TEST_F(ExternalSyncQueueTest, BatchIsTheOldestTwoHundredAndRequeueMovesBack) {
  for (int i = 0; i < 250; ++i)
    await(queue_.enqueue(QStringLiteral("b%1").arg(i, 3, 10, QLatin1Char('0')), at(i), "upsert"));
  // Moves b000 from the front to the back, so the oldest 200 of the 250 rows are b001 to b200.
  await(queue_.enqueue("b000", at(1000), "upsert"));
  const QList<LocalExternalSyncQueueData> batch = await(queue_.peekBatch());
  ASSERT_EQ(batch.size(), 200);
  EXPECT_EQ(batch.first().blockId, "b001");
  EXPECT_EQ(batch.last().blockId, "b200");
  EXPECT_EQ(await(queue_.peekBatch()).size(), 200);  // peeking removes nothing

  await(queue_.remove("b001", batch.first().enqueuedAt));
  // An id without a row is ignored, though the stamp passed is one that was in use.
  await(queue_.remove("never-queued", batch.first().enqueuedAt));
  EXPECT_EQ(await(queue_.peekBatch()).first().blockId, "b002");
  await(queue_.clearAll());
  EXPECT_TRUE(await(queue_.peekBatch()).isEmpty());
}

}  // namespace
}  // namespace tarvo
