#include "core/sync/migration_service.h"

#include "core/composition/planner_repository_provider.h"
#include "core/sync/local_reset.h"
#include "core/theme/theme_mode_provider.h"
#include "data/local/connection/app_database.h"
#include "data/local/connection/sql_session.h"
#include "data/models/map_fields.h"
#include "data/services/cloud_document_layout.h"
#include "data/services/firestore_clients_provider.h"
#include "data/utils/iso8601.h"
#include "platform/firebase/firestore/firestore_client.h"
#include "platform/firebase/firestore_clients.h"
#include "platform/log.h"
#include "platform/preferences.h"

#include <QElapsedTimer>

#include <array>
#include <variant>

namespace tarvo {

namespace {

const QString kGlobalCompleteKey = QStringLiteral("firestore_to_local_migration_complete");

struct CollectionStep {
  QString name;
  QString singular;
  QString label;
};

const std::array<CollectionStep, 5>& collectionSteps() {
  static const std::array<CollectionStep, 5> steps{{
      {cloudlayout::kCycles, QStringLiteral("cycle"), QStringLiteral("Cycles")},
      {cloudlayout::kWeeklyTemplates, QStringLiteral("weeklyTemplate"), QStringLiteral("Weekly Templates")},
      {cloudlayout::kTimeBlocks, QStringLiteral("timeBlock"), QStringLiteral("Time Blocks")},
      {cloudlayout::kSleep, QStringLiteral("sleep"), QStringLiteral("Sleep")},
      {cloudlayout::kReviews, QStringLiteral("review"), QStringLiteral("Reviews")},
  }};
  return steps;
}

QString errorText(const std::exception& e) { return QString::fromUtf8(e.what()); }

bool holdsTimestamp(const Json& value) {
  if (firestore::isTimestamp(value)) return true;
  if (value.is_object() || value.is_array()) {
    for (const Json& item : value) {
      if (holdsTimestamp(item)) return true;
    }
  }
  return false;
}

// The JSON text of a value kept whole; a store timestamp inside has no JSON form.
QString jsonText(const Json& value) {
  if (value.is_object()) {
    for (auto it = value.begin(); it != value.end(); ++it) {
      if (holdsTimestamp(it.value())) {
        throw std::runtime_error("Field \"" + it.key() +
                                 "\" holds a store timestamp, which cannot be kept as JSON text");
      }
    }
  }
  if (holdsTimestamp(value)) throw std::runtime_error("a store timestamp cannot be kept as JSON text");
  return QString::fromStdString(value.dump());
}

QString listText(const Json& data, const char* key) {
  const auto it = data.find(key);
  if (it == data.end() || it->is_null()) return QStringLiteral("[]");
  if (holdsTimestamp(*it)) {
    throw std::runtime_error(std::string("Field \"") + key +
                             "\" holds a store timestamp, which cannot be kept as JSON text");
  }
  return jsonText(*it);
}

qint64 epochMillisOf(const QString& text, const char* key) {
  const std::optional<QDateTime> t = parseIso8601(text);
  if (!t) throw std::runtime_error(std::string("Field \"") + key + "\" is not an ISO-8601 date-time");
  return t->toMSecsSinceEpoch();
}

using MigrationRow = std::variant<LocalCyclesCompanion, LocalWeeklyTemplatesCompanion, LocalTimeBlocksCompanion,
                                  LocalSleepCompanion, LocalReviewsCompanion>;

// The local row of one cloud document; `now` stands for a missing stamp or date. Throws for a field of
// the wrong type, a date-time that does not parse and a value with no JSON text.
MigrationRow migrationRow(const QString& collection, const QString& id, const Json& d, const QString& now) {
  mapfield::requireMap(d);
  auto textOr = [&](const char* key, const QString& fallback) { return mapfield::text(d, key).value_or(fallback); };
  if (collection == cloudlayout::kCycles) {
    auto c = LocalCyclesCompanion::insert(id, mapfield::truncatedInt32(d, "cycleIndex").value_or(1),
                                          textOr("startDate", now), textOr("endDate", now), textOr("createdAt", now),
                                          textOr("updatedAt", now));
    c.title = textOr("title", QString());
    c.status = textOr("status", QStringLiteral("active"));
    c.goal = textOr("goal", QString());
    c.goalTodos = listText(d, "goalTodos");
    c.habitItems = listText(d, "habitItems");
    return c;
  }
  if (collection == cloudlayout::kWeeklyTemplates) {
    auto c = LocalWeeklyTemplatesCompanion::insert(id, id, textOr("createdAt", now), textOr("updatedAt", now));
    c.data = jsonText(d);
    return c;
  }
  if (collection == cloudlayout::kTimeBlocks) {
    const QString startAt = textOr("startAt", now);
    const QString endAt = textOr("endAt", now);
    auto c = LocalTimeBlocksCompanion::insert(id, startAt, endAt, epochMillisOf(startAt, "startAt"),
                                              epochMillisOf(endAt, "endAt"), textOr("createdAt", now),
                                              textOr("updatedAt", now));
    c.title = textOr("title", QStringLiteral("Untitled"));
    c.category = textOr("category", QStringLiteral("impact_direct"));
    c.priority = mapfield::truncatedInt32(d, "priority").value_or(2);
    c.status = textOr("status", QStringLiteral("planned"));
    return c;
  }
  if (collection == cloudlayout::kSleep) {
    const QString date = mapfield::text(d, "dayKey").value_or(textOr("date", id));
    auto c = LocalSleepCompanion::insert(id, date, textOr("updatedAt", now));
    c.hours = mapfield::real(d, "hours").value_or(0.0);
    return c;
  }
  auto c = LocalReviewsCompanion::insert(id, textOr("cycleKey", id), textOr("updatedAt", now));
  c.data = jsonText(d);
  return c;
}

// Copies one collection inside `transaction`: every document that can be built and written is; the others
// are logged and listed in the result's failures.
QCoro::Task<SyncCollectionResult> copyCollection(DatabaseTransaction& transaction,
                                                 std::shared_ptr<firestore::FirestoreClient> client, QString uid,
                                                 CollectionStep step, std::chrono::milliseconds readLimit,
                                                 const Clock& clock) {
  QElapsedTimer elapsed;
  elapsed.start();
  firestore::ReadOptions options;
  options.timeout = readLimit;
  QCoro::Task<firestore::QuerySnapshot> read =
      client->getCollection(cloudlayout::userCollection(uid, step.name), options);
  const firestore::QuerySnapshot snapshot = co_await read;
  const QString now = nowIso(clock);

  SyncCollectionResult result;
  result.collection = step.name;
  result.serverCount = static_cast<qint64>(snapshot.documents.size());
  auto fail = [&](const QString& id, const QString& error) {
    logLine(QStringLiteral("Failed to migrate ") + step.singular + QLatin1Char(' ') + id + QStringLiteral(": ") +
            error);
    result.failures << id + QStringLiteral(": ") + error;
  };
  std::vector<std::pair<QString, MigrationRow>> rows;
  rows.reserve(snapshot.documents.size());
  for (const firestore::DocumentSnapshot& document : snapshot.documents) {
    try {
      rows.emplace_back(document.id(), migrationRow(step.name, document.id(), document.data(), now));
    } catch (const std::exception& e) {
      // A document that cannot be copied (a field of another type, a value this client does not read) is
      // left in the cloud and out of the copy; the error names the field, never the value.
      logLine(QStringLiteral("Migration: document skipped ") + document.reference().path() + QStringLiteral(": ") +
              errorText(e));
      result.skipped << document.id() + QStringLiteral(": ") + errorText(e);
    }
  }
  // One piece of work on the database worker writes them all; a row that fails there fails alone.
  using WriteFailures = std::vector<std::pair<QString, QString>>;
  QCoro::Task<WriteFailures> write = transaction.run([rows = std::move(rows)](SqlSession& s) {
    WriteFailures failed;
    for (const auto& [id, row] : rows) {
      try {
        std::visit([&s](const auto& c) { s.upsert(c); }, row);
      } catch (const std::exception& e) {
        failed.emplace_back(id, errorText(e));
      }
    }
    return failed;
  });
  const WriteFailures failed = co_await write;
  for (const auto& [id, error] : failed) fail(id, error);
  result.localWritten = result.serverCount - result.failures.size() - result.skipped.size();
  result.duration = std::chrono::milliseconds(elapsed.elapsed());
  co_return result;
}

FirestoreToLocalSyncResult skippedResult(const QString& uid, const QString& operation, PlannerDataCounts before,
                                         PlannerDataCounts after, const QElapsedTimer& elapsed) {
  FirestoreToLocalSyncResult result;
  result.uid = uid;
  result.operation = operation;
  result.localBefore = before;
  result.localAfter = after;
  result.duration = std::chrono::milliseconds(elapsed.elapsed());
  result.skipped = true;
  return result;
}

}  // namespace

QString MigrationFailure::toText() const {
  return collection + QLatin1Char('/') + docId + QStringLiteral(": ") + message;
}

namespace {

std::string exceptionText(const std::vector<MigrationFailure>& failures) {
  QStringList texts;
  for (const auto& f : failures) texts << f.toText();
  return (QStringLiteral("MigrationException(%1 failures): ").arg(failures.size()) + texts.join(QStringLiteral(", ")))
      .toStdString();
}

}  // namespace

MigrationException::MigrationException(std::vector<MigrationFailure> failures)
    : std::runtime_error(exceptionText(failures)), failures_(std::move(failures)) {}

std::vector<MigrationFailure> migrationFailures(const std::vector<SyncCollectionResult>& results) {
  std::vector<MigrationFailure> failures;
  for (const auto& result : results) {
    for (const QString& text : result.failures) {
      const qsizetype colon = text.indexOf(QLatin1Char(':'));
      if (colon < 0) {
        failures.push_back({result.collection, text, text});
      } else {
        failures.push_back({result.collection, text.left(colon), text.mid(colon + 1).trimmed()});
      }
    }
  }
  return failures;
}

MigrationService::MigrationService(std::shared_ptr<AppDatabase> database, std::shared_ptr<PreferencesStore> preferences,
                                   std::shared_ptr<FirestoreClients> clients, const Clock& clock, Options options)
    : database_(std::move(database)),
      preferences_(std::move(preferences)),
      clients_(std::move(clients)),
      clock_(clock),
      options_(options) {}

bool MigrationService::isMigrationCompleteForUser(const QString& uid) const {
  if (const auto own = preferences_->getFlag(migrationCompleteKeyForUid(uid))) return *own;
  return preferences_->getFlag(kGlobalCompleteKey).value_or(false);
}

QCoro::Task<FirestoreToLocalSyncResult> MigrationService::migrateIfNeededWithResult(
    QString uid, std::function<void(const MigrationProgress&)> onProgress) {
  // Everything the copy needs is held here, so that it can finish whatever happens to the service.
  std::shared_ptr<AppDatabase> database = database_;
  std::shared_ptr<PreferencesStore> preferences = preferences_;
  const Clock& clock = clock_;
  const std::chrono::milliseconds readLimit = options_.readLimit;
  QElapsedTimer elapsed;
  elapsed.start();
  QCoro::Task<PlannerDataCounts> countBefore = readLocalPlannerCounts(database);
  const PlannerDataCounts before = co_await countBefore;
  if (isMigrationCompleteForUser(uid)) {
    QCoro::Task<PlannerDataCounts> countAfter = readLocalPlannerCounts(database);
    const PlannerDataCounts after = co_await countAfter;
    co_return skippedResult(uid, QStringLiteral("migration_skipped_complete"), before, after, elapsed);
  }
  if (!clients_) throw std::runtime_error("the backend has not started");
  std::shared_ptr<firestore::FirestoreClient> client = clients_->clientFor(uid);

  firestore::ReadOptions options;
  options.timeout = readLimit;
  QCoro::Task<firestore::DocumentSnapshot> readUser = client->getDocument(cloudlayout::userDocument(uid), options);
  const firestore::DocumentSnapshot user = co_await readUser;
  if (!user.exists()) {
    preferences->setBool(migrationCompleteKeyForUid(uid), true);
    QCoro::Task<PlannerDataCounts> countAfter = readLocalPlannerCounts(database);
    const PlannerDataCounts after = co_await countAfter;
    co_return skippedResult(uid, QStringLiteral("migration_no_user_doc"), before, after, elapsed);
  }

  auto results = std::make_shared<std::vector<SyncCollectionResult>>();
  std::function<QCoro::Task<>(DatabaseTransaction&)> body =
      [client, uid, results, onProgress, readLimit, &clock](DatabaseTransaction& transaction) -> QCoro::Task<> {
    int step = 0;
    for (const CollectionStep& collection : collectionSteps()) {
      QCoro::Task<SyncCollectionResult> copy = copyCollection(transaction, client, uid, collection, readLimit, clock);
      results->push_back(co_await copy);
      ++step;
      if (onProgress) onProgress(MigrationProgress{step, 5, collection.label});
    }
    std::vector<MigrationFailure> failures = migrationFailures(*results);
    if (!failures.empty()) throw MigrationException(std::move(failures));
  };
  std::exception_ptr failure;
  try {
    QCoro::Task<> copy = database->transaction(std::move(body));
    co_await copy;
  } catch (const std::exception& e) {
    logLine(QStringLiteral("Migration failed: ") + errorText(e));
    failure = std::current_exception();
  }
  if (failure) std::rethrow_exception(failure);

  preferences->setBool(migrationCompleteKeyForUid(uid), true);
  QCoro::Task<PlannerDataCounts> countAfter = readLocalPlannerCounts(database);
  FirestoreToLocalSyncResult result;
  result.uid = uid;
  result.operation = QStringLiteral("migration");
  result.collections = std::move(*results);
  result.localBefore = before;
  result.localAfter = co_await countAfter;
  result.duration = std::chrono::milliseconds(elapsed.elapsed());
  logLine(QStringLiteral("[MigrationResult] ") + result.toLogLine());
  co_return FirestoreToLocalSyncResult(result);
}

const Provider<std::shared_ptr<MigrationService>> migrationServiceProvider(QStringLiteral("migrationServiceProvider"),
                                                                           [](Ref& ref) {
                                                                             return std::make_shared<MigrationService>(
                                                                                 ref.watch(appDatabaseProvider),
                                                                                 ref.watch(sharedPrefsProvider),
                                                                                 ref.watch(firestoreClientsProvider));
                                                                           });

}  // namespace tarvo
