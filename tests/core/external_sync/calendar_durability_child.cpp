// A planner process for the calendar durability test: the calendar export's stack (local store, outbound
// queue, export layer, queue worker, adapter) over its own files, writing to the Google stand-in process.
//
//   calendar_durability_child <folder> <google host> <access token> <seed> <round> work|rest [pause]
//
// "work" makes a seeded run of block creates, edits and deletes with a queue flush after every few, and
// prints "ack <create|update|delete> <id> <title>" once a call has returned. At points of interest it
// prints "@<point>" and, unless "pause" is "nopause", waits for a line on standard input (the test kills
// it there, or lets it go on): "@op" before each call, "@flush" before each flush, "@link" between the
// calendar's answer and the worker's link write, "@linked" after that write. "rest" flushes until the
// queue is empty (at most ten flushes) and prints "rest <rows left>". Either ends with status 0.

#include "core/composition/google_calendar_syncing_planner_repository.h"
#include "core/external_sync/external_sync_queue_store.h"
#include "core/external_sync/google_calendar_adapter.h"
#include "core/external_sync/google_calendar_sync_worker.h"
#include "data/local/connection/app_database.h"
#include "data/repositories/forwarding_planner_repository.h"
#include "data/repositories/local_planner_repository.h"
#include "platform/preferences.h"
#include "support/async.h"

#include <QCoreApplication>
#include <QDir>

#include <cstdio>
#include <iostream>
#include <random>
#include <string>

namespace tarvo {
namespace {

bool pauseAtPoints = true;

void point(const char* name) {
  std::printf("@%s\n", name);
  std::fflush(stdout);
  if (!pauseAtPoints) return;
  std::string line;
  if (!std::getline(std::cin, line)) std::exit(0);
}

// A client signed in with a token the test had the stand-in grant.
class TokenSignIn final : public GoogleSignInClient {
 public:
  explicit TokenSignIn(QByteArray token) : token_(std::move(token)) {}
  std::optional<GoogleAccount> currentUser() const override { return GoogleAccount{QStringLiteral("durable")}; }
  QCoro::Task<std::optional<GoogleAccount>> signInSilently() override { co_return currentUser(); }
  QCoro::Task<std::optional<GoogleAccount>> signIn() override { co_return currentUser(); }
  QCoro::Task<bool> requestScopes(QStringList) override { co_return true; }
  QCoro::Task<std::optional<HttpHeaders>> authHeaders() override {
    co_return HttpHeaders{{QByteArrayLiteral("Authorization"), "Bearer " + token_}};
  }
  QCoro::Task<> signOut() override { co_return; }

 private:
  QByteArray token_;
};

// The worker's link writes, with a point on either side.
class PointedLinks final : public ForwardingPlannerRepository {
 public:
  using ForwardingPlannerRepository::ForwardingPlannerRepository;
  QCoro::Task<> updateTimeBlockExternalSync(QString blockId, std::optional<QString> eventId,
                                            std::optional<QString> hash) override {
    point("link");
    QCoro::Task<> write = inner()->updateTimeBlockExternalSync(std::move(blockId), std::move(eventId), std::move(hash));
    co_await write;
    point("linked");
  }
};

void ack(const char* op, const QString& id, const QString& title) {
  std::printf("ack %s %s %s\n", op, qPrintable(id), qPrintable(title));
  std::fflush(stdout);
}

int run(const QStringList& args) {
  const QString folder = args.at(1);
  pauseAtPoints = args.value(7) != QStringLiteral("nopause");
  auto db = std::make_shared<AppDatabase>(QDir(folder).filePath(QStringLiteral("tarvo_planner.sqlite")));
  auto local = std::make_shared<LocalPlannerRepository>(*db);
  auto queue = std::make_shared<ExternalSyncQueueStore>(*db);
  auto adapter = std::make_shared<GoogleCalendarAdapter>(std::make_shared<TokenSignIn>(args.at(3).toLatin1()),
                                                         QUrl(QStringLiteral("http://%1/").arg(args.at(2))));
  AppDatabase* database = db.get();
  adapter->setBlockReader([database](QString id) { return readStoredTimeBlock(*database, std::move(id)); });
  auto reconnect = std::make_shared<GoogleCalendarReconnectStore>(std::make_shared<InMemoryPreferencesStore>());
  const auto uid = [] { return std::optional<QString>(QStringLiteral("u1")); };

  GoogleCalendarSyncingPlannerRepository::Context context;
  context.currentUid = uid;
  context.isDemoAccount = [] { return false; };
  context.isCalendarConnected = [] { return true; };
  context.database = db;
  context.queue = queue;
  context.adapter = adapter;
  context.reconnect = reconnect;
  context.nearTermDelay = std::chrono::milliseconds(5);
  GoogleCalendarSyncingPlannerRepository stack(local, context);

  GoogleCalendarSyncWorker::Parts parts;
  parts.queue = queue;
  parts.database = db;
  parts.repository = std::make_shared<PointedLinks>(local);
  parts.adapter = adapter;
  parts.reconnect = reconnect;
  parts.currentUid = uid;
  parts.pause = std::chrono::milliseconds(0);
  GoogleCalendarSyncWorker worker(std::move(parts));

  if (args.at(6) == QStringLiteral("rest")) {
    for (int i = 0; i < 10 && !testing::await(queue->peekBatch()).isEmpty(); ++i) testing::await(worker.flushQueue());
    std::printf("rest %d\n", int(testing::await(queue->peekBatch()).size()));
    std::fflush(stdout);
    testing::await(db->close());
    return 0;
  }

  std::mt19937 rng(args.at(4).toUInt() * 1000 + args.at(5).toUInt());
  const QDateTime now = QDateTime::currentDateTime();
  for (int step = 0; step < 14; ++step) {
    if (step % 4 == 3) {
      point("flush");
      testing::await(worker.flushQueue());
      continue;
    }
    QList<PlannerTimeBlock> live;
    for (const PlannerTimeBlock& b : testing::await(local->getTimeBlocksForRange(now.addDays(-1), now.addDays(30)))) {
      if (b.status != QStringLiteral("deleted")) live << b;
    }
    const int choice = int(rng() % 6);
    point("op");
    if (live.isEmpty() || choice < 3) {
      const QDateTime start = now.addSecs(qint64(rng() % 400) * 3600);
      const QString title = QStringLiteral("b%1-%2-%3").arg(args.at(4), args.at(5)).arg(step);
      testing::await(stack.createTimeBlock(title, QStringLiteral("growth"), start, start.addSecs(1800), 2));
      // The export layer chose the id: the newest block of that title.
      for (const PlannerTimeBlock& b :
           testing::await(local->getTimeBlocksForRange(start.addSecs(-1), start.addSecs(1800)))) {
        if (b.title == title) ack("create", b.id, title);
      }
    } else if (choice < 5) {
      const PlannerTimeBlock b = live.at(int(rng() % live.size()));
      const QString title = b.title + QStringLiteral("+");
      testing::await(stack.updateTimeBlock(b.id, title, b.category, b.startAt, b.endAt, b.priority));
      ack("update", b.id, title);
    } else {
      const PlannerTimeBlock b = live.at(int(rng() % live.size()));
      testing::await(stack.deleteTimeBlock(b.id));
      ack("delete", b.id, b.title);
    }
  }
  point("flush");
  testing::await(worker.flushQueue());
  testing::await(db->close());
  return 0;
}

}  // namespace
}  // namespace tarvo

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  if (app.arguments().size() < 7) {
    std::fprintf(stderr, "usage: %s <folder> <google host> <token> <seed> <round> work|rest [nopause]\n", argv[0]);
    return 2;
  }
  return tarvo::run(app.arguments());
}
