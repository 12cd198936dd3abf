// A small program for the kill tests: one device of a user over its own files (SQLite store and write-queue
// folder), syncing with the Firestore emulator. It prints what it does on standard output, one line each,
// flushed at once:
//
//   PROGRESS <handled> <total>        during the download that starts sync
//   SYNCING                           real-time sync runs
//   ACK <counter> <collection>/<id> write|delete
//                                     a write whose call has completed (its value carries the counter)
//   IDLE                              (settle) nothing on its way: no push waiting, no write queued, no apply
//
//   sync_kill_writer --folder <dir> --project <id> --uid <uid> --host <host:port> --mode write|settle
//                    --seed <n> --counter <first counter>
//
// In "write" mode it writes without end (blocks, sleep, templates, reviews, the cycle goal), each value
// holding the next counter; in "settle" mode it only syncs until standard input closes.

#include "data/local/connection/app_database.h"
#include "data/repositories/local_planner_repository.h"
#include "data/repositories/synced_planner_repository.h"
#include "data/services/cloud_document_layout.h"
#include "data/services/sync_service.h"
#include "platform/firebase/firestore/firestore_error.h"
#include "platform/firebase/firestore_clients.h"
#include "platform/log.h"
#include "platform/run_detached.h"
#include "support/emulator_clients.h"
#include "support/fake_auth_client.h"
#include "support/random_edits.h"

#include <qcoro/qcorotimer.h>

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QRandomGenerator>
#include <QSocketNotifier>
#include <QTimer>

#include <unistd.h>
#include <cstdio>

using namespace tarvo;

namespace {

void say(const QString& line) {
  const QByteArray utf8 = line.toUtf8() + '\n';
  ::write(STDOUT_FILENO, utf8.constData(), static_cast<size_t>(utf8.size()));
}

struct Writer {
  std::shared_ptr<AppDatabase> db;
  std::shared_ptr<LocalPlannerRepository> local;
  std::shared_ptr<SyncService> service;
  std::shared_ptr<SyncedPlannerRepository> repo;
  QString uid;
  QRandomGenerator random;
  qint64 counter = 0;

  QCoro::Task<> writeForever() {
    for (;;) {
      QCoro::Task<testing::EditDone> edit = testing::randomEdit(repo, local, &random, counter++);
      const testing::EditDone done = co_await edit;
      say(QStringLiteral("ACK ") + QString::number(done.counter) + QLatin1Char(' ') + done.path +
          (done.deletion ? QStringLiteral(" delete") : QStringLiteral(" write")));
      // A short pause now and then, so that debounced pushes go out in between.
      if (random.bounded(4) == 0) {
        QCoro::Task<> pause = QCoro::sleepFor(std::chrono::milliseconds(random.bounded(700)));
        co_await pause;
      }
    }
  }
};

QCoro::Task<> run(Writer* writer, std::shared_ptr<FirestoreClients> clients, bool settle) {
  // A download the store did not answer (in time) is made again after a second, as the application's start
  // of sync does.
  for (;;) {
    try {
      QCoro::Task<FirestoreToLocalSyncResult> download = writer->service->downloadFirestoreToLocal(
          writer->uid, [](int handled, int total) { say(QStringLiteral("PROGRESS %1 %2").arg(handled).arg(total)); });
      (void)co_await download;
      break;
    } catch (const firestore::FirestoreError& e) {
      logLine(QStringLiteral("sync_kill_writer: the download failed, again in a second: ") +
              QString::fromUtf8(e.what()));
    }
    QCoro::Task<> wait = QCoro::sleepFor(std::chrono::seconds(1));
    co_await wait;
  }
  writer->service->startRealtimeSync(writer->uid);
  say(QStringLiteral("SYNCING"));
  if (!settle) {
    QCoro::Task<> writes = writer->writeForever();
    co_await writes;
    co_return;
  }
  auto client = clients->clientFor(writer->uid);
  for (;;) {
    QCoro::Task<> tick = QCoro::sleepFor(std::chrono::milliseconds(200));
    co_await tick;
    if (writer->service->pendingPushCount() == 0 && writer->service->pendingApplyCount() == 0 &&
        client->pendingWriteCount() == 0) {
      say(QStringLiteral("IDLE"));
    }
  }
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  QCommandLineParser parser;
  for (const char* name : {"folder", "project", "uid", "host", "mode", "seed", "counter"}) {
    parser.addOption(QCommandLineOption(QString::fromLatin1(name), QString(), QStringLiteral("value")));
  }
  parser.process(app);
  // Log lines go to standard error; standard output is for the test.
  setLogSink([](const QString& line) { std::fprintf(stderr, "%s\n", line.toUtf8().constData()); });

  const QString folder = parser.value(QStringLiteral("folder"));
  const QString project = parser.value(QStringLiteral("project"));
  auto auth = std::make_shared<testing::FakeAuthClient>();
  auth->setTokenProject(project);
  auth->signIn(testing::FakeAuthClient::user(parser.value(QStringLiteral("uid"))));
  auto clients = testing::emulatorClients(auth, project, QDir(folder).filePath(QStringLiteral("queues")),
                                          parser.value(QStringLiteral("host")));
  Writer writer;
  writer.uid = parser.value(QStringLiteral("uid"));
  writer.random.seed(parser.value(QStringLiteral("seed")).toUInt());
  writer.counter = parser.value(QStringLiteral("counter")).toLongLong();
  writer.db = std::make_shared<AppDatabase>(QDir(folder).filePath(QStringLiteral("tarvo_planner.sqlite")));
  writer.local = std::make_shared<LocalPlannerRepository>(*writer.db);
  writer.service = std::make_shared<SyncService>(writer.db, clients);
  writer.repo = std::make_shared<SyncedPlannerRepository>(writer.local, writer.service, writer.uid);

  const bool settle = parser.value(QStringLiteral("mode")) == QStringLiteral("settle");
  // Settling ends when the test closes standard input.
  QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
  QObject::connect(&input, &QSocketNotifier::activated, &app, [&] {
    char buffer[64];
    if (::read(STDIN_FILENO, buffer, sizeof buffer) <= 0) app.quit();
  });
  runDetached(run(&writer, clients, settle), QStringLiteral("sync_kill_writer"));
  const int code = app.exec();
  writer.service->stopRealtimeSync();
  QCoro::waitFor(writer.db->close());
  return code;
}
