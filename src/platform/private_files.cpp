#include "platform/private_files.h"

#include "platform/log.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace tarvo {

namespace {

constexpr mode_t kPrivateFolder = 0700;
constexpr mode_t kPrivateFile = 0600;
// A SQLite file and the files SQLite keeps beside it.
constexpr const char* kDatabaseFileSuffixes[] = {"", "-wal", "-shm", "-journal"};

QString octal(mode_t mode) { return QStringLiteral("%1").arg(uint(mode & 07777), 4, 8, QLatin1Char('0')); }

// Sets `path` to `wanted` when its mode differs in the group and other bits or lacks the owner's; logs it.
bool tighten(const QString& path, mode_t wanted) {
  const QByteArray native = QFile::encodeName(path);
  struct stat st {};
  if (::lstat(native.constData(), &st) != 0) return errno == ENOENT;
  if (S_ISLNK(st.st_mode)) return true;  // a link is left as it is: its target is not ours to change
  const mode_t current = st.st_mode & 07777;
  if ((current & 0077) == 0 && (current & wanted) == wanted) return true;
  if (::chmod(native.constData(), wanted) != 0) {
    logLine(QStringLiteral("Private files: %1 is %2 and could not be set to %3: %4")
                .arg(path, octal(current), octal(wanted), QString::fromLocal8Bit(std::strerror(errno))));
    return false;
  }
  logLine(QStringLiteral("Private files: %1 was %2, now %3").arg(path, octal(current), octal(wanted)));
  return true;
}

}  // namespace

bool makePrivateFolder(const QString& folder) {
  if (folder.isEmpty()) return false;
  // Every folder made here is the user's own from the start; the nearest existing one is left as it is,
  // unless it is `folder` itself.
  QStringList missing;
  QString at = QDir::cleanPath(QFileInfo(folder).absoluteFilePath());
  while (!QFileInfo(at).exists()) {
    missing.prepend(at);
    const QString parent = QFileInfo(at).absolutePath();
    if (parent == at) break;
    at = parent;
  }
  for (const QString& path : missing) {
    if (::mkdir(QFile::encodeName(path).constData(), kPrivateFolder) != 0 && errno != EEXIST) return false;
    ::chmod(QFile::encodeName(path).constData(), kPrivateFolder);
  }
  if (!QFileInfo(folder).isDir()) return false;
  tighten(folder, kPrivateFolder);  // a folder that cannot be changed (read-only medium) is still used
  return true;
}

bool preparePrivateDatabaseFile(const QString& path) {
  if (!makePrivateFolder(QFileInfo(path).absolutePath())) return false;
  const QByteArray native = QFile::encodeName(path);
  // O_EXCL: an existing file is never truncated; it is only tightened below.
  const int fd = ::open(native.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, kPrivateFile);
  if (fd >= 0) {
    ::fchmod(fd, kPrivateFile);  // the umask may have taken bits the owner needs
    ::close(fd);
  }
  for (const char* suffix : kDatabaseFileSuffixes) tightenPrivateFile(path + QLatin1String(suffix));
  return true;
}

void tightenPrivateFile(const QString& path) { tighten(path, kPrivateFile); }

QStringList removeDatabaseFiles(const QString& path) {
  QStringList removed;
  for (const char* suffix : kDatabaseFileSuffixes) {
    QFile file(path + QLatin1String(suffix));
    if (file.exists() && file.remove()) removed << QFileInfo(file.fileName()).fileName();
  }
  return removed;
}

}  // namespace tarvo
