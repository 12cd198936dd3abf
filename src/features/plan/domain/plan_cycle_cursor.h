#pragma once

#include "features/cycle/domain/cycle_navigation.h"

#include <QDate>

namespace tarvo {

// The twelve-week plan's position: the shown cycle and the index under which its record is read and
// created. The index starts as the date rule numbers the cycle of today and then moves by one per step,
// never numbered again from the new start. Across a year end it can therefore differ from the number the
// cycle and review screens give the same start (and go on to 0 and below when stepping back).
class PlanCycleCursor {
 public:
  static PlanCycleCursor ofToday(const QDate& today) {
    const CycleNavigation nav = CycleNavigation::ofToday(today);
    return PlanCycleCursor(nav, nav.cycleIndex());
  }

  void move(int delta, const QDate& today) {
    index_ += delta;
    nav_.move(delta, today);
  }

  const CycleNavigation& navigation() const { return nav_; }
  int cycleIndex() const { return index_; }

 private:
  PlanCycleCursor(CycleNavigation nav, int index) : nav_(nav), index_(index) {}

  CycleNavigation nav_;
  int index_;
};

}  // namespace tarvo
