#pragma once

#include "platform/clock.h"

#include <QDateTime>

#include <atomic>
#include <chrono>
#include <memory>
#include <optional>

namespace tarvo {

// A clock that follows the document store's: the local clock plus the offset estimated from the times the
// service reports (the commit time of a write, the read time of a read or of the listen stream). Until the
// first report, and while the local clock stays within kToleranceMs of the service's, it reads as the local
// clock. A report that moves the estimate by more than that (plus half the round trip of its call, the
// report's own uncertainty) replaces it: the first one, or the local clock was set. While a correction is in
// use, a report from a quicker call (a smaller round trip, so a closer estimate) refines it. Safe to read
// from any thread.
class ServerClock final : public Clock {
 public:
  static constexpr qint64 kToleranceMs = 1000;
  static constexpr qint64 kStreamUncertaintyMs = 60000;

  explicit ServerClock(std::shared_ptr<const Clock> local);

  QDateTime now() const override;
  // A time the service reported; `roundTrip` is the duration of the call that brought it, whose middle is
  // taken as the moment of the report (zero: a time the service pushed on its own, of unknown precision).
  void noteServerTime(const QDateTime& serverTime, std::chrono::milliseconds roundTrip = {});
  // Milliseconds to add to the local clock; none until the service reported a time.
  std::optional<qint64> offsetMs() const;
  StoreTimeOffset storeOffset() const override { return {true, offsetMs()}; }
  const Clock& local() const { return *local_; }

 private:
  std::shared_ptr<const Clock> local_;
  std::atomic<qint64> offsetMs_{0};
  std::atomic<bool> known_{false};
  // Round trip of the report behind the offset in use; none when it is unknown.
  std::atomic<qint64> offsetRoundTripMs_{-1};
};

}  // namespace tarvo
