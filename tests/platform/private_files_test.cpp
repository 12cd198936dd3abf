// The planner store, its write-ahead files and each user's write queue are this user's alone: made with
// mode 0600 in folders of mode 0700 whatever the umask, and tightened (and the change logged) when an
// earlier version left them readable by others.

#include "data/local/connection/app_database.h"
#include "platform/firebase/firestore/firestore_client.h"
#include "platform/private_files.h"
#include "support/async.h"
#include "support/log_capture.h"
#include "support/sqlite_file.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcessEnvironment>
#include <QTemporaryDir>

#include <sys/stat.h>

#include <functional>

namespace tarvo {
namespace {

using testing::await;
using testing::spinUntil;

int modeOf(const QString& path) {
  struct stat st {};
  if (::stat(QFile::encodeName(path).constData(), &st) != 0) return -1;
  return int(st.st_mode & 07777);
}

// The umask of a careless session for the test's duration.
struct Umask {
  explicit Umask(mode_t mask) : previous(::umask(mask)) {}
  ~Umask() { ::umask(previous); }
  mode_t previous;
};

// Opens a file the way the application does and keeps it open (a write made, so the write-ahead files
// exist) until the returned closer runs.
using Opener = std::function<std::function<void()>(const QString& path)>;

std::function<void()> openPlannerStore(const QString& path) {
  static int opened = 0;
  const QString day = QStringLiteral("2026-03-%1").arg(++opened, 2, 10, QLatin1Char('0'));
  auto db = std::make_shared<AppDatabase>(path);
  await(db->insert(LocalSleepCompanion::insert(day, day, "u")));
  return [db] { await(db->close()); };
}

std::function<void()> openWriteQueue(const QString& path) {
  firestore::ClientSettings settings = firestore::ClientSettings::forProject("p", QProcessEnvironment());
  settings.emulatorHost = QStringLiteral("127.0.0.1:9");  // never reached
  settings.writeQueuePath = path;
  auto client = std::make_shared<firestore::FirestoreClient>(settings, nullptr);
  // The queue opens its file on a thread of its own, which makes the two write-ahead files one after the
  // other.
  EXPECT_TRUE(spinUntil([&] { return QFile::exists(path + "-wal") && QFile::exists(path + "-shm"); }))
      << "the queue file was not opened";
  return [client]() mutable { client.reset(); };
}

TEST(PrivateFilesTest, StoreAndWriteQueueAreMadeForTheUserAloneAndOlderOnesTightened) {
  const Umask careless(022);
  struct Case {
    const char* name;
    Opener open;
    QString relativePath;
  };
  const std::vector<Case> cases{
      {"planner store", openPlannerStore, "data/Tarvo Planner/tarvo_planner.sqlite"},
      {"write queue", openWriteQueue, "data/Tarvo Planner/firestore/0123abcd.sqlite"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    QTemporaryDir home;
    const QString path = home.filePath(c.relativePath);
    const QString folder = QFileInfo(path).absolutePath();

    // A first start: every folder it makes is 0700, the files 0600 (the write-ahead files while in use).
    {
      std::function<void()> close = c.open(path);
      for (QString at = folder; at != home.path(); at = QFileInfo(at).absolutePath()) {
        EXPECT_EQ(modeOf(at), 0700) << at.toStdString();
      }
      for (const char* suffix : {"", "-wal", "-shm"}) EXPECT_EQ(modeOf(path + suffix), 0600) << suffix;
      close();
    }

    // Files an earlier version left readable by others (and another user's queue beside them) are
    // tightened at the next start, and each change is said.
    const QString neighbour = folder + "/other-user.sqlite";
    {
      QFile f(neighbour);
      ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    ASSERT_TRUE(QFile::exists(path));
    ASSERT_EQ(::chmod(QFile::encodeName(folder).constData(), 0755), 0);
    ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), 0644), 0);
    ASSERT_EQ(::chmod(QFile::encodeName(neighbour).constData(), 0664), 0);
    testing::LogCapture log;
    {
      std::function<void()> close = c.open(path);
      EXPECT_EQ(modeOf(folder), 0700);
      for (const char* suffix : {"", "-wal", "-shm"}) EXPECT_EQ(modeOf(path + suffix), 0600) << suffix;
      close();
    }
    const QStringList said = log.linesStartingWith("Private files: ");
    EXPECT_TRUE(said.contains("Private files: " + folder + " was 0755, now 0700")) << said.join('\n').toStdString();
    EXPECT_TRUE(said.contains("Private files: " + path + " was 0644, now 0600")) << said.join('\n').toStdString();
    const bool queue = c.relativePath.contains("firestore");
    EXPECT_EQ(modeOf(neighbour), queue ? 0600 : 0664) << "only the queue folder is the queue's own";
    EXPECT_EQ(said.contains("Private files: " + neighbour + " was 0664, now 0600"), queue);
  }
}

}  // namespace
}  // namespace tarvo
