// Opens the store given as the first argument as the application does, then prints how many sleep rows it
// reads ("rows <n>" or "read failed: <why>") and whether a write is refused ("write refused" or "written").
// The read-only test runs it where that file lies on a medium mounted read-only.

#include "data/local/connection/app_database.h"

#include <QCoreApplication>
#include <QTimer>

#include <cstdio>

using namespace tarvo;

namespace {

QCoro::Task<> work(AppDatabase& db) {
  try {
    const qint64 rows = co_await db.count(TableId::LocalSleep);
    std::printf("rows %lld\n", static_cast<long long>(rows));
  } catch (const std::exception& e) {
    std::printf("read failed: %s\n", e.what());
  }
  try {
    co_await db.insert(LocalSleepCompanion::insert("2026-04-30", "2026-04-30", "u"));
    std::printf("written\n");
  } catch (const std::exception&) {
    std::printf("write refused\n");
  }
  std::fflush(stdout);
  co_await db.close();
  QCoreApplication::quit();
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  if (argc < 2) return 2;
  AppDatabase db(QString::fromLocal8Bit(argv[1]));
  QTimer::singleShot(0, &app, [&db] { [](AppDatabase& d) -> QCoro::Task<> { co_await work(d); }(db); });
  return app.exec();
}
