#pragma once

#include <QDateTime>

#include <optional>

namespace tarvo {

// What a clock knows of the document store's time.
struct StoreTimeOffset {
  // The clock follows the store's time (ServerClock): its readings are the device's own clock set right by
  // the offset below, once it has heard the store's time.
  bool followed = false;
  // Milliseconds the clock adds to the device's own clock; none until it has heard the store's time.
  std::optional<qint64> ms;
};

// Source of the current time. Services take a Clock so tests can fix and move time.
class Clock {
 public:
  virtual ~Clock() = default;
  virtual QDateTime now() const = 0;
  // A clock knows no offset to the store's time unless it follows it: its readings are taken as they are.
  virtual StoreTimeOffset storeOffset() const { return {}; }
};

class SystemClock final : public Clock {
 public:
  QDateTime now() const override { return QDateTime::currentDateTime(); }
};

// The clock of the running application.
const Clock& systemClock();

}  // namespace tarvo
