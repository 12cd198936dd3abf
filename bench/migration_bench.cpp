// The one-time copy of a large account from the Firestore emulator into an empty local store, next to a
// baseline measured alternately in the same run:
//
//   copy      MigrationService::migrateIfNeededWithResult over 10,000 blocks, 400 weekly templates,
//             1,000 sleep days, 8 cycles and 8 reviews (the user document read, the five collections read,
//             every row built and written in one transaction)
//   baseline  the same five collection reads, then the same rows written with raw SQLite statements in one
//             transaction
//
// Counters: the medians of both (copy_ms, reads_ms, raw_write_ms, baseline_ms), copy_ratio = copy / baseline,
// and copy_rss_growth_mb, the peak resident memory during the copy above the resident memory before it
// (freed memory returned to the system and the kernel's peak reset first). Uses the emulator named by
// FIRESTORE_EMULATOR_HOST, else starts its own. TARVO_MIGRATION_ROUNDS sets the rounds (default 5).

#include "core/sync/migration_service.h"
#include "data/local/connection/app_database.h"
#include "data/services/cloud_document_layout.h"
#include "platform/log.h"
#include "platform/preferences.h"
#include "support/async.h"
#include "support/emulator_clients.h"
#include "support/emulator_hosts.h"
#include "support/fake_auth_client.h"
#include "support/sync_harness.h"

#include <SQLiteCpp/SQLiteCpp.h>
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <algorithm>
#include <array>
#include <cstdio>

#include <malloc.h>

namespace {

using namespace tarvo;
using tarvo::testing::await;

const QString kProject = QStringLiteral("demo-tarvo-migration-bench");
constexpr int kBlocks = 10000;
constexpr int kTemplates = 400;
constexpr int kSleepDays = 1000;
constexpr int kCycles = 8;
constexpr int kReviews = 8;
const QDate kFirstDay(2023, 1, 2);  // a Monday
const std::string kStamp = "2026-03-30T00:00:00.000Z";

QString gHost;
QString gUid;

// A week's template as the weekly page writes it: the seven days' events and actions, habits and notes.
Json templateDocument(const QDate& monday) {
  Json doc{{"weekKey", toStd(cloudlayout::dateKey(monday))}, {"createdAt", kStamp}, {"updatedAt", kStamp}};
  for (int day = 1; day <= 7; ++day) {
    Json todos = Json::array();
    for (int i = 0; i < 4; ++i) todos.push_back(Json{{"text", "Action " + std::to_string(i)}, {"status", "done"}});
    doc["day_" + std::to_string(day) + "_todo"] = todos;
    doc["day_" + std::to_string(day) + "_event"] = Json::array({Json{{"text", "Meeting"}, {"status", "none"}}});
  }
  doc["checkHabit"] = Json::array({Json{{"text", "Run"}, {"d1", "x"}, {"d3", "x"}}, Json{{"text", "Read"}}});
  doc["memo"] = "A calm week with a long note about what went well and what did not.";
  return doc;
}

Json cycleDocument(int index) {
  return Json{{"cycleIndex", index},
              {"title", "Cycle " + std::to_string(index)},
              {"startDate", toStd(cloudlayout::dateKey(kFirstDay.addDays(91 * (index - 1))))},
              {"endDate", toStd(cloudlayout::dateKey(kFirstDay.addDays(91 * index - 1)))},
              {"status", index == kCycles ? "active" : "completed"},
              {"goal", "Ship the book"},
              {"goalTodos", Json::array({"draft", "edit", "print"})},
              {"habitItems", Json::array({"run", "read"})},
              {"createdAt", kStamp},
              {"updatedAt", kStamp}};
}

Json reviewDocument(int index) {
  Json answers = Json::object();
  for (int q = 1; q <= 12; ++q) answers["q" + std::to_string(q)] = std::string(200, 'a' + char(q));
  return Json{{"cycleKey", "cycle_" + std::to_string(index)}, {"answers", answers}, {"updatedAt", kStamp}};
}

// The account, written once for the whole run.
void seedAccount() {
  auto owner = testing::ownerClient(kProject, gHost);
  await(owner->set(cloudlayout::userDocument(gUid), Json{{"uid", toStd(gUid)}}));
  firestore::WriteBatch batch;
  int inBatch = 0;
  const auto add = [&](const QString& collection, const QString& id, Json data) {
    batch.set(cloudlayout::userCollection(gUid, collection).document(id), std::move(data));
    if (++inBatch == 500) {
      await(owner->commit(std::move(batch)));
      batch = firestore::WriteBatch();
      inBatch = 0;
    }
  };
  for (int i = 1; i <= kCycles; ++i) add(cloudlayout::kCycles, QStringLiteral("cycle_%1").arg(i), cycleDocument(i));
  for (int i = 0; i < kTemplates; ++i) {
    const QDate monday = kFirstDay.addDays(7 * i);
    add(cloudlayout::kWeeklyTemplates, cloudlayout::dateKey(monday), templateDocument(monday));
  }
  for (int i = 0; i < kBlocks; ++i) {
    const QString id = QStringLiteral("b%1").arg(i);
    add(cloudlayout::kTimeBlocks, id,
        testing::fullBlockDocument(id, QStringLiteral("block %1").arg(i), 1672650000000LL + i * 3600000LL));
  }
  for (int i = 0; i < kSleepDays; ++i) {
    const QDate day = kFirstDay.addDays(i);
    add(cloudlayout::kSleep, cloudlayout::dateKey(day), testing::fullSleepDocument(day, 6 + i % 3));
  }
  for (int i = 1; i <= kReviews; ++i) add(cloudlayout::kReviews, QStringLiteral("cycle_%1").arg(i), reviewDocument(i));
  if (inBatch > 0) await(owner->commit(std::move(batch)));
}

std::shared_ptr<FirestoreClients> clients() {
  auto auth = std::make_shared<testing::FakeAuthClient>();
  auth->setTokenProject(kProject);
  auth->signIn(testing::FakeAuthClient::user(gUid));
  return testing::emulatorClients(auth, kProject, QString(), gHost);
}

// An empty store with the application's schema, closed again.
QString emptyStore(const QTemporaryDir& dir) {
  const QString path = dir.filePath(QStringLiteral("tarvo_planner.sqlite"));
  AppDatabase schema(path);
  await(schema.count(TableId::LocalTimeBlocks));
  await(schema.close());
  return path;
}

// Kibibytes of a "Vm..." line of /proc/self/status.
double statusKiB(const char* name) {
  QFile status(QStringLiteral("/proc/self/status"));
  if (!status.open(QIODevice::ReadOnly)) return 0;
  for (const QByteArray& line : status.readAll().split('\n')) {
    if (line.startsWith(name)) return line.mid(qsizetype(std::strlen(name))).trimmed().split(' ').value(0).toDouble();
  }
  return 0;
}

void resetPeakRss() {
  QFile clear(QStringLiteral("/proc/self/clear_refs"));
  if (clear.open(QIODevice::WriteOnly)) clear.write("5");
}

std::string text(const Json& d, const char* key, const std::string& fallback = {}) {
  const auto it = d.find(key);
  return it != d.end() && it->is_string() ? it->get<std::string>() : fallback;
}

struct Round {
  double copyMs = 0, readsMs = 0, rawWriteMs = 0, rssGrowthMb = 0;
};

// The baseline: the five reads, then every row written with raw statements in one transaction.
void readAndWriteRaw(FirestoreClients& all, Round& round) {
  const std::array<QString, 5> names{cloudlayout::kCycles, cloudlayout::kWeeklyTemplates, cloudlayout::kTimeBlocks,
                                     cloudlayout::kSleep, cloudlayout::kReviews};
  QTemporaryDir dir;
  const QString path = emptyStore(dir);
  auto client = all.clientFor(gUid);
  QElapsedTimer clock;
  clock.start();
  std::vector<firestore::QuerySnapshot> snapshots;
  for (const QString& name : names)
    snapshots.push_back(await(client->getCollection(cloudlayout::userCollection(gUid, name))));
  round.readsMs = double(clock.nsecsElapsed()) / 1e6;
  clock.restart();
  SQLite::Database db(path.toStdString(), SQLite::OPEN_READWRITE);
  SQLite::Transaction transaction(db);
  SQLite::Statement cycle(db,
                          "INSERT INTO local_cycles (id, cycle_index, title, start_date, end_date, status, goal, "
                          "goal_todos, habit_items, created_at, updated_at) VALUES (?,?,?,?,?,?,?,?,?,?,?)");
  for (const auto& doc : snapshots[0].documents) {
    const Json& d = doc.data();
    cycle.bind(1, toStd(doc.id()));
    cycle.bind(2, d["cycleIndex"].get<int>());
    cycle.bind(3, text(d, "title"));
    cycle.bind(4, text(d, "startDate"));
    cycle.bind(5, text(d, "endDate"));
    cycle.bind(6, text(d, "status"));
    cycle.bind(7, text(d, "goal"));
    cycle.bind(8, d["goalTodos"].dump());
    cycle.bind(9, d["habitItems"].dump());
    cycle.bind(10, text(d, "createdAt"));
    cycle.bind(11, text(d, "updatedAt"));
    cycle.exec();
    cycle.reset();
  }
  SQLite::Statement week(db,
                         "INSERT INTO local_weekly_templates (id, week_key, data, created_at, updated_at) "
                         "VALUES (?,?,?,?,?)");
  for (const auto& doc : snapshots[1].documents) {
    const Json& d = doc.data();
    week.bind(1, toStd(doc.id()));
    week.bind(2, toStd(doc.id()));
    week.bind(3, d.dump());
    week.bind(4, text(d, "createdAt"));
    week.bind(5, text(d, "updatedAt"));
    week.exec();
    week.reset();
  }
  SQLite::Statement block(db,
                          "INSERT INTO local_time_blocks (id, title, category, priority, start_at, end_at, "
                          "start_at_ms, end_at_ms, status, created_at, updated_at) VALUES (?,?,?,?,?,?,?,?,?,?,?)");
  for (const auto& doc : snapshots[2].documents) {
    const Json& d = doc.data();
    block.bind(1, toStd(doc.id()));
    block.bind(2, text(d, "title"));
    block.bind(3, text(d, "category"));
    block.bind(4, d["priority"].get<int>());
    block.bind(5, text(d, "startAt"));
    block.bind(6, text(d, "endAt"));
    block.bind(7, d["startAtMs"].get<int64_t>());
    block.bind(8, d["endAtMs"].get<int64_t>());
    block.bind(9, text(d, "status"));
    block.bind(10, text(d, "createdAt"));
    block.bind(11, text(d, "updatedAt"));
    block.exec();
    block.reset();
  }
  SQLite::Statement sleep(db, "INSERT INTO local_sleep (id, date, hours, updated_at) VALUES (?,?,?,?)");
  for (const auto& doc : snapshots[3].documents) {
    const Json& d = doc.data();
    sleep.bind(1, toStd(doc.id()));
    sleep.bind(2, text(d, "date"));
    sleep.bind(3, d["hours"].get<double>());
    sleep.bind(4, text(d, "updatedAt"));
    sleep.exec();
    sleep.reset();
  }
  SQLite::Statement review(db, "INSERT INTO local_reviews (id, cycle_key, data, updated_at) VALUES (?,?,?,?)");
  for (const auto& doc : snapshots[4].documents) {
    const Json& d = doc.data();
    review.bind(1, toStd(doc.id()));
    review.bind(2, text(d, "cycleKey"));
    review.bind(3, d.dump());
    review.bind(4, text(d, "updatedAt"));
    review.exec();
    review.reset();
  }
  transaction.commit();
  round.rawWriteMs = double(clock.nsecsElapsed()) / 1e6;
}

// The copy into an empty store; false when it did not copy every document.
bool copy(const std::shared_ptr<FirestoreClients>& all, Round& round) {
  QTemporaryDir dir;
  auto db = std::make_shared<AppDatabase>(emptyStore(dir));
  await(db->count(TableId::LocalTimeBlocks));
  MigrationService service(db, std::make_shared<InMemoryPreferencesStore>(), all);
  // Memory freed by the rounds before goes back to the system first, so that the growth is this copy's.
  malloc_trim(0);
  resetPeakRss();
  const double before = statusKiB("VmRSS:");
  QElapsedTimer clock;
  clock.start();
  const FirestoreToLocalSyncResult result = await(service.migrateIfNeededWithResult(gUid));
  round.copyMs = double(clock.nsecsElapsed()) / 1e6;
  round.rssGrowthMb = (statusKiB("VmHWM:") - before) / 1024;
  await(db->close());
  return result.totalLocalWrittenCount() == kBlocks + kTemplates + kSleepDays + kCycles + kReviews;
}

double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values.empty() ? 0 : values[values.size() / 2];
}

void BM_MigrationAgainstReadsAndRawWrites(benchmark::State& state) {
  const int asked = qEnvironmentVariableIntValue("TARVO_MIGRATION_ROUNDS");
  const int rounds = asked > 0 ? asked : 5;
  auto all = clients();
  std::vector<Round> done;
  for (auto _ : state) {
    // One of each first, for the emulator's and the page cache's sake.
    Round warm;
    readAndWriteRaw(*all, warm);
    if (!copy(all, warm)) return state.SkipWithError("the copy missed documents");
    for (int i = 0; i < rounds; ++i) {
      Round r;
      readAndWriteRaw(*all, r);
      if (!copy(all, r)) return state.SkipWithError("the copy missed documents");
      done.push_back(r);
    }
    std::vector<double> copies;
    for (const Round& r : done) copies.push_back(r.copyMs);
    state.SetIterationTime(median(copies) / 1000);
  }
  const auto of = [&](double Round::*field) {
    std::vector<double> values;
    for (const Round& r : done) values.push_back(r.*field);
    return median(values);
  };
  std::vector<double> baselines;
  for (const Round& r : done) baselines.push_back(r.readsMs + r.rawWriteMs);
  state.counters["copy_ms"] = of(&Round::copyMs);
  state.counters["reads_ms"] = of(&Round::readsMs);
  state.counters["raw_write_ms"] = of(&Round::rawWriteMs);
  state.counters["baseline_ms"] = median(baselines);
  state.counters["copy_ratio"] = of(&Round::copyMs) / median(baselines);
  state.counters["copy_rss_growth_mb"] = of(&Round::rssGrowthMb);
}
BENCHMARK(BM_MigrationAgainstReadsAndRawWrites)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  // The copy's own result line (each collection's time) goes to the standard error; nothing else is logged.
  tarvo::setLogSink([](const QString& line) {
    if (line.startsWith(QStringLiteral("[MigrationResult] "))) std::fprintf(stderr, "%s\n", qUtf8Printable(line));
  });
  const tarvo::testing::FirestoreEmulatorForRun emulator;
  if (emulator.host().isEmpty()) return 1;
  gHost = emulator.host();
  gUid = QStringLiteral("bench") + tarvo::firestore::generateDocumentId();
  seedAccount();
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
