/*
 * Pins the TZ environment variable to the zone a link stands for and raises a generation number
 * when that changes, so a reader can tell that local times need working out again. The watch
 * repeats the pinning on file system events and runs its callback only when TZ really changed.
 */
#include "platform/runtime/local_time_zone.h"

#include <QByteArray>
#include <QFile>
#include <QFileInfo>

#include <atomic>
#include <cstdlib>
#include <ctime>
#include <mutex>

namespace tarvo::runtime {
namespace {

std::atomic<quint64> zoneGeneration{0};
std::mutex pinMutex;
QByteArray pinnedValue;  // TZ as this process pinned it last; empty before the first pin

QString zoneInfoFolder() {
  const QByteArray given = qgetenv("TZDIR");
  return given.isEmpty() ? QStringLiteral("/usr/share/zoneinfo") : QFile::decodeName(given);
}

// The value of TZ that names the zone the link stands for.
QByteArray zoneValueFor(const QString& zoneLink) {
  // A link to /usr/share/zoneinfo/Europe/Paris gives "Europe/Paris", provided that name leads back
  // to the same file in the zone folder in use. Otherwise the value is ":" and the link's path,
  // which makes the C library read that file.
  const QFileInfo link(zoneLink);
  if (link.isSymLink()) {
    const QString target = link.canonicalFilePath();
    const QString marker = QStringLiteral("/zoneinfo/");
    const qsizetype at = target.lastIndexOf(marker);
    if (at >= 0) {
      const QString name = target.mid(at + marker.size());
      if (!name.isEmpty() && QFileInfo(zoneInfoFolder() + QLatin1Char('/') + name).canonicalFilePath() == target)
        return QFile::encodeName(name);
    }
  }
  return ':' + QFile::encodeName(zoneLink);
}

// True when TZ changed.
bool pin(const QString& zoneLink) {
  const std::lock_guard lock(pinMutex);
  const char* given = std::getenv("TZ");
  // A TZ that differs from the last pinned value, or exists before the first pin, was set
  // elsewhere and wins.
  if (given != nullptr && (pinnedValue.isEmpty() || pinnedValue != given)) return false;
  const QByteArray value = zoneValueFor(zoneLink);
  if (given != nullptr && value == given) return false;
  setenv("TZ", value.constData(), 1);
  tzset();
  pinnedValue = value;
  // Raised after tzset, so whoever sees the new number finds the new zone in force.
  zoneGeneration.fetch_add(1, std::memory_order_release);
  return true;
}

}  // namespace

void pinLocalTimeZone(const QString& zoneLink) { pin(zoneLink); }

quint64 localTimeZoneGeneration() { return zoneGeneration.load(std::memory_order_acquire); }

void noteLocalTimeZoneChanged() {
  tzset();
  zoneGeneration.fetch_add(1, std::memory_order_release);
}

SystemTimeZoneWatch::SystemTimeZoneWatch(const QString& zoneLink, std::function<void()> changed)
    : link_(zoneLink), changed_(std::move(changed)) {
  // The folder is watched too, since a link that is replaced or created later shows up as a change
  // there.
  watcher_.addPath(QFileInfo(zoneLink).absolutePath());
  if (QFileInfo::exists(zoneLink)) watcher_.addPath(zoneLink);
  QObject::connect(&watcher_, &QFileSystemWatcher::directoryChanged, &watcher_, [this] { check(); });
  QObject::connect(&watcher_, &QFileSystemWatcher::fileChanged, &watcher_, [this] { check(); });
}

void SystemTimeZoneWatch::check() {
  // A replaced link drops out of the watch; watch the new one.
  if (QFileInfo::exists(link_) && !watcher_.files().contains(link_)) watcher_.addPath(link_);
  // Several events for one change lead to one callback, as pin returns false once the value
  // matches.
  if (pin(link_) && changed_) changed_();
}

}  // namespace tarvo::runtime
