// Three devices of one user, each a whole provider stack (its own SQLite file, queue folder, preferences,
// clock and network path) signed in through the Authentication emulator, make random edits while they are
// cut off, quit and started again (online or offline, with a clock that may be wrong by -1 h to +1 year),
// paused, and while the store restarts; a second user takes over the first device now and then, and the
// owner writes documents into the cloud that the records cannot read. At rest every device and the cloud
// hold the same rows, no acknowledged edit is lost (each document holds its last acknowledged edit, or one
// made later in real time; the second user's included, once that user has signed in again), every device
// counts every unreadable document it skipped, and no device holds another user's rows.
//
// The run is drawn from a seed: TARVO_SYNC_SEED when set, else a fresh one; a failure prints it
// ("TARVO_SYNC_SEED=<n>"), and the same seed replays the same choices. TARVO_SYNC_SOAK=<steps> runs that
// many steps (the long form); without it a short run of 40 to 60 steps.
// TARVO_SYNC_TRACE=1 prints every step. TARVO_SYNC_USER_SWITCHES=0 leaves out the second user and
// TARVO_SYNC_BAD_DOCUMENTS=0 the unreadable documents, to narrow a failing seed down.

#include "tarvo_test_paths.h"
#include "core/composition/planner_repository_provider.h"
#include "core/sync/sync_provider.h"
#include "data/local/connection/app_database.h"
#include "data/repositories/local_planner_repository.h"
#include "data/services/cloud_document_layout.h"
#include "platform/clock_provider.h"
#include "platform/firebase/firestore_clients.h"
#include "support/backend_fixtures.h"
#include "support/fake_clock.h"
#include "support/qt_printers.h"
#include "support/random_edits.h"
#include "support/sync_harness.h"
#include "support/sync_stack.h"
#include "support/tcp_proxy.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <iostream>

#include <QProcess>
#include <QRandomGenerator>
#include <QTcpServer>
#include <QTemporaryDir>

#include <map>
#include <set>

namespace tarvo {
namespace {

using testing::await;
using testing::eventually;
using testing::spinUntil;

const QString kProject = testing::kLocalProjectId;
const QString kPassword = QStringLiteral("random-pass-1");

// Edits this close in real time on two devices are concurrent: either may win (the clocks of the devices,
// corrected to the store's, agree only to about half a round trip).
constexpr qint64 kConcurrentMs = 250;

// A Firestore emulator of the test's own, to restart it with what it holds.
class OwnEmulator {
 public:
  OwnEmulator() {
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    port_ = QString::number(probe.serverPort());
    probe.close();
    run({"start", state(), port_});
  }
  ~OwnEmulator() { run({"stop", state()}); }
  QString host() const { return QStringLiteral("127.0.0.1:") + port_; }
  // Stops and starts it again with the data it held (nothing may be written meanwhile).
  void restart() {
    const QString exported = run({"export", state(), kProject, dir_.filePath("exports")});
    ASSERT_TRUE(exported.endsWith(".overall_export_metadata")) << exported.toStdString();
    run({"stop", state()});
    run({"start", state(), port_, "--import", exported});
  }

 private:
  QString state() const { return dir_.filePath("emulator"); }
  QString run(const QStringList& arguments) {
    QProcess process;
    process.start(QStringLiteral(TARVO_SOURCE_DIR "/tools/emulators/firestore-emulator"), arguments);
    spinUntil([&] { return process.state() == QProcess::NotRunning; }, 120000);
    const QString output = QString::fromUtf8(process.readAllStandardOutput()).trimmed();
    EXPECT_EQ(process.exitCode(), 0) << arguments.join(' ').toStdString() << ": "
                                     << process.readAllStandardError().toStdString();
    return output.section(QLatin1Char('\n'), -1);
  }
  QTemporaryDir dir_;
  QString port_;
};

struct User {
  QString uid;
  QString email;
};

struct Device {
  QString folder;
  std::unique_ptr<testing::TcpProxy> proxy;
  std::shared_ptr<testing::SkewedClock> clock = std::make_shared<testing::SkewedClock>();
  std::unique_ptr<testing::SyncStack> stack;
  std::size_t user = 0;
  bool cut = false;
  bool paused = false;
  bool heardFromStore = false;
};

struct Acked {
  testing::EditDone done;
  std::size_t user;
  std::size_t device;
  qint64 atMs;  // real time, when it was acknowledged
};

class SyncRandomTest : public ::testing::Test {
 protected:
  void start(Device& d) {
    std::vector<ProviderOverride> overrides;
    overrides.push_back(clockProvider.overrideWithValue(std::static_pointer_cast<const Clock>(d.clock)));
    d.stack = std::make_unique<testing::SyncStack>(kProject, d.folder, d.proxy->address(), std::move(overrides));
    d.stack->signIn(users[d.user].email, kPassword);
    d.heardFromStore = false;
    d.stack->enterPlanner();
    d.paused = false;
  }
  // The device's clock is right, or it has heard from the store since it started (its sync ran, so its
  // start's download told it the store's time): what it stamps now must be ordered with the others' stamps.
  bool anchored(Device& d) {
    if (d.stack->syncState().status == SyncStatus::syncing) d.heardFromStore = true;
    return d.clock->skew() == 0 || d.heardFromStore;
  }
  std::shared_ptr<PlannerRepositoryInterface> repositoryOf(Device& d) {
    return d.stack->container().read(plannerRepositoryProvider);
  }
  std::shared_ptr<LocalPlannerRepository> localOf(Device& d) {
    return std::dynamic_pointer_cast<LocalPlannerRepository>(d.stack->container().read(localPlannerRepositoryProvider));
  }
  qint64 randomSkew() {
    switch (random.bounded(8)) {
      case 0: return 10 * 60 * 1000;                                                       // 10 minutes ahead
      case 1: return 365LL * 24 * 3600 * 1000;                                             // a year ahead
      case 2: return -3600 * 1000 + static_cast<qint64>(random.bounded(2 * 3600)) * 1000;  // within an hour
      case 3: return -3600 * 1000;                                                         // an hour behind
      default: return 0;
    }
  }

  const quint32 seed = testing::syncSeedFromEnvironment();
  QRandomGenerator random{seed};
  QTemporaryDir dir;
  OwnEmulator emulator;
  std::vector<User> users;
  std::unique_ptr<firestore::FirestoreClient> owner = testing::ownerClient(kProject, emulator.host());
};

TEST_F(SyncRandomTest, RandomEditsCutsRestartsSkewAndPausesEndTheSameEverywhere) {
  const std::string replay = QStringLiteral("TARVO_SYNC_SEED=%1").arg(seed).toStdString();
  SCOPED_TRACE(replay);
  const bool userSwitches = qEnvironmentVariable("TARVO_SYNC_USER_SWITCHES") != QStringLiteral("0");
  const bool badDocuments = qEnvironmentVariable("TARVO_SYNC_BAD_DOCUMENTS") != QStringLiteral("0");
  const int soak = qEnvironmentVariableIntValue("TARVO_SYNC_SOAK");
  const int steps = soak > 0 ? soak : 40 + static_cast<int>(random.bounded(20));
  const bool tracing = qEnvironmentVariableIntValue("TARVO_SYNC_TRACE") == 1;
  const auto trace = [tracing](int step, std::size_t device, const QString& what) {
    if (tracing) std::cout << "step " << step << " device " << device << ": " << what.toStdString() << std::endl;
  };

  for (const char* tag : {"first", "second"}) {
    User u{QStringLiteral("r") + firestore::generateDocumentId(), testing::uniqueEmail(QString::fromLatin1(tag))};
    testing::authadmin::createAccount(testing::authEmulatorHost(), u.uid, u.email, kPassword);
    users.push_back(u);
  }
  std::vector<Device> devices(3);
  for (std::size_t i = 0; i < devices.size(); ++i) {
    devices[i].folder = dir.filePath(QStringLiteral("device%1").arg(i));
    devices[i].proxy = std::make_unique<testing::TcpProxy>(emulator.host());
    start(devices[i]);
  }

  std::vector<Acked> acked;
  std::map<std::size_t, std::set<QString>> issuedDeletions;  // by user: every deletion started, completed or not
  std::set<QString> unanchored;  // documents edited by a device whose clock was off ("<uid>/<path>")
  std::set<QString> badPaths;    // bad documents written by the owner ("<uid>/<path>")
  struct Waiting {
    std::size_t device;
    std::size_t user;
    QCoro::Task<testing::EditDone> edit;
  };
  std::vector<Waiting> waiting;  // deletions waiting for the store
  qint64 counter = 0;
  int restarts = 0, emulatorRestarts = 0, switches = 0, skewed = 0, offlineStarts = 0, cuts = 0;
  const auto key = [this](std::size_t user, const QString& path) { return users[user].uid + '/' + path; };

  for (int step = 0; step < steps; ++step) {
    if (soak > 0 && step % 100 == 0) std::cout << replay << ": step " << step << std::endl;
    const std::size_t index = random.bounded(static_cast<quint32>(devices.size()));
    Device& d = devices[index];
    const quint32 roll = random.bounded(1000);
    if (roll < 600) {
      const bool clockRight = anchored(d);
      QCoro::Task<testing::EditDone> edit =
          testing::randomEdit(repositoryOf(d), localOf(d), &random, counter++, &issuedDeletions[d.user]);
      // An edit completes with its local write; a deletion also waits for its tombstone to be accepted.
      if (spinUntil([&] { return edit.isReady(); }, 3000)) {
        const testing::EditDone done = await(std::move(edit));
        if (!clockRight) unanchored.insert(key(d.user, done.path));
        trace(step, index, QStringLiteral("user %1 edit c%2 %3%4").arg(d.user).arg(done.counter).arg(done.path,
                                                                                            done.deletion ? " (deletion)" : ""));
        acked.push_back(Acked{done, d.user, index, QDateTime::currentMSecsSinceEpoch()});
      } else {
        waiting.push_back(Waiting{index, d.user, std::move(edit)});
        trace(step, index, QStringLiteral("user %1 edit c%2 waits for the store").arg(d.user).arg(counter - 1));
      }
    } else if (roll < 700) {
      d.cut = !d.cut;
      d.cut ? d.proxy->cut() : d.proxy->restore();
      cuts += 1;
      trace(step, index, d.cut ? QStringLiteral("cut") : QStringLiteral("restored"));
    } else if (roll < 760) {
      // Quit and start again, perhaps with a wrong clock; offline when cut. Edits waiting on this device are
      // given up with it (their local part is done).
      for (auto it = waiting.begin(); it != waiting.end();) it = it->device == index ? waiting.erase(it) : it + 1;
      d.stack.reset();
      d.clock->setSkew(randomSkew());
      skewed += d.clock->skew() != 0;
      offlineStarts += d.cut;
      restarts += 1;
      trace(step, index, QStringLiteral("restart%1, skew %2 ms").arg(d.cut ? " offline" : "").arg(d.clock->skew()));
      start(d);
    } else if (roll < 850) {
      if (d.stack->syncState().status == SyncStatus::syncing) {
        d.paused = !d.paused;
        d.stack->notifier().didChangeAppLifecycleState(d.paused ? Qt::ApplicationHidden : Qt::ApplicationActive);
        trace(step, index, d.paused ? QStringLiteral("paused") : QStringLiteral("resumed"));
      }
    } else if (roll < 862) {
      // The store restarts with what it holds; the devices are cut off meanwhile.
      for (Device& other : devices) other.proxy->cut();
      emulator.restart();
      for (Device& other : devices) {
        if (!other.cut) other.proxy->restore();
      }
      emulatorRestarts += 1;
      trace(step, index, QStringLiteral("store restarted"));
    } else if (roll < 880 && userSwitches) {
      // Another user takes over the first device.
      Device& first = devices[0];
      for (auto it = waiting.begin(); it != waiting.end();) it = it->device == 0 ? waiting.erase(it) : it + 1;
      first.stack->signOut();
      first.user = 1 - first.user;
      first.stack->signIn(users[first.user].email, kPassword);
      first.stack->enterPlanner();
      first.paused = false;
      switches += 1;
      trace(step, 0, QStringLiteral("user %1 signed in").arg(first.user));
    } else if (roll < 890 && badDocuments) {
      // The owner writes a document the records cannot read into the first user's cloud.
      const QString id = QStringLiteral("bad%1").arg(step);
      Json bad = testing::fullBlockDocument(id, "bad", 1774828800000LL);
      if (random.bounded(2) == 0) {
        bad["title"] = 5;
      } else {
        bad["priority"] = "high";
      }
      await(owner->set(cloudlayout::timeBlockDocument(users[0].uid, id), bad));
      badPaths.insert(key(0, QStringLiteral("timeBlocks/") + id));
      trace(step, index, QStringLiteral("bad document timeBlocks/") + id);
    } else {
      spinUntil([] { return false; }, 50 + static_cast<int>(random.bounded(400)));
    }
  }

  // Rest: everybody online, listening and syncing.
  for (Device& d : devices) {
    d.cut = false;
    d.proxy->restore();
    if (d.paused) d.stack->notifier().didChangeAppLifecycleState(Qt::ApplicationActive);
    d.paused = false;
  }
  for (Waiting& w : waiting)
    acked.push_back(Acked{await(std::move(w.edit)), w.user, w.device, QDateTime::currentMSecsSinceEpoch()});
  waiting.clear();
  const auto syncing = [](Device& d) {
    ASSERT_TRUE(spinUntil([&] { return d.stack->syncState().status == SyncStatus::syncing; }, 120000))
        << "a device does not sync: " << d.stack->syncState().errorMessage.value_or(QString()).toStdString();
  };
  for (Device& d : devices) {
    syncing(d);
    if (::testing::Test::HasFatalFailure()) return;
  }
  // What a user left unsent on the first device when the other signed in waits in that user's queue there
  // until the user signs in again: the second user does, then the first device goes back to the first user.
  const auto signInOnFirst = [&](std::size_t user) {
    Device& first = devices[0];
    if (first.user == user) return;
    first.stack->settle();
    first.stack->signOut();
    first.user = user;
    first.stack->signIn(users[user].email, kPassword);
    first.stack->enterPlanner();
    syncing(first);
  };
  if (switches > 0) {
    signInOnFirst(1);
    ASSERT_FALSE(HasFatalFailure());
    devices[0].stack->settle();
  }
  signInOnFirst(0);
  ASSERT_FALSE(HasFatalFailure());

  const auto cloudOf = [&](std::size_t user) {
    std::map<QString, Json> cloud = testing::cloudPlannerData(*owner, users[user].uid);
    for (auto it = cloud.begin(); it != cloud.end();)
      it = badPaths.count(key(user, it->first)) ? cloud.erase(it) : ++it;
    return cloud;
  };
  QString difference;
  const bool converged = eventually([&] {
    const auto cloud = cloudOf(0);
    for (std::size_t i = 0; i < devices.size(); ++i) {
      devices[i].stack->settle();
      difference = testing::plannerDataDifference(testing::localPlannerData(devices[i].stack->database()), cloud);
      if (!difference.isEmpty()) {
        difference = QStringLiteral("device %1 (local first, cloud second): ").arg(i) + difference;
        return false;
      }
    }
    return true;
  });
  if (!converged) {
    for (std::size_t i = 0; i < devices.size(); ++i) {
      Device& d = devices[i];
      std::cout << "device " << i << ": user " << d.user << ", " << syncStatusName(d.stack->syncState().status).toStdString()
                << ", " << d.stack->service().pendingPushCount() << " pushes waiting, "
                << d.stack->clients().clientFor(users[d.user].uid)->pendingWriteCount() << " writes queued" << std::endl;
    }
  }
  ASSERT_TRUE(converged) << difference.toStdString();
  // Every device counts each unreadable document it skipped.
  for (std::size_t i = 0; i < devices.size(); ++i) {
    const auto skipped = [&] { return devices[i].stack->service().skippedDocumentCount(users[0].uid); };
    EXPECT_TRUE(spinUntil([&] { return skipped() == static_cast<int>(badPaths.size()); }))
        << "device " << i << " counts " << skipped() << " skipped, of " << badPaths.size() << " unreadable";
  }

  // No acknowledged edit lost: each document holds its last acknowledged edit, or a later one, or one made
  // at about the same time on another device; a block is deleted when an acknowledged deletion came after
  // every edit, and may be when any deletion was started. Documents edited by a device whose clock was off
  // and that had not heard from the store since are only required to end the same everywhere: such a device
  // cannot know the real time of its edit.
  std::map<qint64, qint64> timeOfCounter;
  for (const Acked& a : acked) timeOfCounter[a.done.counter] = a.atMs;
  for (std::size_t user = 0; user < users.size(); ++user) {
    const auto cloud = cloudOf(user);
    std::map<QString, const Acked*> lastWrite;
    std::map<QString, const Acked*> lastDeletion;
    for (const Acked& a : acked) {
      if (a.user != user) continue;
      const Acked*& last = a.done.deletion ? lastDeletion[a.done.path] : lastWrite[a.done.path];
      if (!last || last->done.counter < a.done.counter) last = &a;
    }
    for (const auto& [path, written] : lastWrite) {
      if (unanchored.count(key(user, path))) continue;
      auto row = cloud.find(path);
      ASSERT_NE(row, cloud.end()) << path.toStdString() << " of user " << user << " (c" << written->done.counter
                                  << " on device " << written->device << ") is not in the cloud";
      const bool deleted = row->second.contains("status") && row->second["status"] == "deleted";
      if (deleted) {
        // A deletion given up with its device's restart still deleted the row there, and that tombstone
        // reaches the cloud at the next start.
        EXPECT_TRUE(issuedDeletions[user].count(path)) << path.toStdString() << " deleted without a deletion";
        continue;
      }
      const qint64 held = testing::counterOf(path, row->second);
      if (held >= written->done.counter) continue;
      auto heldAt = timeOfCounter.find(held);
      const bool concurrent =
          heldAt != timeOfCounter.end() && std::llabs(heldAt->second - written->atMs) <= kConcurrentMs;
      EXPECT_TRUE(concurrent) << path.toStdString() << " lost c" << written->done.counter << ": " << row->second.dump();
    }
    for (const auto& [path, deletion] : lastDeletion) {
      if (unanchored.count(key(user, path))) continue;
      if (lastWrite.count(path) && lastWrite[path]->done.counter > deletion->done.counter) continue;
      EXPECT_EQ(cloud.at(path)["status"], "deleted") << path.toStdString();
    }
  }

  // No device holds a row of the other user's edits.
  std::set<qint64> secondUserCounters;
  for (const Acked& a : acked) {
    if (a.user == 1) secondUserCounters.insert(a.done.counter);
  }
  for (Device& d : devices) {
    for (const auto& [path, row] : testing::localPlannerData(d.stack->database())) {
      EXPECT_FALSE(secondUserCounters.count(testing::counterOf(path, row))) << path.toStdString();
    }
  }
  std::cout << replay << ": " << steps << " steps, " << acked.size() << " edits, " << cuts << " cuts, " << restarts
            << " restarts (" << offlineStarts << " offline, " << skewed << " with a wrong clock), " << emulatorRestarts
            << " store restarts, " << switches << " user switches, " << badPaths.size() << " bad documents, "
            << unanchored.size() << " documents edited on an unanchored clock" << std::endl;
}

}  // namespace
}  // namespace tarvo
