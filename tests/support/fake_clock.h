#pragma once

#include "platform/clock.h"

#include <atomic>

namespace tarvo::testing {

// A clock that stands still until the test moves it.
class FakeClock final : public Clock {
 public:
  explicit FakeClock(QDateTime now = QDateTime(QDate(2026, 3, 30), QTime(9, 0))) : now_(std::move(now)) {}
  QDateTime now() const override { return now_; }
  void setNow(QDateTime now) { now_ = std::move(now); }
  void advance(qint64 ms) { now_ = now_.addMSecs(ms); }

 private:
  QDateTime now_;
};

// The system's clock moved by a settable amount, as on a device whose clock is wrong. Safe to read from any
// thread.
class SkewedClock final : public Clock {
 public:
  QDateTime now() const override { return QDateTime::currentDateTime().addMSecs(skewMs_.load()); }
  void setSkew(qint64 ms) { skewMs_.store(ms); }
  qint64 skew() const { return skewMs_.load(); }

 private:
  std::atomic<qint64> skewMs_{0};
};

}  // namespace tarvo::testing
