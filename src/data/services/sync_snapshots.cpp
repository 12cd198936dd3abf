/*
 * Turns what a sync run did, or what the two stores hold, into per-collection counts, log text and
 * a startup decision. The two readers fill a PlannerDataCounts each, one from the local tables and
 * one from the cloud, and decideStartupRepair compares two such counts. A
 * FirestoreToLocalSyncResult computes its totals and log line anew from its collection entries at
 * each call, so no cached sum can fall behind them. SyncDownloadException carries such a result
 * with that line in its text.
 */
#include "data/services/sync_snapshots.h"

#include "data/local/connection/app_database.h"
#include "data/services/cloud_document_layout.h"
#include "platform/firebase/firestore/firestore_client.h"

#include <algorithm>

namespace tarvo {

namespace {

QString boolText(bool value) { return value ? QStringLiteral("true") : QStringLiteral("false"); }

}  // namespace

QString PlannerDataCounts::toText() const {
  return QStringLiteral("{cycles: %1, weeklyTemplates: %2, timeBlocks: %3, sleep: %4, reviews: %5, total: %6}")
      .arg(cycles)
      .arg(weeklyTemplates)
      .arg(timeBlocks)
      .arg(sleep)
      .arg(reviews)
      .arg(total());
}

qint64 PlannerDataCounts::of(const QString& collection) const {
  if (collection == cloudlayout::kCycles) return cycles;
  if (collection == cloudlayout::kWeeklyTemplates) return weeklyTemplates;
  if (collection == cloudlayout::kTimeBlocks) return timeBlocks;
  if (collection == cloudlayout::kSleep) return sleep;
  if (collection == cloudlayout::kReviews) return reviews;
  return 0;
}

// A name that is none of the five is dropped without an error, and of() then answers 0 for it. A
// further collection has to be added here and in of(), total(), toText() and
// readLocalPlannerCounts, or its documents go uncounted.
void PlannerDataCounts::set(const QString& collection, qint64 count) {
  if (collection == cloudlayout::kCycles) cycles = count;
  if (collection == cloudlayout::kWeeklyTemplates) weeklyTemplates = count;
  if (collection == cloudlayout::kTimeBlocks) timeBlocks = count;
  if (collection == cloudlayout::kSleep) sleep = count;
  if (collection == cloudlayout::kReviews) reviews = count;
}

PlannerDataCounts FirestoreToLocalSyncResult::serverCounts() const {
  PlannerDataCounts counts;
  // Goes by the known names, not by the entries: an entry under another name is left out, and of
  // two entries with the same name the first gives the count.
  for (const QString& name : cloudlayout::plannerCollections()) {
    for (const auto& c : collections) {
      if (c.collection == name) {
        counts.set(name, c.serverCount);
        break;
      }
    }
  }
  return counts;
}

PlannerDataCounts FirestoreToLocalSyncResult::applicableServerCounts() const {
  PlannerDataCounts counts = serverCounts();
  // With 12 documents on the server and 2 skipped the count becomes 10. It stops at 0, so a
  // surplus of skips in one collection cannot lower the total of the others.
  for (const auto& c : collections)
    counts.set(c.collection, std::max<qint64>(0, counts.of(c.collection) - c.skipped.size()));
  return counts;
}

// Skipped documents do not count as failures here.
bool FirestoreToLocalSyncResult::hasFailures() const {
  for (const auto& c : collections) {
    if (c.hasFailures()) return true;
  }
  return false;
}

// Sums every entry as it stands, so it can differ from serverCounts().total() when a name is
// repeated or unknown.
qint64 FirestoreToLocalSyncResult::totalServerCount() const {
  qint64 sum = 0;
  for (const auto& c : collections) sum += c.serverCount;
  return sum;
}

qint64 FirestoreToLocalSyncResult::totalLocalWrittenCount() const {
  qint64 sum = 0;
  for (const auto& c : collections) sum += c.localWritten;
  return sum;
}

qint64 FirestoreToLocalSyncResult::totalSkippedCount() const {
  qint64 sum = 0;
  for (const auto& c : collections) sum += c.skipped.size();
  return sum;
}

QString FirestoreToLocalSyncResult::toLogLine() const {
  QStringList parts;
  for (const auto& c : collections) {
    parts << QStringLiteral("%1:server=%2,localWritten=%3,ms=%4,failures=%5,skipped=%6")
                 .arg(c.collection)
                 .arg(c.serverCount)
                 .arg(c.localWritten)
                 .arg(c.duration.count())
                 .arg(c.failures.size())
                 .arg(c.skipped.size());
  }
  // Put together piece by piece: a value holding "%1" must never be taken for a placeholder.
  return QStringLiteral("operation=") + operation + QStringLiteral(" uid=") + uid + QStringLiteral(" skipped=") +
         boolText(skipped) + QStringLiteral(" totalServer=") + QString::number(totalServerCount()) +
         QStringLiteral(" totalLocalWritten=") + QString::number(totalLocalWrittenCount()) +
         QStringLiteral(" localBefore=") + localBefore.toText() + QStringLiteral(" localAfter=") + localAfter.toText() +
         QStringLiteral(" durationMs=") + QString::number(duration.count()) + QStringLiteral(" collections=[") +
         parts.join(QStringLiteral(" | ")) + QStringLiteral("]");
}

// The base class is built before result_, so the text is made from `result` before it is moved
// from.
SyncDownloadException::SyncDownloadException(FirestoreToLocalSyncResult result)
    : std::runtime_error(
          (QStringLiteral("SyncDownloadException(") + result.toLogLine() + QStringLiteral(")")).toStdString()),
      result_(std::move(result)) {}

// Server 17 and local 0 blocks; server 17 and local 1 allows, as does 0 on both sides. A single
// local row is enough to allow, however many the cloud holds.
SyncRepairDecision decideStartupRepair(const PlannerDataCounts& local, const PlannerDataCounts& server) {
  return server.total() >= 1 && local.total() == 0 ? SyncRepairDecision::blockBlankLocal : SyncRepairDecision::allow;
}

QCoro::Task<PlannerDataCounts> readLocalPlannerCounts(std::shared_ptr<AppDatabase> database) {
  return database->run([](SqlSession& s) {
    PlannerDataCounts counts;
    counts.cycles = s.count(TableId::LocalCycles);
    counts.weeklyTemplates = s.count(TableId::LocalWeeklyTemplates);
    counts.timeBlocks = s.count(TableId::LocalTimeBlocks);
    counts.sleep = s.count(TableId::LocalSleep);
    counts.reviews = s.count(TableId::LocalReviews);
    return counts;
  });
}

QCoro::Task<PlannerDataCounts> readFirestorePlannerCounts(std::shared_ptr<firestore::FirestoreClient> client,
                                                          QString uid, std::chrono::milliseconds perCollection) {
  PlannerDataCounts counts;
  for (const QString& name : cloudlayout::plannerCollections()) {
    firestore::ReadOptions options;
    // The limit starts afresh for each collection, so five reads at the default 10 seconds may
    // take up to about 50 seconds together.
    options.timeout = perCollection;
    QCoro::Task<firestore::QuerySnapshot> read = client->getCollection(cloudlayout::userCollection(uid, name), options);
    const firestore::QuerySnapshot snapshot = co_await read;
    counts.set(name, static_cast<qint64>(snapshot.documents.size()));
  }
  co_return counts;
}

}  // namespace tarvo
