#include "data/repositories/local_planner_seed_repository.h"

#include "data/local/connection/app_database.h"
#include "data/repositories/local_planner_repository.h"
#include "data/services/cloud_document_layout.h"
#include "data/utils/iso8601.h"
#include "platform/log.h"
#include "platform/preferences.h"

namespace tarvo {

LocalPlannerSeedRepository::LocalPlannerSeedRepository(AppDatabase& db, PreferencesStore& prefs, const Clock& clock)
    : db_(db), prefs_(prefs), clock_(clock) {}

QCoro::Task<> LocalPlannerSeedRepository::ensureInitialData() {
  PreferencesStore& prefs = prefs_;
  const QString versionKey = QLatin1String(kSeedVersionKey);
  if (prefs.getInt(versionKey).value_or(0) >= 1) co_return;

  // Every stamp is the seeding moment in UTC; the cycle starts on that moment's UTC calendar date, taken
  // as a local date.
  const QDateTime now = clock_.now().toUTC();
  const QString stamp = toIsoUtc(now);
  const QDate day = now.date();
  const QString cycleId = QStringLiteral("cycle_1");

  const auto existing = co_await db_.selectByKey<LocalCycle>(cycleId);
  if (existing) {
    prefs.setInt(versionKey, 1);
    co_return;
  }

  auto cycle = LocalCyclesCompanion::insert(cycleId, 1, LocalPlannerRepository::cycleDateText(day),
                                            LocalPlannerRepository::cycleDateText(day.addDays(90)), stamp, stamp);
  cycle.title = QStringLiteral("Cycle 1");
  cycle.status = QStringLiteral("active");
  cycle.goal = QString();
  cycle.goalTodos = QStringLiteral("[]");
  cycle.habitItems = QStringLiteral("[]");

  const QDateTime start = localDateTime(day, QTime(9, 0));
  const QDateTime end = start.addSecs(30 * 60);
  // The id is the one the cloud seed gives the same block: a new account gets both seeds, and the copy of
  // the cloud data then lands on this row instead of beside it.
  auto block = LocalTimeBlocksCompanion::insert(cloudlayout::starterBlockId(start), toIsoUtc(start), toIsoUtc(end),
                                                LocalPlannerRepository::epochMs(start),
                                                LocalPlannerRepository::epochMs(end), stamp, stamp);
  block.title = QStringLiteral("Plan your first focus block");
  block.category = QStringLiteral("impact_direct");
  block.priority = 1;
  block.status = QStringLiteral("planned");

  try {
    auto write = [cycleId, cycle, block](SqlSession& s) {
      // A cycle copied in meanwhile (by sync) is kept as it is, without a starter block.
      if (s.selectByKey<LocalCycle>(cycleId)) return;
      s.insert(cycle);
      s.insert(block);
    };
    co_await db_.runInTransaction(std::move(write));
    prefs.setInt(versionKey, 1);
  } catch (const std::exception& e) {
    logLine(QStringLiteral("LocalPlannerSeedRepository.ensureInitialData failed: ") + QString::fromUtf8(e.what()));
  }
}

}  // namespace tarvo
