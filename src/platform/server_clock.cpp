#include "platform/server_clock.h"

#include <cstdlib>

namespace tarvo {

ServerClock::ServerClock(std::shared_ptr<const Clock> local) : local_(std::move(local)) {}

QDateTime ServerClock::now() const {
  const qint64 offset = offsetMs_.load();
  const QDateTime local = local_->now();
  return offset == 0 ? local : local.addMSecs(offset);
}

void ServerClock::noteServerTime(const QDateTime& serverTime, std::chrono::milliseconds roundTrip) {
  if (!serverTime.isValid()) return;
  const qint64 localAtReport = local_->now().toMSecsSinceEpoch() - roundTrip.count() / 2;
  const qint64 estimate = serverTime.toMSecsSinceEpoch() - localAtReport;
  const qint64 current = offsetMs_.load();
  const qint64 precision = roundTrip.count() > 0 ? roundTrip.count() : -1;
  const qint64 inUse = offsetRoundTripMs_.load();
  // The estimate is good to half the round trip; a time the service pushed (the listen stream's, perhaps
  // read a while after it was sent) counts only for a larger difference once another is known.
  const qint64 uncertainty = precision > 0 ? precision / 2 : (known_.load() ? kStreamUncertaintyMs : 0);
  if (std::llabs(estimate - current) > kToleranceMs + uncertainty) {
    offsetMs_.store(estimate);
    offsetRoundTripMs_.store(precision);
  } else if (current != 0 && precision > 0 && (inUse < 0 || precision < inUse)) {
    offsetMs_.store(estimate);
    offsetRoundTripMs_.store(precision);
  }
  known_.store(true);
}

std::optional<qint64> ServerClock::offsetMs() const {
  if (!known_.load()) return std::nullopt;
  return offsetMs_.load();
}

}  // namespace tarvo
