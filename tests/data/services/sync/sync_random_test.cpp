// Two or three devices of one user make random edits and deletions while they are cut off, restarted and
// paused at random. At rest every device and the cloud hold the same rows and no acknowledged write is
// lost (a deletion wins over edits it did not see, as the tombstone rule says).
//
// The run is drawn from a seed: TARVO_SYNC_SEED when set, else a fresh one; it is printed on failure.

#include "data/local/connection/app_database.h"
#include "support/emulator_hosts.h"
#include "support/fake_clock.h"
#include "support/qt_printers.h"
#include "support/random_edits.h"
#include "support/sync_harness.h"
#include "support/sync_stack.h"
#include "support/tcp_proxy.h"

#include <gtest/gtest.h>

#include <QRandomGenerator>
#include <QTemporaryDir>

#include <map>
#include <set>

namespace tarvo {
namespace {

using testing::await;
using testing::eventually;
using testing::FakeAuthClient;
using testing::spinUntil;

const QString kProject = QStringLiteral("demo-tarvo-sync-random");

struct Device {
  QString folder;
  std::unique_ptr<testing::TcpProxy> proxy;
  std::unique_ptr<testing::SyncDevice> sync;
  std::shared_ptr<SyncedPlannerRepository> repository;
  bool cut = false;
  bool paused = false;
  bool syncing = false;
};

class SyncRandomTest : public ::testing::Test {
 protected:
  void start(Device& d) {
    d.sync = std::make_unique<testing::SyncDevice>(kProject, auth, &clock, SyncService::Options{}, d.proxy->address(),
                                                   d.folder);
    d.repository = d.sync->synced(uid);
    d.syncing = false;
    d.paused = false;
    if (d.cut) return;  // the start's download cannot reach the store: sync stays off until the rest
    d.sync->downloadAndStart(uid);
    d.syncing = true;
  }

  const quint32 seed = testing::syncSeedFromEnvironment();
  QRandomGenerator random{seed};
  QTemporaryDir dir;
  QString uid = QStringLiteral("r") + firestore::generateDocumentId();
  std::shared_ptr<FakeAuthClient> auth = std::make_shared<FakeAuthClient>();
  // One clock for all devices, a millisecond further for every edit: no two edits share a stamp.
  testing::FakeClock clock{QDateTime::currentDateTimeUtc()};
  std::unique_ptr<firestore::FirestoreClient> owner = testing::ownerClient(kProject);
};

TEST_F(SyncRandomTest, RandomEditsCutsRestartsAndPausesEndTheSameEverywhere) {
  SCOPED_TRACE(QStringLiteral("TARVO_SYNC_SEED=%1").arg(seed).toStdString());
  auth->signIn(FakeAuthClient::user(uid));
  std::vector<Device> devices(2 + random.bounded(2));
  for (std::size_t i = 0; i < devices.size(); ++i) {
    devices[i].folder = dir.filePath(QStringLiteral("device%1").arg(i));
    devices[i].proxy = std::make_unique<testing::TcpProxy>(testing::firestoreEmulatorHost());
    start(devices[i]);
  }

  std::vector<testing::EditDone> acked;
  std::set<QString> issuedDeletions;  // every deletion started, completed or not
  std::vector<std::pair<std::size_t, QCoro::Task<testing::EditDone>>> waiting;  // deletions waiting for the store
  qint64 counter = 0;
  const int steps = 60 + static_cast<int>(random.bounded(40));
  for (int step = 0; step < steps; ++step) {
    Device& d = devices[random.bounded(static_cast<quint32>(devices.size()))];
    const quint32 roll = random.bounded(100);
    if (roll < 62) {
      clock.advance(1);
      QCoro::Task<testing::EditDone> edit =
          testing::randomEdit(d.repository, d.sync->local, &random, counter++, &issuedDeletions);
      // An edit completes with its local write; a deletion also waits for its tombstone to be accepted.
      if (spinUntil([&] { return edit.isReady(); }, 3000)) {
        acked.push_back(await(std::move(edit)));
      } else {
        waiting.emplace_back(&d - devices.data(), std::move(edit));
      }
    } else if (roll < 72) {
      d.cut = !d.cut;
      d.cut ? d.proxy->cut() : d.proxy->restore();
    } else if (roll < 78) {
      // A restart: the edits that were waiting on this device are given up with it.
      for (auto it = waiting.begin(); it != waiting.end();) {
        it = it->first == std::size_t(&d - devices.data()) ? waiting.erase(it) : it + 1;
      }
      d.sync.reset();
      start(d);
    } else if (roll < 88) {
      if (d.syncing) {
        d.paused = !d.paused;
        d.paused ? d.sync->service->pauseRealtimeListeners() : d.sync->service->resumeRealtimeListeners();
      }
    } else {
      spinUntil([] { return false; }, 50 + static_cast<int>(random.bounded(400)));
    }
  }

  // Rest: everybody online, listening and syncing.
  for (Device& d : devices) {
    d.cut = false;
    d.proxy->restore();
    if (!d.syncing) {
      d.sync->downloadAndStart(uid);
      d.syncing = true;
    }
    d.sync->service->resumeRealtimeListeners();
  }
  for (auto& [index, edit] : waiting) acked.push_back(await(std::move(edit)));

  QString difference;
  const bool converged = eventually(
      [&] {
        const auto cloud = testing::cloudPlannerData(*owner, uid);
        for (Device& d : devices) {
          d.sync->settle(uid);
          difference = testing::plannerDataDifference(testing::localPlannerData(*d.sync->db), cloud);
          if (!difference.isEmpty()) return false;
        }
        return true;
      },
      120000);
  ASSERT_TRUE(converged) << difference.toStdString();

  // No acknowledged write lost: each document holds its last acknowledged write or a later one; a block
  // is deleted when an acknowledged deletion came after every edit, and may be when any deletion was started.
  const auto cloud = testing::cloudPlannerData(*owner, uid);
  std::map<QString, qint64> lastWrite;
  std::map<QString, qint64> lastDeletion;
  for (const auto& done : acked) {
    auto& last = done.deletion ? lastDeletion[done.path] : lastWrite[done.path];
    last = std::max(last, done.counter);
  }
  for (const auto& [path, written] : lastWrite) {
    auto row = cloud.find(path);
    ASSERT_NE(row, cloud.end()) << path.toStdString();
    const bool deleted = row->second.contains("status") && row->second["status"] == "deleted";
    if (deleted) {
      // A deletion given up with its device's restart still deleted the row there, and that tombstone
      // reaches the cloud at the next start.
      EXPECT_TRUE(issuedDeletions.count(path)) << path.toStdString() << " deleted without a deletion";
    } else {
      EXPECT_GE(testing::counterOf(path, row->second), written) << path.toStdString() << " " << row->second.dump();
    }
  }
  for (const auto& [path, deletion] : lastDeletion) {
    if (lastWrite.count(path) && lastWrite[path] > deletion) continue;
    EXPECT_EQ(cloud.at(path)["status"], "deleted") << path.toStdString();
  }
}

}  // namespace
}  // namespace tarvo
