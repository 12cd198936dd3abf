// The calendar queue worker flushing 1,000 queued new blocks (five flushes of 200, no pause between rows)
// against the Google stand-in on a loopback port, next to two baselines of the same run: the same HTTP
// calls made bare (for each block the search by its private property, then the insert with the same
// body), and those calls plus the same row reads and writes in raw SQLite (a batch of 200 queue rows, the
// block's row, the link write and the queue row's removal). At the end it prints both ratios, and the time
// of one paced 200-row batch (250 ms after each row, as the application flushes).

#include "core/external_sync/calendar_test_env.h"
#include "core/external_sync/external_sync_payload_mapper.h"
#include "core/external_sync/google_calendar_sync_worker.h"
#include "platform/firebase/http_json.h"

#include <benchmark/benchmark.h>

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QNetworkAccessManager>
#include <QUrlQuery>

#include <cstdio>
#include <map>
#include <memory>

using namespace tarvo;
using tarvo::testing::await;

namespace {

constexpr int kBlocks = 1000;
constexpr int kBatch = 200;

std::map<std::string, double> seconds;  // the mean time of each benchmark

// A planner file with `count` new blocks, all queued, and an adapter signed in to the stand-in as a fresh
// account.
struct Queued {
  testing::CalendarTestEnv env;
  std::vector<PlannerTimeBlock> blocks;

  explicit Queued(int count, const QString& email) {
    env.signIn->account = GoogleAccount{email};
    env.signIn->accessToken = env.google.grantTokens(email, {kGoogleCalendarEventsScope}).accessToken;
    const QDateTime first(QDate(2026, 4, 6), QTime(8, 0));
    for (int i = 0; i < count; ++i) {
      blocks.push_back(env.putBlock(QStringLiteral("b%1").arg(i, 4, 10, QLatin1Char('0')),
                                    QStringLiteral("Block %1").arg(i), first.addSecs(qint64(i) * 3600)));
      await(env.queue.enqueue(blocks.back().id, env.clock.now().addSecs(i), ExternalSyncQueueStore::kUpsert));
    }
  }
  std::unique_ptr<GoogleCalendarSyncWorker> worker(std::chrono::milliseconds pause) {
    GoogleCalendarSyncWorker::Parts parts;
    parts.queue = std::shared_ptr<ExternalSyncQueueStore>(&env.queue, [](ExternalSyncQueueStore*) {});
    parts.database = std::shared_ptr<AppDatabase>(env.db.get(), [](AppDatabase*) {});
    parts.repository = env.local;
    parts.adapter = env.adapter;
    parts.reconnect = std::make_shared<GoogleCalendarReconnectStore>(std::make_shared<InMemoryPreferencesStore>());
    parts.currentUid = [] { return std::optional<QString>(QStringLiteral("u1")); };
    parts.pause = pause;
    return std::make_unique<GoogleCalendarSyncWorker>(std::move(parts));
  }
};

int accountNumber = 0;
QString nextAccount() { return QStringLiteral("bench-%1@example.com").arg(++accountNumber); }

void BM_WorkerFlush1000(benchmark::State& state) {
  for (auto _ : state) {
    state.PauseTiming();
    auto queued = std::make_unique<Queued>(kBlocks, nextAccount());
    auto worker = queued->worker(std::chrono::milliseconds(0));
    state.ResumeTiming();
    for (int flush = 0; flush < kBlocks / kBatch; ++flush) await(worker->flushQueue());
    state.PauseTiming();
    if (queued->env.google.liveEvents(queued->env.signIn->account->email).size() != std::size_t(kBlocks))
      state.SkipWithError("not every block reached the calendar");
    queued.reset();
    state.ResumeTiming();
  }
}
BENCHMARK(BM_WorkerFlush1000)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

// The worker's requests for one new block, made bare: the search by the block's id, then the insert.
struct BareCalls {
  QNetworkAccessManager network;
  QUrl events;
  QByteArray authorization;

  BareCalls(const Queued& q)
      : events(q.env.apiBase().resolved(QUrl(QStringLiteral("calendar/v3/calendars/primary/events")))),
        authorization("Bearer " + q.env.signIn->accessToken.toLatin1()) {}

  QString writeNew(const QString& blockId, const QByteArray& body) {
    QUrl search = events;
    QUrlQuery query;
    query.addQueryItem(QStringLiteral("maxResults"), QStringLiteral("1"));
    query.addQueryItem(QStringLiteral("privateExtendedProperty"),
                       ExternalSyncPayloadMapper::kBlockIdProperty + QLatin1Char('=') + blockId);
    query.addQueryItem(QStringLiteral("showDeleted"), QStringLiteral("false"));
    search.setQuery(query);
    QNetworkRequest get(search);
    get.setRawHeader("Authorization", authorization);
    await(httpSend(network, "GET", get, {}, std::chrono::seconds(30)));
    QNetworkRequest post(events);
    post.setRawHeader("Authorization", authorization);
    post.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json"));
    const HttpReply reply = await(httpSend(network, "POST", post, body, std::chrono::seconds(30)));
    return reply.json ? toQ(reply.json->value("id", std::string())) : QString();
  }
};

// The bodies and hashes the worker would send, made before the timing.
std::vector<std::pair<QByteArray, QString>> preparedBodies(const Queued& q) {
  ExternalSyncPayloadMapper mapper;
  std::vector<std::pair<QByteArray, QString>> out;
  for (const PlannerTimeBlock& b : q.blocks) {
    const ExternalCalendarEventDraft draft = mapper.mapTimeBlockToDraft(b);
    out.emplace_back(mapper.toGoogleEventJson(draft).toUtf8(), mapper.computePayloadHash(draft));
  }
  return out;
}

void BM_BareHttp1000(benchmark::State& state) {
  for (auto _ : state) {
    state.PauseTiming();
    auto queued = std::make_unique<Queued>(kBlocks, nextAccount());
    const auto bodies = preparedBodies(*queued);
    BareCalls calls(*queued);
    state.ResumeTiming();
    for (int i = 0; i < kBlocks; ++i) calls.writeNew(queued->blocks[std::size_t(i)].id, bodies[std::size_t(i)].first);
    state.PauseTiming();
    queued.reset();
    state.ResumeTiming();
  }
}
BENCHMARK(BM_BareHttp1000)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

void BM_BareHttpAndRawSqlite1000(benchmark::State& state) {
  for (auto _ : state) {
    state.PauseTiming();
    auto queued = std::make_unique<Queued>(kBlocks, nextAccount());
    const auto bodies = preparedBodies(*queued);
    BareCalls calls(*queued);
    SQLite::Database raw(queued->env.db->filePath().toStdString(), SQLite::OPEN_READWRITE);
    raw.exec("PRAGMA journal_mode=WAL");
    raw.exec("PRAGMA synchronous=FULL");
    SQLite::Statement batch(
        raw,
        "SELECT block_id, operation, enqueued_at FROM local_external_sync_queue ORDER BY enqueued_at "
        "LIMIT 200");
    SQLite::Statement block(raw,
                            "SELECT id, title, category, priority, start_at, end_at, status, notes, external_event_id, "
                            "sync_hash FROM local_time_blocks WHERE id = ?");
    SQLite::Statement link(raw, "UPDATE local_time_blocks SET external_event_id = ?, sync_hash = ? WHERE id = ?");
    SQLite::Statement remove(raw, "DELETE FROM local_external_sync_queue WHERE block_id = ? AND enqueued_at = ?");
    std::map<std::string, std::size_t> index;
    for (std::size_t i = 0; i < queued->blocks.size(); ++i) index[queued->blocks[i].id.toStdString()] = i;
    state.ResumeTiming();
    for (int flush = 0; flush < kBlocks / kBatch; ++flush) {
      std::vector<std::pair<std::string, std::string>> rows;  // block id and stamp
      while (batch.executeStep()) rows.emplace_back(batch.getColumn(0).getString(), batch.getColumn(2).getString());
      batch.reset();
      for (const auto& [id, stamp] : rows) {
        block.bind(1, id);
        while (block.executeStep()) {
        }
        block.reset();
        const auto& [body, hash] = bodies[index.at(id)];
        const QString eventId = calls.writeNew(QString::fromStdString(id), body);
        link.bind(1, eventId.toStdString());
        link.bind(2, hash.toStdString());
        link.bind(3, id);
        link.exec();
        link.reset();
        remove.bind(1, id);
        remove.bind(2, stamp);
        remove.exec();
        remove.reset();
      }
    }
    state.PauseTiming();
    queued.reset();
    state.ResumeTiming();
  }
}
BENCHMARK(BM_BareHttpAndRawSqlite1000)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

// One batch as the application flushes it: 250 ms after each row.
void BM_PacedBatch200(benchmark::State& state) {
  for (auto _ : state) {
    state.PauseTiming();
    auto queued = std::make_unique<Queued>(kBatch, nextAccount());
    auto worker = queued->worker(GoogleCalendarSyncWorker::kPause);
    state.ResumeTiming();
    await(worker->flushQueue());
    state.PauseTiming();
    queued.reset();
    state.ResumeTiming();
  }
}
BENCHMARK(BM_PacedBatch200)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

// Keeps each benchmark's mean real time for the ratios.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& r : runs) {
      if (r.run_type == Run::RT_Iteration && !r.error_occurred)
        seconds[r.run_name.function_name] = r.GetAdjustedRealTime() / 1000.0;
    }
  }
};

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  const auto has = [](const char* name) { return seconds.count(name) > 0; };
  if (has("BM_WorkerFlush1000") && has("BM_BareHttp1000") && has("BM_BareHttpAndRawSqlite1000")) {
    std::printf("\nworker flush / bare HTTP:               %.2f\n",
                seconds["BM_WorkerFlush1000"] / seconds["BM_BareHttp1000"]);
    std::printf("worker flush / bare HTTP + raw SQLite:  %.2f\n",
                seconds["BM_WorkerFlush1000"] / seconds["BM_BareHttpAndRawSqlite1000"]);
  }
  if (has("BM_PacedBatch200"))
    std::printf("paced 200-row batch:                    %.1f s\n", seconds["BM_PacedBatch200"]);
  benchmark::Shutdown();
  return 0;
}
