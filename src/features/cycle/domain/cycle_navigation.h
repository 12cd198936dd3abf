#pragma once

#include <QDate>
#include <QDateTime>
#include <QString>

namespace tarvo {

// Which cycle a cycle, plan or review screen shows and how it is titled, dated and labelled with the
// current week. Each screen keeps its own value; nothing of it is stored.
//
// Weeks are counted from 1 January: the week holding 1 January is week 1 of a cycle, the count runs on
// modulo 13 through the year, and the days of the old year before 1 January's week keep the old count.
// A move steps the start by 91 days and takes the current week afresh. All dates are local calendar dates.
class CycleNavigation {
 public:
  // The cycle that holds today.
  static CycleNavigation ofToday(const QDate& today);
  // The cycle that holds the local calendar date of the instant.
  static CycleNavigation ofNow(const QDateTime& now);
  // The cycle starting at `start` as seen on `today`.
  static CycleNavigation startingAt(const QDate& start, const QDate& today);

  // One cycle back (-1) or forward (+1); the current week is taken again for `today`.
  void move(int delta, const QDate& today);

  const QDate& start() const { return start_; }
  // Last day of the cycle: start + 90 days.
  QDate end() const;
  // Monday of week n (1..13).
  QDate weekStart(int weekNumber) const;
  // 1..13: the week of the shown cycle that holds this Monday; -1 when it lies outside the cycle.
  int currentWeekNum() const { return currentWeekNum_; }
  // The number the date rule gives the start (PlannerDateUtils::cycleIndexForStart).
  int cycleIndex() const;

  // "2026 Cycle 1": the start's year and its cycle of that year counted from the Monday on or before
  // 1 January (5 for a cycle starting in the last days of December).
  static QString titleForStart(const QDate& start);
  // "1/5": month and day without leading zeros.
  static QString dateLabel(const QDate& date);

  QString title() const { return titleForStart(start_); }
  // "10/6 – 1/4" (an en dash between blanks).
  QString rangeLabel() const;
  // "10/6–1/4" (no blanks).
  QString compactRangeLabel() const;
  // "W3 / 13", or empty when the current week lies outside the cycle.
  QString weekLabel() const;

  bool operator==(const CycleNavigation&) const = default;

 private:
  CycleNavigation(QDate start, int currentWeekNum) : start_(start), currentWeekNum_(currentWeekNum) {}
  static int weekNumberOf(const QDate& start, const QDate& today);

  QDate start_;
  int currentWeekNum_ = -1;
};

}  // namespace tarvo
