// Two devices of one user, each a whole provider stack with its own SQLite file, write-queue folder and
// network path (a proxy of its own to the Firestore emulator), signed in through the Authentication
// emulator. Concurrent edits in both commit orders, a deletion against an edit, one side offline, pause and
// resume: at rest both stores and the cloud hold the same rows.

#include "core/sync/sync_diagnostics.h"
#include "core/sync/sync_provider.h"
#include "data/local/connection/app_database.h"
#include "data/services/cloud_document_layout.h"
#include "data/services/sync_service.h"
#include "support/async.h"
#include "support/backend_fixtures.h"
#include "support/emulator_hosts.h"
#include "support/log_capture.h"
#include "support/qt_printers.h"
#include "support/sync_harness.h"
#include "support/sync_stack.h"
#include "support/tcp_proxy.h"

#include <gtest/gtest.h>

namespace tarvo {
namespace {

using testing::await;
using testing::eventually;
using testing::spinUntil;

const QString kProject = testing::kLocalProjectId;
const QString kPassword = QStringLiteral("secret-pass-1");

QDateTime at(QDate d, int h, int m = 0) { return QDateTime(d, QTime(h, m)); }

class TwoClientsTest : public ::testing::Test {
 protected:
  TwoClientsTest() {
    a.signUp(email, kPassword);
    b.signIn(email, kPassword);
    a.enterPlanner();
    b.enterPlanner();
  }

  // Both devices and the cloud hold the same rows (waiting as long as something is on its way).
  void expectConverged() {
    QString difference;
    const bool same = eventually(
        [&] {
          a.settle();
          b.settle();
          const auto cloud = testing::cloudPlannerData(*owner, a.uid());
          difference = testing::plannerDataDifference(testing::localPlannerData(a.database()), cloud);
          if (difference.isEmpty())
            difference = testing::plannerDataDifference(testing::localPlannerData(b.database()), cloud);
          return difference.isEmpty();
        });
    EXPECT_TRUE(same) << difference.toStdString();
  }
  std::optional<LocalTimeBlock> blockOn(testing::SyncStack& device, const QString& id) {
    return await(device.database().selectByKey<LocalTimeBlock>(id));
  }
  // Waits until the device's store has the row of `path` ("timeBlocks/<id>", ...) with this value of `field`.
  bool arrives(testing::SyncStack& device, const QString& path, const char* field, const Json& value) {
    return eventually([&] {
      const auto data = testing::localPlannerData(device.database());
      auto it = data.find(path);
      if (it == data.end()) return false;
      const Json& row = it->second;
      const Json& actual = row.contains(field) ? row[field] : row["data"][field];
      return sameJson(actual, value);
    });
  }

  // Lets the clock move on, so that an edit made next carries a later stamp than every edit made before
  // (two edits of the same millisecond are a tie, which the cloud's last write settles instead).
  static void nextMillisecond() {
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    ASSERT_TRUE(spinUntil([now] { return QDateTime::currentMSecsSinceEpoch() > now; }));
  }

  QString email = testing::uniqueEmail(QStringLiteral("two"));
  testing::TcpProxy proxyA{testing::firestoreEmulatorHost()};
  testing::TcpProxy proxyB{testing::firestoreEmulatorHost()};
  testing::SyncStack a{kProject, QString(), proxyA.address()};
  testing::SyncStack b{kProject, QString(), proxyB.address()};
  std::unique_ptr<firestore::FirestoreClient> owner = testing::ownerClient(kProject);
  const QDate monday{2026, 3, 30};
};

TEST_F(TwoClientsTest, ConcurrentEditsOfOneDocumentEndOnTheLaterOneInBothCommitOrders) {
  ASSERT_EQ(a.syncState().status, SyncStatus::syncing);
  ASSERT_EQ(b.syncState().status, SyncStatus::syncing);
  ASSERT_EQ(a.uid(), b.uid());
  // One document of each kind, made on A and known to B.
  await(a.repository().createTimeBlock("block", "growth", at(monday, 9), at(monday, 10), 2));
  const QString blockId = await(a.repository().getTimeBlocksForDay(monday))[0].id;
  await(a.repository().ensureCycleExists(1, monday));
  await(a.repository().saveWeeklyTemplateField(monday, "note", "made on a"));
  await(a.repository().saveReviewData(monday, Json{{"answer", "made on a"}}));
  expectConverged();

  struct Kind {
    const char* what;
    QString path;
    const char* field;
    std::function<QCoro::Task<>(PlannerRepositoryInterface&, const QString& value)> edit;
  };
  const std::vector<Kind> kinds = {
      {"block", QStringLiteral("timeBlocks/") + blockId, "title",
       [&](PlannerRepositoryInterface& r, const QString& v) {
         return r.updateTimeBlock(blockId, v, "growth", at(monday, 9), at(monday, 10), 2);
       }},
      {"cycle", "cycles/cycle_1", "goal",
       [](PlannerRepositoryInterface& r, const QString& v) { return r.saveCycleGoal("cycle_1", v); }},
      {"template", "weeklyTemplates/2026-03-30", "note",
       [&](PlannerRepositoryInterface& r, const QString& v) { return r.saveWeeklyTemplateField(monday, "note", v); }},
      {"review", "reviews/2026-03-30", "answer",
       [&](PlannerRepositoryInterface& r, const QString& v) {
         return r.saveReviewData(monday, Json{{"answer", toStd(v)}});
       }},
  };
  for (const Kind& kind : kinds) {
    SCOPED_TRACE(kind.what);
    // The earlier edit reaches the cloud first.
    await(kind.edit(a.repository(), QStringLiteral("a1")));
    a.settle();
    nextMillisecond();
    await(kind.edit(b.repository(), QStringLiteral("b1")));
    expectConverged();
    EXPECT_TRUE(arrives(a, kind.path, kind.field, "b1"));

    // The earlier edit reaches the cloud last: A edits while cut off, B edits later and is in first.
    proxyA.cut();
    await(kind.edit(a.repository(), QStringLiteral("a2")));
    b.settle();
    nextMillisecond();
    await(kind.edit(b.repository(), QStringLiteral("b2")));
    b.settle();
    proxyA.restore();
    expectConverged();
    EXPECT_TRUE(arrives(a, kind.path, kind.field, "b2")) << "the later stamp wins, in the cloud too";
  }
}

TEST_F(TwoClientsTest, ADeletionAgainstAnEditEndsTheSameEverywhere) {
  for (const bool deletionFirst : {true, false}) {
    SCOPED_TRACE(deletionFirst ? "deleted, then edited later elsewhere" : "edited, then deleted later elsewhere");
    await(a.repository().createTimeBlock("contested", "growth", at(monday, 9), at(monday, 10), 2));
    const QString id = await(a.repository().getTimeBlocksForDay(monday)).last().id;
    expectConverged();
    if (deletionFirst) {
      proxyB.cut();
      await(a.repository().deleteTimeBlock(id));
      nextMillisecond();
      await(b.repository().updateTimeBlock(id, "edited later", "growth", at(monday, 9), at(monday, 10), 2));
      proxyB.restore();
      expectConverged();
      EXPECT_EQ(blockOn(a, id)->status, "planned") << "the later edit brings the block back";
      EXPECT_EQ(blockOn(a, id)->title, "edited later");
    } else {
      proxyA.cut();
      await(b.repository().updateTimeBlock(id, "edited first", "growth", at(monday, 9), at(monday, 10), 2));
      b.settle();
      nextMillisecond();
      // The deletion waits for the store (its tombstone is written at once): it completes once A is back.
      QCoro::Task<> deletion = a.repository().deleteTimeBlock(id);
      spinUntil([] { return false; }, 200);
      proxyA.restore();
      await(std::move(deletion));
      expectConverged();
      EXPECT_EQ(blockOn(b, id)->status, "deleted");
    }
  }
}

TEST_F(TwoClientsTest, OneSideOfflineCatchesUpAndPausedListenersCatchUpOnResume) {
  proxyB.cut();
  await(a.repository().createTimeBlock("from a", "growth", at(monday, 8), at(monday, 9), 2));
  await(a.repository().setSleepHoursForDay(monday, 7));
  await(b.repository().createTimeBlock("from b offline", "life", at(monday, 10), at(monday, 11), 3));
  await(b.repository().setSleepHoursForDay(monday.addDays(1), 6));
  await(b.repository().saveWeeklyTemplateSection(monday, "weeklyMeeting",
                                                 Json::parse(R"([{"text":"Plan","status":"none"}])")));
  await(b.repository().ensureCycleExists(2, monday.addDays(91)));
  a.settle();
  proxyB.restore();
  expectConverged();
  EXPECT_EQ(await(a.repository().getTimeBlocksForDay(monday)).size(), 2);

  // Paused (the application hidden), B sees nothing; active again, it catches up.
  b.notifier().didChangeAppLifecycleState(Qt::ApplicationHidden);
  await(a.repository().saveCycleGoal("cycle_2", "while b was away"));
  a.settle();
  EXPECT_FALSE(spinUntil([&] { return b.service().pendingApplyCount() > 0; }, 1000));
  EXPECT_EQ(await(b.database().selectByKey<LocalCycle>("cycle_2"))->goal, "");
  b.notifier().didChangeAppLifecycleState(Qt::ApplicationActive);
  EXPECT_TRUE(arrives(b, "cycles/cycle_2", "goal", "while b was away"));
  EXPECT_EQ(b.syncState().status, SyncStatus::syncing);
  expectConverged();

  // At rest, the diagnostics of each device count the same rows here and in the cloud.
  for (testing::SyncStack* device : {&a, &b}) {
    testing::LogCapture log;
    await(logSyncDiagnostics(device->container(), QStringLiteral("two_clients_at_rest")));
    ASSERT_EQ(log.lines().size(), 1);
    const QString line = log.lines()[0];
    EXPECT_TRUE(line.startsWith(QStringLiteral("[SyncDiagnostics] reason=two_clients_at_rest uid=") + a.uid()));
    const QString local =
        line.section(QStringLiteral(" localCounts="), 1).section(QStringLiteral(" serverCounts="), 0, 0);
    const QString server =
        line.section(QStringLiteral(" serverCounts="), 1).section(QStringLiteral(" serverCountError="), 0, 0);
    EXPECT_EQ(local, server) << line.toStdString();
    EXPECT_TRUE(line.contains(QStringLiteral("serverCountError=null skippedDocuments=0 sync={status=syncing,"))) << line.toStdString();
    EXPECT_TRUE(
        line.contains(QStringLiteral(",realtimeActiveUid=") + a.uid() + QStringLiteral("} web={platform: native}")));
  }
}

}  // namespace
}  // namespace tarvo
