#pragma once

#include <qcoro/qcorotask.h>

#include <QString>
#include <QStringList>

#include <chrono>
#include <memory>
#include <stdexcept>
#include <vector>

namespace tarvo {

class AppDatabase;
namespace firestore {
class FirestoreClient;
}

// The numbers of one user's planner documents (cloud) or rows (local store) in the five collections.
struct PlannerDataCounts {
  qint64 cycles = 0;
  qint64 weeklyTemplates = 0;
  qint64 timeBlocks = 0;
  qint64 sleep = 0;
  qint64 reviews = 0;

  qint64 total() const { return cycles + weeklyTemplates + timeBlocks + sleep + reviews; }
  // "{cycles: 1, weeklyTemplates: 4, timeBlocks: 12, sleep: 0, reviews: 0, total: 17}".
  QString toText() const;
  // The count of a collection by its name; 0 for any other name.
  qint64 of(const QString& collection) const;
  void set(const QString& collection, qint64 count);

  bool operator==(const PlannerDataCounts&) const = default;
};

// What a download or migration did with one collection.
struct SyncCollectionResult {
  QString collection;
  qint64 serverCount = 0;
  qint64 localWritten = 0;
  std::chrono::milliseconds duration{0};
  // One entry per document that failed (the local store failed): document id + ": " + the error.
  QStringList failures;
  // One entry per document that cannot be applied and was skipped (a field of another type, a value this
  // client does not read): document id + ": " + the error, which names the field, never its value.
  QStringList skipped;

  bool hasFailures() const { return !failures.isEmpty(); }
};

// The result of a download ("sync_download") or of the migration (its own operation name).
struct FirestoreToLocalSyncResult {
  QString uid;
  QString operation;
  std::vector<SyncCollectionResult> collections;
  PlannerDataCounts localBefore;
  PlannerDataCounts localAfter;
  std::chrono::milliseconds duration{0};
  bool skipped = false;

  // The server counts by collection name; a collection missing from the list counts 0.
  PlannerDataCounts serverCounts() const;
  // The server counts without the documents that were skipped: what the local store can be expected to hold.
  PlannerDataCounts applicableServerCounts() const;
  bool hasFailures() const;
  qint64 totalServerCount() const;
  qint64 totalLocalWrittenCount() const;
  // Documents skipped in all collections.
  qint64 totalSkippedCount() const;
  // "operation=… uid=… skipped=… totalServer=… totalLocalWritten=… localBefore={…} localAfter={…}
  // durationMs=… collections=[cycles:server=…,localWritten=…,ms=…,failures=…,skipped=… | …]".
  QString toLogLine() const;
};

// A download in which at least one document could not be applied; carries the whole result. Its text is
// "SyncDownloadException(" + the result's log line + ")".
class SyncDownloadException : public std::runtime_error {
 public:
  explicit SyncDownloadException(FirestoreToLocalSyncResult result);
  const FirestoreToLocalSyncResult& result() const { return result_; }

 private:
  FirestoreToLocalSyncResult result_;
};

enum class SyncRepairDecision { allow, blockBlankLocal };

// blockBlankLocal when the cloud holds at least one document and the local store none at all.
SyncRepairDecision decideStartupRepair(const PlannerDataCounts& local, const PlannerDataCounts& server);

// One count per local planner table; every row counts (deleted blocks and the settings row included).
QCoro::Task<PlannerDataCounts> readLocalPlannerCounts(std::shared_ptr<AppDatabase> database);

// Reads the user's five collections whole, one after the other, each limited to `perCollection`, and counts
// their documents (tombstones included). The first read that fails or runs out of time fails the call.
QCoro::Task<PlannerDataCounts> readFirestorePlannerCounts(
    std::shared_ptr<firestore::FirestoreClient> client, QString uid,
    std::chrono::milliseconds perCollection = std::chrono::seconds(10));

}  // namespace tarvo
