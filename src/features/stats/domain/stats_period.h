#pragma once

#include <QDate>
#include <QDateTime>
#include <QString>

namespace tarvo {

// The span the statistics screen shows.
enum class StatsPeriod { week, month, twelveWeeks };

// Start (included) and end (excluded) of a shown span, as local calendar dates.
struct StatsRange {
  QDate start;
  QDate end;

  QDateTime startTime() const { return start.startOfDay(); }
  QDateTime endTime() const { return end.startOfDay(); }
  // Calendar days from start to end.
  int dayCount() const { return static_cast<int>(start.daysTo(end)); }
  bool operator==(const StatsRange&) const = default;
};

// Where the statistics screen stands: the selected period and the position of each period, which move
// independently. Weeks are counted in 13-week blocks anchored on the Monday of the week holding 1 January
// of the current year; they do not follow the planner's cycles. A plain value: every change gives a new one.
struct StatsPosition {
  StatsPeriod period = StatsPeriod::week;
  int weekNumber = 1;     // 1..13 within the block
  QDate cycleStart;       // Monday of week 1 of the block holding the shown week
  QDate monthStart;       // first day of the shown month
  QDate twelveWeekStart;  // first day of the shown twelve-week span

  // The position on opening at local time `now`: week mode on the current week, the current month, and a
  // twelve-week span starting with the current 13-week block.
  static StatsPosition initial(const QDateTime& now);

  // Another period selected; the positions stay.
  StatsPosition withPeriod(StatsPeriod p) const;
  // One step (-1 or +1) of the selected period: a week within the 13-week block (leaving it moves the
  // block by 91 days), a month, or a twelve-week span by 91 days.
  StatsPosition moved(int step) const;
  // A week of the current 13-week block chosen in the week picker.
  StatsPosition withWeek(int week) const;

  StatsRange range() const;
  // Hours the span offers: 168 a week (also on clock-change weeks), 24 per day of the month, 2016 for
  // twelve weeks.
  double availableHours() const;

  // "Week 3", "2026.03" or "03.30 ~ 06.21".
  QString navigationLabel() const;
  // "Week 3  \u2002" + the dates, "2026 Mar", or the dates + " (12-week cycle)".
  QString periodLabel() const;
  // "Total 168h (1 week)", "Total 744h (31 days)" or "Total 2016h (12 weeks)".
  QString totalLabel() const;

  bool operator==(const StatsPosition&) const = default;
};

// "2026.03.30".
QString statsDateText(const QDate& date);

}  // namespace tarvo
