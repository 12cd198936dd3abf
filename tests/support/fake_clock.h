#pragma once

#include "platform/clock.h"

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

}  // namespace tarvo::testing
