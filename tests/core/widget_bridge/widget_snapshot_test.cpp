/*
 * Follows planner blocks into the JSON files kept for a home screen widget. The service picks
 * today's blocks, writes the snapshot and then asks the bridge for a reload, which a counting
 * bridge records. The first tests call the service directly, while the last one goes through the
 * repository decorator, which schedules a snapshot after writes. Each test works in its own
 * temporary folder and takes the time from one fixed moment.
 */
#include "core/composition/widget_bridging_planner_repository.h"
#include "core/widget_bridge/widget_bridge_service.h"
#include "data/local/connection/app_database.h"
#include "data/repositories/local_planner_repository.h"
#include "data/utils/iso8601.h"

#include "support/async.h"
#include "support/fake_clock.h"
#include "support/log_capture.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QTimeZone>

namespace tarvo {
namespace {

using testing::await;

// Also the name of the subfolder that holds the snapshot and reload files.
const QString kGroup = QStringLiteral("group.test.widget");

// The bridge over a temporary data folder, counting reload requests.
class CountingBridge final : public HomeWidgetBridge {
 public:
  explicit CountingBridge(QString folder) : HomeWidgetBridge({}, std::move(folder)) {}
  // Both strings are taken by value, so the coroutine owns them while it is suspended.
  QCoro::Task<> updateWidget(QString provider, QString kind) override {
    // The base class still handles the request after it is counted, so the reload file is written
    // as usual and can be read back.
    ++reloads;
    co_await HomeWidgetBridge::updateWidget(std::move(provider), std::move(kind));
  }
  int reloads = 0;
};

class WidgetSnapshotTest : public ::testing::Test {
 protected:
  QJsonObject snapshot() const { return readJson(HomeWidgetBridge::kSnapshotFileName); }
  // A missing or unreadable file, or text that is not JSON, gives an empty object, so a test fails
  // on the values it expects instead of crashing.
  QJsonObject readJson(const QString& name) const {
    QFile f(QDir(dir_.path()).filePath(kGroup + "/" + name));
    if (!f.open(QIODevice::ReadOnly)) return {};
    return QJsonDocument::fromJson(f.readAll()).object();
  }
  static PlannerTimeBlock block(QString id, QDateTime start, QString title = "t") {
    PlannerTimeBlock b;
    b.id = std::move(id);
    b.title = std::move(title);
    b.category = "growth";
    b.startAt = start;
    b.endAt = start.addSecs(1800);
    b.status = "planned";
    return b;
  }

  // The order of these members matters: the bridge needs the folder's path and the service needs
  // the bridge. Destruction runs in reverse, so the folder goes last.
  QTemporaryDir dir_;
  std::shared_ptr<CountingBridge> bridge_ = std::make_shared<CountingBridge>(dir_.path());
  WidgetBridgeService service_{bridge_, kGroup};
  // Local time with milliseconds, so the tests can see that updated_at keeps them.
  QDateTime now_ = QDateTime(QDate(2026, 3, 30), QTime(9, 5, 7, 250));
};

TEST_F(WidgetSnapshotTest, WritesTodaysBlocksSortedAsTheyAreHeld) {
  const QDateTime today8 = QDateTime(now_.date(), QTime(8, 0));
  // Given out of order and with mixed time specs. Only the three blocks of today remain, sorted by
  // instant: 08:00, 12:00, 20:00. Each keeps the form it is held in, so the UTC block is written
  // as UTC text and the others as local time without a zone.
  const QList<PlannerTimeBlock> blocks = {
      block("late", QDateTime(now_.date(), QTime(20, 0)), "Read \"slowly\""),
      block("yesterday", today8.addDays(-1)),
      block("utc", today8.toUTC()),  // as read from the local store
      block("tomorrow", today8.addDays(1)),
      block("local", QDateTime(now_.date(), QTime(12, 0))),  // as read from the cloud
  };
  await(service_.writeTodaySnapshot(blocks, now_));
  const QJsonObject s = snapshot();
  // today_blocks is a string that contains JSON, not a nested array. Comparing its text also fixes
  // the order of the keys and the escaping of quotes.
  EXPECT_EQ(
      s.value("today_blocks").toString(),
      QStringLiteral(
          R"([{"id":"utc","t":"t","s":"%1","e":"%2","c":"growth"},)"
          R"({"id":"local","t":"t","s":"2026-03-30T12:00:00.000","e":"2026-03-30T12:30:00.000","c":"growth"},)"
          R"({"id":"late","t":"Read \"slowly\"","s":"2026-03-30T20:00:00.000","e":"2026-03-30T20:30:00.000","c":"growth"}])")
          .arg(toIsoUtc(today8), toIsoUtc(today8.addSecs(1800))));
  EXPECT_EQ(s.value("updated_at").toString(), "2026-03-30T09:05:07.250");
  // Flags are stored as the strings "true" and "false", not as JSON booleans.
  EXPECT_EQ(s.value("is_signed_in").toString(), "true");
  const QJsonObject reload = readJson(HomeWidgetBridge::kReloadFileName);
  EXPECT_EQ(reload.value("provider").toString(), "TarvoWidgetProvider");
  EXPECT_EQ(reload.value("kind").toString(), "TarvoWidget");
  // The mask covers the read, write and execute bits of group and others in QFile's permission
  // flags.
  EXPECT_EQ(QFile(QDir(dir_.path()).filePath(kGroup + "/widget_snapshot.json")).permissions() & 0x0077, 0)
      << "readable by the user only";
}

TEST_F(WidgetSnapshotTest, EmptyDayThenClear) {
  await(service_.writeTodaySnapshot({}, now_));
  EXPECT_EQ(snapshot().value("today_blocks").toString(), "[]");
  // Clearing removes the blocks and marks the user as signed out, but updated_at keeps the time of
  // the last write. It also asks for a reload, which makes two.
  await(service_.clearSnapshot());
  const QJsonObject s = snapshot();
  EXPECT_FALSE(s.contains("today_blocks"));
  EXPECT_EQ(s.value("is_signed_in").toString(), "false");
  EXPECT_EQ(s.value("updated_at").toString(), "2026-03-30T09:05:07.250");
  EXPECT_EQ(bridge_->reloads, 2);
}

TEST_F(WidgetSnapshotTest, UnwritableFolderIsLoggedAndTriedAgain) {
  // A file where the group's folder should be.
  QFile blocker(QDir(dir_.path()).filePath(kGroup));
  ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
  blocker.close();
  testing::LogCapture logs;
  // Both calls return normally although the folder cannot be made; the failure shows up only as
  // one log line each.
  await(service_.writeTodaySnapshot({}, now_));
  await(service_.clearSnapshot());
  const QStringList lines = logs.lines();
  ASSERT_EQ(lines.size(), 2);
  EXPECT_TRUE(lines[0].startsWith("WidgetBridgeService.writeTodaySnapshot failed: ")) << lines[0].toStdString();
  EXPECT_TRUE(lines[0].contains("cannot make the widget storage folder"));
  EXPECT_TRUE(lines[1].startsWith("WidgetBridgeService.clearSnapshot failed: "));
  // A reload is requested only after a successful write.
  EXPECT_EQ(bridge_->reloads, 0);

  // With the obstacle gone the same service object succeeds, so an earlier failure does not block
  // later writes.
  ASSERT_TRUE(QFile::remove(blocker.fileName()));
  await(service_.writeTodaySnapshot({}, now_));
  EXPECT_EQ(snapshot().value("is_signed_in").toString(), "true");
}

TEST_F(WidgetSnapshotTest, StoredBlockAtEightLocalIsTodayInUtcText) {
  QTemporaryDir dbDir;
  AppDatabase db(dbDir.filePath("tarvo_planner.sqlite"));
  testing::FakeClock clock(now_);
  LocalPlannerRepository local(db, clock);
  await(local.createTimeBlock("Eight", "life", QDateTime(now_.date(), QTime(8, 0)), QDateTime(now_.date(), QTime(9, 0)),
                              2));
  // The day is chosen by local date although the text is in UTC. In a zone nine hours ahead, 08:00
  // is written as 23:00 of the day before and still counts as today.
  await(service_.writeTodaySnapshot(await(local.getTimeBlocksForDay(now_.date())), now_));
  const QString json = snapshot().value("today_blocks").toString();
  const QString start = toIsoUtc(QDateTime(now_.date(), QTime(8, 0)));
  EXPECT_TRUE(json.contains("\"s\":\"" + start + "\"")) << json.toStdString();
  EXPECT_TRUE(start.endsWith('Z'));
  // The database is closed before its temporary folder is removed at the end of the test.
  await(db.close());
}

TEST_F(WidgetSnapshotTest, DecoratorWritesOneSnapshotAfterABurst) {
  QTemporaryDir dbDir;
  AppDatabase db(dbDir.filePath("tarvo_planner.sqlite"));
  testing::FakeClock clock(now_);
  auto local = std::make_shared<LocalPlannerRepository>(db, clock);
  auto service = std::make_shared<WidgetBridgeService>(bridge_, kGroup);
  std::optional<QString> uid = QStringLiteral("u1");
  // The clock lives on the stack, so the shared_ptr gets a deleter that does nothing. uid is
  // captured by reference, which lets the test sign the user out later. Both are declared before
  // repo and so outlive it.
  WidgetBridgingPlannerRepository repo(
      local, service,
      {.currentUid = [&uid] { return uid; }, .clock = std::shared_ptr<const Clock>(&clock, [](const Clock*) {})});
  for (int i = 0; i < 3; ++i) {
    await(repo.createTimeBlock(QStringLiteral("B%1").arg(i), "life", QDateTime(now_.date(), QTime(10 + i, 0)),
                               QDateTime(now_.date(), QTime(11 + i, 0)), 2));
    // The condition is never true, so spinUntil serves as a pause that keeps events running
    // between the writes.
    testing::spinUntil([] { return false; }, 100);
  }
  EXPECT_EQ(bridge_->reloads, 0) << "no snapshot while the writes keep coming";
  ASSERT_TRUE(testing::spinUntil([this] { return bridge_->reloads > 0; }));
  // Leaves time for a second snapshot to show up; the count of 1 below means the three writes were
  // merged into one.
  testing::spinUntil([] { return false; }, 700);
  EXPECT_EQ(bridge_->reloads, 1);
  EXPECT_EQ(QJsonDocument::fromJson(snapshot().value("today_blocks").toString().toUtf8()).array().size(), 3);

  // A refresh scheduled for a user who has signed out meanwhile is skipped.
  await(repo.deleteTimeBlock(await(local->getTimeBlocksForDay(now_.date())).first().id));
  // The delete has already scheduled a refresh when the user id goes away, so the check has to
  // happen when the refresh runs, not when it is scheduled.
  uid.reset();
  testing::spinUntil([] { return false; }, 800);
  EXPECT_EQ(bridge_->reloads, 1);
  await(db.close());
}

}  // namespace
}  // namespace tarvo
