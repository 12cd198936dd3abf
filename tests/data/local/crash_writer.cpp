// Writes a large transaction into the database file given as the first argument and is killed by the
// reliability test while the transaction is open. Ten rows are committed first. Then one transaction
// inserts rows of about a kilobyte in batches; after ten batches (far more than SQLite's page cache, so
// uncommitted pages reach the file) it prints "in-transaction" and either keeps inserting ("writing")
// or waits inside the transaction ("waiting"). It never commits.

#include "data/local/connection/app_database.h"
#include "platform/run_detached.h"

#include <QCoreApplication>
#include <QTimer>

#include <qcoro/qcorotimer.h>

#include <cstdio>

using namespace tarvo;

namespace {

LocalTimeBlocksCompanion row(const QString& id) {
  auto c = LocalTimeBlocksCompanion::insert(id, "2026-03-30T00:00:00.000Z", "2026-03-30T00:30:00.000Z", 1774828800000,
                                            1774830600000, "c", "u");
  c.title = QString(1000, QLatin1Char('x'));
  return c;
}

QCoro::Task<> work(AppDatabase& db, bool keepWriting) {
  auto committed = [](SqlSession& s) {
    for (int i = 0; i < 10; ++i) s.insert(row(QStringLiteral("committed_%1").arg(i)));
  };
  co_await db.runInTransaction(committed);

  auto body = [keepWriting](DatabaseTransaction& tx) -> QCoro::Task<> {
    for (int batch = 0;; ++batch) {
      auto insertBatch = [batch](SqlSession& s) {
        for (int i = 0; i < 500; ++i) s.insert(row(QStringLiteral("open_%1_%2").arg(batch).arg(i)));
      };
      co_await tx.run(insertBatch);
      if (batch == 9) {
        std::fputs("in-transaction\n", stdout);
        std::fflush(stdout);
        if (!keepWriting) {
          QTimer never;
          never.start(10 * 60 * 1000);
          co_await never;
        }
      }
    }
  };
  co_await db.transaction(body);
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  if (argc < 3) {
    std::fputs("usage: local_store_crash_writer <file> writing|waiting\n", stderr);
    return 2;
  }
  AppDatabase db(QString::fromLocal8Bit(argv[1]));
  const bool keepWriting = QByteArray(argv[2]) == "writing";
  runDetached(work(db, keepWriting), QStringLiteral("crash writer"));
  return app.exec();
}
