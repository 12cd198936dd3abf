// The document store client against the Firestore emulator: 1,000 merges committed through the ordered
// write pipeline (with its durable queue file, as the application runs it; and as guarded writes, as the sync
// service pushes planner documents) and read back with one query, next to the baseline of one document read
// (a single round trip) measured in the same run.
//
// Uses the emulator named by FIRESTORE_EMULATOR_HOST (or the one the test fixture left running); without
// one it starts its own with tools/emulators/firestore-emulator and stops it at the end.

#include "platform/firebase/firestore/firestore_client.h"
#include "support/async.h"
#include "support/emulator_hosts.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QTemporaryDir>

#include <memory>

namespace {

using namespace tarvo::firestore;
using tarvo::Json;
using tarvo::testing::await;

QString gHost;

std::unique_ptr<FirestoreClient> makeClient(const QString& queuePath) {
  ClientSettings s;
  s.projectId = QStringLiteral("demo-tarvo-firestore-bench");
  s.emulatorHost = gHost;
  s.writeQueuePath = queuePath;
  return std::make_unique<FirestoreClient>(
      s, [](bool) -> QCoro::Task<std::optional<QString>> { co_return tarvo::testing::emulatorOwnerToken(); });
}

CollectionReference freshCollection() {
  return CollectionReference(QStringLiteral("users/bench%1/timeBlocks").arg(generateDocumentId()));
}

Json blockData(int i) {
  return Json{{"title", "block " + std::to_string(i)},
              {"startAtMs", 1772442000000LL + i * 900000LL},
              {"status", "planned"},
              {"priority", 1 + i % 10}};
}

void readBack(FirestoreClient& client, const CollectionReference& blocks, int expected, benchmark::State& state) {
  const QuerySnapshot all = await(client.runQuery(Query(blocks)
                                                      .where("startAtMs", FilterOp::GreaterThanOrEqual, 0)
                                                      .where("startAtMs", FilterOp::LessThan, 1LL << 50)
                                                      .orderBy("startAtMs")));
  if (static_cast<int>(all.documents.size()) != expected) state.SkipWithError("read back the wrong number");
}

// Baseline: one document read, one round trip to the emulator.
void BM_SingleDocumentRead(benchmark::State& state) {
  auto client = makeClient(QString());
  const DocumentReference doc = freshCollection().document("one");
  await(client->set(doc, blockData(0)));
  for (auto _ : state) benchmark::DoNotOptimize(await(client->getDocument(doc)).exists());
}
BENCHMARK(BM_SingleDocumentRead)->Unit(benchmark::kMillisecond)->UseRealTime();

// 1,000 single merges, each its own commit, queued together and sent in order; then one query. Arg 2: each
// a guarded batch, as the sync service pushes planner documents (read and judged before it is sent, here
// by a guard that lets every write go), so its cost beside Arg 1 is the guard's read.
void BM_ThousandMergesThenQuery(benchmark::State& state) {
  QTemporaryDir dir;
  const bool durable = state.range(0) >= 1;
  const bool guarded = state.range(0) == 2;
  auto client = makeClient(durable ? dir.filePath("queue.sqlite") : QString());
  if (guarded)
    client->setWriteGuard(
        [](const DocumentSnapshot&, const Json&, const QDateTime&, const StampClock&) { return GuardVerdict{}; });
  for (auto _ : state) {
    const CollectionReference blocks = freshCollection();
    std::vector<QCoro::Task<>> writes;
    writes.reserve(1000);
    for (int i = 0; i < 1000; ++i) {
      WriteBatch batch;
      batch.merge(blocks.document(QStringLiteral("b%1").arg(i)), blockData(i));
      batch.setGuarded(guarded);
      writes.push_back(client->commit(std::move(batch)));
    }
    await(client->waitForPendingWrites());
    for (auto& w : writes) await(std::move(w));
    readBack(*client, blocks, 1000, state);
  }
  state.SetLabel(guarded ? "durable queue file, guarded" : durable ? "durable queue file" : "queue in memory");
}
BENCHMARK(BM_ThousandMergesThenQuery)
    ->Arg(1)
    ->Arg(2)
    ->Arg(0)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(3);

// The same 1,000 merges as two batches of 500; then one query.
void BM_ThousandMergesInBatchesThenQuery(benchmark::State& state) {
  QTemporaryDir dir;
  auto client = makeClient(dir.filePath("queue.sqlite"));
  for (auto _ : state) {
    const CollectionReference blocks = freshCollection();
    for (int b = 0; b < 2; ++b) {
      WriteBatch batch;
      for (int i = b * 500; i < (b + 1) * 500; ++i)
        batch.merge(blocks.document(QStringLiteral("b%1").arg(i)), blockData(i));
      await(client->commit(std::move(batch)));
    }
    readBack(*client, blocks, 1000, state);
  }
}
BENCHMARK(BM_ThousandMergesInBatchesThenQuery)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

// The query alone over 1,000 stored documents.
void BM_QueryThousand(benchmark::State& state) {
  auto client = makeClient(QString());
  const CollectionReference blocks = freshCollection();
  for (int b = 0; b < 2; ++b) {
    WriteBatch batch;
    for (int i = b * 500; i < (b + 1) * 500; ++i)
      batch.merge(blocks.document(QStringLiteral("b%1").arg(i)), blockData(i));
    await(client->commit(std::move(batch)));
  }
  for (auto _ : state) readBack(*client, blocks, 1000, state);
}
BENCHMARK(BM_QueryThousand)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  const tarvo::testing::FirestoreEmulatorForRun emulator;
  if (emulator.host().isEmpty()) return 1;
  gHost = emulator.host();
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
