// What sync costs a user, against the Firestore emulator, each figure next to a baseline measured in the
// same run:
//
//   BM_BareFetch10k           one read of a collection of 10,000 block documents (baseline)
//   BM_FullDownload10k        the sync service's download of those documents into an empty store
//   BM_FullDownload10kWith1PercentBad
//                             the same download from a user whose 10,000 documents hold 100 that cannot
//                             be applied (fields of another type, out-of-range numbers, values the client
//                             does not read); each iteration also downloads the clean 10,000 (untimed), and
//                             the counter vs_clean is the ratio of the two; skipped counts the bad ones
//   BM_RawInsert10k           raw SQLite: the same 10,000 rows inserted in one transaction (baseline)
//   BM_LocalApply10k          the download's local part: the apply rule over the 10,000 documents, in
//                             batches of 500 on the database worker, into an empty store
//   BM_BareWriteAndListen     a write by one client until another client's listener has it (baseline)
//   BM_WriteToOtherDevice     a block edited on one device until the row has changed in the other device's
//                             store (debounce of 500 ms included); median of the repetitions
//
// Uses the emulator named by FIRESTORE_EMULATOR_HOST (or the one the test fixture left running); without
// one it starts its own with tools/emulators/firestore-emulator and stops it at the end.

#include "data/local/connection/app_database.h"
#include "data/services/cloud_document_layout.h"
#include "data/services/sync_apply.h"
#include "data/services/sync_service.h"
#include "platform/log.h"
#include "support/async.h"
#include "support/emulator_clients.h"
#include "support/emulator_hosts.h"
#include "support/fake_auth_client.h"
#include "support/sync_harness.h"

#include <SQLiteCpp/SQLiteCpp.h>
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>

namespace {

using namespace tarvo;
using tarvo::testing::await;

const QString kProject = QStringLiteral("demo-tarvo-sync-bench");
constexpr int kBlocks = 10000;
constexpr int kBad = kBlocks / 100;
QString gHost;
QString gUid;
QString gBadUid;  // 9,900 documents like gUid's and 100 that cannot be applied

Json blockDocument(int i) {
  return testing::fullBlockDocument(QStringLiteral("b%1").arg(i), QStringLiteral("block %1").arg(i),
                                    1774828800000LL + i * 900000LL);
}

// The 10,000 documents, written once for the whole run.
void seedBlocks() {
  auto owner = testing::ownerClient(kProject, gHost);
  for (int b = 0; b < kBlocks / 500; ++b) {
    firestore::WriteBatch batch;
    for (int i = b * 500; i < (b + 1) * 500; ++i) {
      batch.set(cloudlayout::timeBlockDocument(gUid, QStringLiteral("b%1").arg(i)), blockDocument(i));
    }
    await(owner->commit(std::move(batch)));
  }
}

// The 10,000 documents of gBadUid: every hundredth cannot be applied, in one of four ways, a quarter of
// them with a value the client does not read (written past the rules through the emulator's REST interface).
void seedBadBlocks() {
  auto owner = testing::ownerClient(kProject, gHost);
  std::vector<int> unreadable;
  for (int b = 0; b < kBlocks / 500; ++b) {
    firestore::WriteBatch batch;
    for (int i = b * 500; i < (b + 1) * 500; ++i) {
      Json d = blockDocument(i);
      if (i % 100 == 50) {
        switch ((i / 100) % 4) {
          case 0: d["title"] = 5; break;
          case 1: d["priority"] = "high"; break;
          case 2: d["startAtMs"] = 1e300; break;
          case 3: unreadable.push_back(i); break;
        }
      }
      batch.set(cloudlayout::timeBlockDocument(gBadUid, QStringLiteral("b%1").arg(i)), d);
    }
    await(owner->commit(std::move(batch)));
  }
  for (int i : unreadable) {
    testing::ownerPatchDocument(kProject, cloudlayout::timeBlockDocument(gBadUid, QStringLiteral("b%1").arg(i)).path(),
                                Json{{"title", Json{{"stringValue", "x"}}},
                                     {"where", Json{{"geoPointValue", Json{{"latitude", 1}, {"longitude", 2}}}}}},
                                gHost);
  }
}

std::vector<syncapply::IncomingDocument> incoming() {
  std::vector<syncapply::IncomingDocument> docs;
  docs.reserve(kBlocks);
  for (int i = 0; i < kBlocks; ++i) {
    docs.push_back(syncapply::IncomingDocument{QStringLiteral("timeBlocks"), QStringLiteral("b%1").arg(i),
                                               blockDocument(i), QString(), false});
  }
  return docs;
}

std::shared_ptr<testing::FakeAuthClient> signedIn() {
  auto auth = std::make_shared<testing::FakeAuthClient>();
  auth->setTokenProject(kProject);
  auth->signIn(testing::FakeAuthClient::user(gUid));
  return auth;
}

void BM_BareFetch10k(benchmark::State& state) {
  auto auth = signedIn();
  auto clients = testing::emulatorClients(auth, kProject, QString(), gHost);
  auto client = clients->clientFor(gUid);
  for (auto _ : state) {
    const auto all = await(client->getCollection(cloudlayout::userCollection(gUid, cloudlayout::kTimeBlocks)));
    if (all.documents.size() != kBlocks) state.SkipWithError("wrong number of documents");
  }
}
BENCHMARK(BM_BareFetch10k)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

void BM_FullDownload10k(benchmark::State& state) {
  auto auth = signedIn();
  auto clients = testing::emulatorClients(auth, kProject, QString(), gHost);
  for (auto _ : state) {
    state.PauseTiming();
    QTemporaryDir dir;
    auto db = std::make_shared<AppDatabase>(dir.filePath("tarvo_planner.sqlite"));
    await(db->count(TableId::LocalTimeBlocks));  // the file opened and made
    auto service = std::make_shared<SyncService>(db, clients);
    state.ResumeTiming();
    const auto result = await(service->downloadFirestoreToLocal(gUid, {}));
    state.PauseTiming();
    if (result.totalLocalWrittenCount() != kBlocks) state.SkipWithError("wrong number written");
    await(db->close());
    state.ResumeTiming();
  }
}
BENCHMARK(BM_FullDownload10k)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

void BM_FullDownload10kWith1PercentBad(benchmark::State& state) {
  auto cleanAuth = signedIn();
  auto cleanClients = testing::emulatorClients(cleanAuth, kProject, QString(), gHost);
  auto badAuth = std::make_shared<testing::FakeAuthClient>();
  badAuth->setTokenProject(kProject);
  badAuth->signIn(testing::FakeAuthClient::user(gBadUid));
  auto badClients = testing::emulatorClients(badAuth, kProject, QString(), gHost);
  // One download into a fresh store of its own; its wall time.
  const auto download = [](const std::shared_ptr<FirestoreClients>& clients, const QString& uid,
                           FirestoreToLocalSyncResult* result) {
    QTemporaryDir dir;
    auto db = std::make_shared<AppDatabase>(dir.filePath("tarvo_planner.sqlite"));
    await(db->count(TableId::LocalTimeBlocks));
    auto service = std::make_shared<SyncService>(db, clients);
    QElapsedTimer elapsed;
    elapsed.start();
    *result = await(service->downloadFirestoreToLocal(uid, {}));
    const qint64 ms = elapsed.elapsed();
    await(db->close());
    return ms;
  };
  qint64 cleanMs = 0;
  qint64 badMs = 0;
  qint64 skipped = 0;
  for (auto _ : state) {
    state.PauseTiming();
    FirestoreToLocalSyncResult clean;
    cleanMs += download(cleanClients, gUid, &clean);
    if (clean.totalLocalWrittenCount() != kBlocks) state.SkipWithError("wrong number written (clean)");
    state.ResumeTiming();
    FirestoreToLocalSyncResult bad;
    badMs += download(badClients, gBadUid, &bad);
    skipped = bad.totalSkippedCount();
    if (skipped != kBad || bad.totalLocalWrittenCount() != kBlocks - kBad) {
      state.SkipWithError("the bad documents were not all skipped and counted");
    }
  }
  state.counters["skipped"] = double(skipped);
  state.counters["vs_clean"] = cleanMs > 0 ? double(badMs) / double(cleanMs) : 0.0;
}
BENCHMARK(BM_FullDownload10kWith1PercentBad)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

void BM_RawInsert10k(benchmark::State& state) {
  for (auto _ : state) {
    state.PauseTiming();
    QTemporaryDir dir;
    const QString path = dir.filePath("tarvo_planner.sqlite");
    {
      AppDatabase schema(path);
      await(schema.count(TableId::LocalTimeBlocks));
      await(schema.close());
    }
    SQLite::Database db(path.toStdString(), SQLite::OPEN_READWRITE);
    state.ResumeTiming();
    SQLite::Transaction transaction(db);
    SQLite::Statement insert(db,
                             "INSERT INTO local_time_blocks (id, title, category, priority, start_at, end_at, "
                             "start_at_ms, end_at_ms, status, created_at, updated_at) VALUES (?,?,?,?,?,?,?,?,?,?,?)");
    for (int i = 0; i < kBlocks; ++i) {
      const Json d = blockDocument(i);
      insert.bind(1, "b" + std::to_string(i));
      insert.bind(2, d["title"].get<std::string>());
      insert.bind(3, d["category"].get<std::string>());
      insert.bind(4, d["priority"].get<int>());
      insert.bind(5, d["startAt"].get<std::string>());
      insert.bind(6, d["endAt"].get<std::string>());
      insert.bind(7, d["startAtMs"].get<int64_t>());
      insert.bind(8, d["endAtMs"].get<int64_t>());
      insert.bind(9, d["status"].get<std::string>());
      insert.bind(10, d["createdAt"].get<std::string>());
      insert.bind(11, d["updatedAt"].get<std::string>());
      insert.exec();
      insert.reset();
    }
    transaction.commit();
  }
}
BENCHMARK(BM_RawInsert10k)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

void BM_LocalApply10k(benchmark::State& state) {
  const std::vector<syncapply::IncomingDocument> docs = incoming();
  for (auto _ : state) {
    state.PauseTiming();
    QTemporaryDir dir;
    AppDatabase db(dir.filePath("tarvo_planner.sqlite"));
    await(db.count(TableId::LocalTimeBlocks));
    const QString now = QStringLiteral("2026-03-30T12:00:00.000Z");
    state.ResumeTiming();
    for (std::size_t first = 0; first < docs.size(); first += 500) {
      std::vector<syncapply::IncomingDocument> batch(docs.begin() + static_cast<std::ptrdiff_t>(first),
                                                     docs.begin() + static_cast<std::ptrdiff_t>(first + 500));
      const QString uid = gUid;
      (void)await(db.runInTransaction(
          [uid, batch = std::move(batch), now](SqlSession& s) { return syncapply::applyAll(s, uid, batch, now); }));
    }
    state.PauseTiming();
    if (await(db.count(TableId::LocalTimeBlocks)) != kBlocks) state.SkipWithError("wrong number written");
    await(db.close());
    state.ResumeTiming();
  }
}
BENCHMARK(BM_LocalApply10k)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

void BM_BareWriteAndListen(benchmark::State& state) {
  auto writer = testing::ownerClient(kProject, gHost);
  auto reader = testing::ownerClient(kProject, gHost);
  const auto doc = cloudlayout::timeBlockDocument(gUid, QStringLiteral("roundtrip"));
  int seen = 0;
  Json last;
  firestore::ListenerRegistration listener = reader->listen(
      doc,
      [&](const firestore::QuerySnapshot& s) {
        if (!s.documents.empty() && s.documents.front().exists()) last = s.documents.front().data();
        ++seen;
      },
      [](const firestore::FirestoreError&) {});
  testing::spinUntil([&] { return seen > 0; }, 20000);
  int n = 0;
  for (auto _ : state) {
    const int value = ++n;
    await(writer->set(doc, Json{{"n", value}}));
    testing::spinUntil([&] { return last.contains("n") && last["n"] == value; }, 20000);
  }
}
BENCHMARK(BM_BareWriteAndListen)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(1)
    ->Repetitions(20)
    ->ReportAggregatesOnly(true);

void BM_WriteToOtherDevice(benchmark::State& state) {
  // A user of its own, so that the devices start on an almost empty cloud.
  const QString uid = gUid + QStringLiteral("-edits");
  auto auth = std::make_shared<testing::FakeAuthClient>();
  auth->setTokenProject(kProject);
  auth->signIn(testing::FakeAuthClient::user(uid));
  testing::SyncDevice a(kProject, auth, nullptr, {}, gHost);
  testing::SyncDevice b(kProject, auth, nullptr, {}, gHost);
  a.downloadAndStart(uid);
  b.downloadAndStart(uid);
  auto repo = a.synced(uid);
  const QDate monday(2026, 3, 30);
  const QDateTime start(monday, QTime(9, 0));
  const QDateTime end(monday, QTime(10, 0));
  if (await(a.local->getTimeBlocksForDay(monday)).isEmpty()) {
    await(repo->createTimeBlock(QStringLiteral("w"), "growth", start, end, 2));
  }
  const QString id = await(a.local->getTimeBlocksForDay(monday)).first().id;
  // B's own watch of the day tells when the row has changed in its store.
  QString shown;
  Watch<QList<PlannerTimeBlock>> watch = b.local->watchTimeBlocksForRange(start.addSecs(-3600), end);
  watch.listen([&](const QList<PlannerTimeBlock>& blocks) {
    for (const auto& block : blocks) {
      if (block.id == id) shown = block.title;
    }
  });
  testing::spinUntil([&] { return !shown.isEmpty(); }, 20000);
  for (auto _ : state) {
    const QString title = QStringLiteral("w") + firestore::generateDocumentId();
    await(repo->updateTimeBlock(id, title, "growth", start, end, 2));
    testing::spinUntil([&] { return shown == title; }, 20000);
  }
}
BENCHMARK(BM_WriteToOtherDevice)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(1)
    ->Repetitions(20)
    ->ReportAggregatesOnly(true);

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  tarvo::setLogSink([](const QString&) {});
  const tarvo::testing::FirestoreEmulatorForRun emulator;
  if (emulator.host().isEmpty()) return 1;
  gHost = emulator.host();
  gUid = QStringLiteral("bench") + tarvo::firestore::generateDocumentId();
  gBadUid = gUid + QStringLiteral("-bad");
  seedBlocks();
  seedBadBlocks();
  // One read of the whole collection first: the emulator's first answers are slow while it warms up, which
  // would otherwise fall on whichever benchmark runs first (the bare fetch).
  {
    auto owner = tarvo::testing::ownerClient(kProject, gHost);
    (void)tarvo::testing::await(
        owner->getCollection(tarvo::cloudlayout::userCollection(gUid, tarvo::cloudlayout::kTimeBlocks)));
  }
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
