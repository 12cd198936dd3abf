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
  ~ExternalSyncQueueTest() override { await(db_.close()); }

  QDateTime at(int seconds) const {
    return QDateTime(QDate(2026, 3, 30), QTime(0, 0), QTimeZone::utc()).addSecs(seconds);
  }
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
  EXPECT_EQ(rows(), QStringList{"b1|delete|2026-03-30T00:00:09.000Z|2|CalendarApiError(503)"});
}

TEST_F(ExternalSyncQueueTest, FailureOfAnAbsentRowCreatesNone) {
  await(queue_.recordFailure("ghost", "x"));
  await(queue_.clearAll());  // on an empty table
  EXPECT_TRUE(rows().isEmpty());
}

TEST_F(ExternalSyncQueueTest, BatchIsTheOldestTwoHundredAndRequeueMovesBack) {
  for (int i = 0; i < 250; ++i)
    await(queue_.enqueue(QStringLiteral("b%1").arg(i, 3, 10, QLatin1Char('0')), at(i), "upsert"));
  await(queue_.enqueue("b000", at(1000), "upsert"));
  const QList<LocalExternalSyncQueueData> batch = await(queue_.peekBatch());
  ASSERT_EQ(batch.size(), 200);
  EXPECT_EQ(batch.first().blockId, "b001");
  EXPECT_EQ(batch.last().blockId, "b200");
  EXPECT_EQ(await(queue_.peekBatch()).size(), 200);  // peeking removes nothing

  await(queue_.remove("b001"));
  await(queue_.remove("never-queued"));
  EXPECT_EQ(await(queue_.peekBatch()).first().blockId, "b002");
  await(queue_.clearAll());
  EXPECT_TRUE(await(queue_.peekBatch()).isEmpty());
}

}  // namespace
}  // namespace tarvo
