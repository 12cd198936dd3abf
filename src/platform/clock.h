#pragma once

#include <QDateTime>

namespace tarvo {

// Source of the current time. Services take a Clock so tests can fix and move time.
class Clock {
 public:
  virtual ~Clock() = default;
  virtual QDateTime now() const = 0;
};

class SystemClock final : public Clock {
 public:
  QDateTime now() const override { return QDateTime::currentDateTime(); }
};

// The clock of the running application.
const Clock& systemClock();

}  // namespace tarvo
