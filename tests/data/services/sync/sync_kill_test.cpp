// A device killed (SIGKILL) at random points: in a burst of writes, during its download, while cut off from
// the store. After a restart over the same files, every write whose call had completed is in its store, in
// the cloud and on another device of the same user, and all three hold the same rows.
//
// The points are drawn from a seed: TARVO_SYNC_SEED when set, else a fresh one; it is printed on failure.

#include "data/local/connection/app_database.h"
#include "data/services/cloud_document_layout.h"
#include "support/emulator_hosts.h"
#include "support/qt_printers.h"
#include "support/random_edits.h"
#include "support/sync_harness.h"
#include "support/sync_stack.h"
#include "support/tcp_proxy.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <map>

namespace tarvo {
namespace {

using testing::await;
using testing::eventually;
using testing::FakeAuthClient;
using testing::spinUntil;

const QString kProject = QStringLiteral("demo-tarvo-sync-kill");
// 2025-01-01T00:00Z: blocks of another device, outside the week that the writer edits.
constexpr qint64 kLastYear = 1735689600000LL;

class Child {
 public:
  // The child's log lines (its standard error) go to `logFile`, for the message of a failing wait.
  Child(const QStringList& arguments, const QString& logFile) : logFile_(logFile) {
    QObject::connect(&process_, &QProcess::readyReadStandardOutput, [this] {
      while (process_.canReadLine()) lines << QString::fromUtf8(process_.readLine()).trimmed();
    });
    process_.setProcessChannelMode(QProcess::SeparateChannels);
    process_.setStandardErrorFile(logFile);
    process_.start(QStringLiteral(TARVO_KILL_WRITER), arguments);
  }
  ~Child() {
    if (process_.state() != QProcess::NotRunning) kill();
  }
  int count(const QString& prefix) const {
    int n = 0;
    for (const QString& l : lines) n += l.startsWith(prefix);
    return n;
  }
  void kill() {
    process_.kill();  // SIGKILL
    process_.waitForFinished(10000);
  }
  void quit() {
    process_.closeWriteChannel();
    spinUntil([&] { return process_.state() == QProcess::NotRunning; }, 30000);
  }
  // What it printed, then the last lines it logged.
  std::string report() const {
    QFile file(logFile_);
    QStringList logged;
    if (file.open(QIODevice::ReadOnly | QIODevice::Text)) logged = QString::fromUtf8(file.readAll()).split('\n');
    return (lines.join('\n') + QStringLiteral("\n--- its log, last lines:\n") +
            logged.mid(logged.size() - 60).join('\n'))
        .toStdString();
  }
  QStringList lines;

 private:
  QString logFile_;
  QProcess process_;
};

class SyncKillTest : public ::testing::TestWithParam<const char*> {
 protected:
  SyncKillTest() {
    otherAuth->signIn(FakeAuthClient::user(uid));
    other.downloadAndStart(uid);
  }

  std::unique_ptr<Child> launch(const QString& mode) {
    const quint32 runSeed = random.generate();
    auto child = std::make_unique<Child>(
        QStringList{"--folder", dir.path(), "--project", kProject, "--uid", uid, "--host", proxy.address(), "--mode",
                    mode, "--seed", QString::number(runSeed), "--counter", QString::number(nextCounter)},
        dir.filePath(QStringLiteral("child%1.log").arg(nextCounter / 100000)));
    nextCounter += 100000;
    return child;
  }
  void collectAcks(const Child& child) {
    for (const QString& line : child.lines) {
      const QStringList parts = line.split(QLatin1Char(' '));
      if (parts.size() == 4 && parts[0] == "ACK")
        acks.push_back({parts[1].toLongLong(), parts[2], parts[3] == "delete"});
    }
  }

  struct Ack {
    qint64 counter;
    QString path;
    bool deletion;
  };
  const quint32 seed = testing::syncSeedFromEnvironment();
  QRandomGenerator random{seed};
  QTemporaryDir dir;
  QString uid = QStringLiteral("k") + firestore::generateDocumentId();
  std::shared_ptr<FakeAuthClient> otherAuth = std::make_shared<FakeAuthClient>();
  testing::SyncDevice other{kProject, otherAuth};
  testing::TcpProxy proxy{testing::firestoreEmulatorHost()};
  std::unique_ptr<firestore::FirestoreClient> owner = testing::ownerClient(kProject);
  qint64 nextCounter = 0;
  std::vector<Ack> acks;
};

TEST_P(SyncKillTest, EveryAcknowledgedWriteSurvivesTheKill) {
  const QString point = QString::fromLatin1(GetParam());
  SCOPED_TRACE(QStringLiteral("TARVO_SYNC_SEED=%1").arg(seed).toStdString());

  if (point == "download") {
    // Much for the device to download: another device's blocks.
    firestore::WriteBatch batch;
    for (int i = 0; i < 1500; ++i) {
      const QString id = QStringLiteral("other%1").arg(i);
      batch.set(cloudlayout::timeBlockDocument(uid, id),
                testing::fullBlockDocument(id, QStringLiteral("from elsewhere"), kLastYear + i * 900000LL));
      if (batch.size() == firestore::WriteBatch::kMaxWrites) await(owner->commit(std::exchange(batch, {})));
    }
    auto child = launch("write");
    const int killAt = 1 + static_cast<int>(random.bounded(1400));
    ASSERT_TRUE(spinUntil([&] {
      for (const QString& l : child->lines) {
        if (l.startsWith("PROGRESS ") && l.section(' ', 1, 1).toInt() >= killAt) return true;
      }
      return false;
    }));
    child->kill();
    EXPECT_EQ(child->count("SYNCING"), 0) << "killed in the middle of the download";
  }

  // Writes, then the kill: in the middle of a burst, or while cut off from the store.
  {
    auto child = launch("write");
    const int before = 5 + static_cast<int>(random.bounded(40));
    ASSERT_TRUE(spinUntil([&] { return child->count("ACK ") >= before; })) << child->report();
    if (point == "cut") {
      proxy.cut();
      const int more = child->count("ACK ") + 1 + static_cast<int>(random.bounded(10));
      spinUntil([&] { return child->count("ACK ") >= more; }, 3000);  // deletions wait for the store
    }
    child->kill();
    collectAcks(*child);
  }
  ASSERT_FALSE(acks.empty());
  proxy.restore();

  // Restarted over the same files, the device syncs until nothing is on its way.
  auto settling = launch("settle");
  ASSERT_TRUE(spinUntil([&] { return settling->count("IDLE") >= 3; })) << settling->report();
  QString difference;
  ASSERT_TRUE(eventually([&] {
    other.settle(uid);
    difference =
        testing::plannerDataDifference(testing::localPlannerData(*other.db), testing::cloudPlannerData(*owner, uid));
    return difference.isEmpty();
  })) << difference.toStdString();
  settling->quit();

  AppDatabase store(dir.filePath("tarvo_planner.sqlite"));
  const auto stored = testing::localPlannerData(store);
  const auto cloud = testing::cloudPlannerData(*owner, uid);
  EXPECT_EQ(testing::plannerDataDifference(stored, cloud), QString());
  EXPECT_EQ(testing::plannerDataDifference(testing::localPlannerData(*other.db), cloud), QString());

  // The last acknowledged write of each document, or a later one, is what all three hold.
  std::map<QString, Ack> last;
  for (const Ack& ack : acks) {
    if (!last.count(ack.path) || last[ack.path].counter < ack.counter) last[ack.path] = ack;
  }
  for (const auto& [path, ack] : last) {
    auto row = stored.find(path);
    ASSERT_NE(row, stored.end()) << path.toStdString();
    if (ack.deletion) {
      EXPECT_EQ(row->second["status"], "deleted") << path.toStdString();
    } else {
      EXPECT_GE(testing::counterOf(path, row->second), ack.counter) << path.toStdString() << " " << row->second.dump();
    }
  }
  await(store.close());
}

INSTANTIATE_TEST_SUITE_P(Points, SyncKillTest, ::testing::Values("burst", "download", "cut"));

}  // namespace
}  // namespace tarvo
