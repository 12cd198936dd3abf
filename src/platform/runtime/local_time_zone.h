#pragma once

#include <QFileSystemWatcher>
#include <QString>

#include <functional>

namespace tarvo::runtime {

// Local time comes from the C library. With TZ unset, as on most desktops, the library looks at the system
// zone file again on every conversion, which makes each local-time conversion several times slower. This
// names the system zone in TZ, so conversions give the same results and the library keeps the zone it has
// read: the zone's name when the link (/etc/localtime) points into the zone-info folder at the file the
// library would read for that name ("Europe/Berlin"), else the link itself (":/etc/localtime"). A TZ that is
// set already is left alone unless it is this function's own earlier pin, which is brought up to date
// (SystemTimeZoneWatch). Call it first thing in main(), before any thread starts: it changes the
// environment. Later calls only replace the value of TZ, never add or remove it.
void pinLocalTimeZone(const QString& zoneLink = QStringLiteral("/etc/localtime"));

// A number that changes whenever the process's local zone may have changed. Caches of local-time answers
// (core/utils/local_time.h) keep it and drop what they hold when it moves.
quint64 localTimeZoneGeneration();
// Says that TZ was changed in this process (tests and benchmarks that switch zones), so the caches drop
// what they hold.
void noteLocalTimeZoneChanged();

// Follows the system zone while the program runs. Watches the folder of the zone link (the tools that set
// the zone replace the link there) and the link; when the zone named there differs from the one pinned,
// pins the new one, notes the change and calls `changed`. A TZ chosen by the user is never replaced.
// A zone file copied into place (not a link) keeps the pin on its path, and the C library reads a new
// content of it at the next start only.
class SystemTimeZoneWatch {
 public:
  explicit SystemTimeZoneWatch(const QString& zoneLink = QStringLiteral("/etc/localtime"),
                               std::function<void()> changed = {});

 private:
  void check();

  QString link_;
  std::function<void()> changed_;
  QFileSystemWatcher watcher_;
};

}  // namespace tarvo::runtime
