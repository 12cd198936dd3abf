/*
 * Computes where the statistics screen stands in time and which dates, hours and label texts
 * follow from that. initial() places all three periods around a given moment; the other changes
 * copy the position and alter the copy, so a position in use is not modified. The selected period
 * decides which fields moved() shifts and which ones range() and the labels read. Ranges end on
 * the day after the last one shown, which is why the date labels step back a day.
 */
#include "features/stats/domain/stats_period.h"

#include "core/utils/number_format.h"

#include <array>

namespace tarvo {
namespace {

constexpr int kWeeksPerBlock = 13;
constexpr int kBlockDays = 91;
constexpr int kTwelveWeekDays = 84;

QString twoDigits(int n) { return QStringLiteral("%1").arg(n, 2, 10, QLatin1Char('0')); }

QString monthDay(const QDate& d) { return twoDigits(d.month()) + QLatin1Char('.') + twoDigits(d.day()); }

// month must be 1..12, as it indexes the table; the names stay English whatever the locale.
QString monthAbbreviation(int month) {
  static const std::array<const char*, 12> names = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                    "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  return QString::fromLatin1(names[static_cast<std::size_t>(month - 1)]);
}

}  // namespace

QString statsDateText(const QDate& date) {
  return QString::number(date.year()) + QLatin1Char('.') + twoDigits(date.month()) + QLatin1Char('.') +
         twoDigits(date.day());
}

StatsPosition StatsPosition::initial(const QDateTime& now) {
  const QDate today = now.toLocalTime().date();
  // dayOfWeek() is 1 for Monday, so this steps back to the week's Monday. Wednesday 2026-04-01
  // gives 2026-03-30, which is 88 days after 1 January: 12 whole weeks, so week 13 of a block
  // starting 84 days earlier, on 2026-01-05.
  const QDate monday = today.addDays(1 - today.dayOfWeek());
  // Whole weeks from 1 January to this Monday, truncated toward zero: a Monday in December before
  // 1 January counts as week 0 as well.
  const qint64 weeks = QDate(today.year(), 1, 1).daysTo(monday) / 7;
  // Adding the block length before the second remainder keeps the result in 0..12 even for a
  // negative week count, since % keeps the sign of its left operand.
  const int inBlock = static_cast<int>(((weeks % kWeeksPerBlock) + kWeeksPerBlock) % kWeeksPerBlock);

  StatsPosition p;
  p.period = StatsPeriod::week;
  p.weekNumber = inBlock + 1;
  p.cycleStart = monday.addDays(-7 * inBlock);
  p.monthStart = QDate(today.year(), today.month(), 1);
  p.twelveWeekStart = p.cycleStart;
  return p;
}

StatsPosition StatsPosition::withPeriod(StatsPeriod p) const {
  StatsPosition next = *this;
  next.period = p;
  return next;
}

StatsPosition StatsPosition::moved(int step) const {
  StatsPosition next = *this;
  switch (period) {
    case StatsPeriod::week: {
      // Leaving the block lands on the nearest week of the neighbouring one, so +1 from week 13
      // gives week 1 with cycleStart 91 days later. An overshoot is not carried over, so step must
      // be -1 or +1.
      int n = weekNumber + step;
      if (n < 1) {
        next.cycleStart = cycleStart.addDays(-kBlockDays);
        n = kWeeksPerBlock;
      } else if (n > kWeeksPerBlock) {
        next.cycleStart = cycleStart.addDays(kBlockDays);
        n = 1;
      }
      next.weekNumber = n;
      break;
    }
    case StatsPeriod::month: next.monthStart = monthStart.addMonths(step); break;
    // The step is 91 days but the span shows 84, so a week lies between neighbouring spans: 03.30
    // ~ 06.21 is followed by one starting on 06.29.
    case StatsPeriod::twelveWeeks: next.twelveWeekStart = twelveWeekStart.addDays(qint64(step) * kBlockDays); break;
  }
  return next;
}

StatsPosition StatsPosition::withWeek(int week) const {
  StatsPosition next = *this;
  next.weekNumber = week;
  return next;
}

StatsRange StatsPosition::range() const {
  switch (period) {
    case StatsPeriod::week: {
      const QDate start = cycleStart.addDays(7 * (weekNumber - 1));
      return {start, start.addDays(7)};
    }
    case StatsPeriod::month: return {monthStart, monthStart.addMonths(1)};
    case StatsPeriod::twelveWeeks: return {twelveWeekStart, twelveWeekStart.addDays(kTwelveWeekDays)};
  }
  return {};
}

double StatsPosition::availableHours() const {
  switch (period) {
    case StatsPeriod::week: return 168;
    case StatsPeriod::month: return monthStart.daysInMonth() * 24.0;
    case StatsPeriod::twelveWeeks: return 2016;
  }
  return 0;
}

QString StatsPosition::navigationLabel() const {
  switch (period) {
    case StatsPeriod::week: return QStringLiteral("Week %1").arg(weekNumber);
    case StatsPeriod::month:
      return QString::number(monthStart.year()) + QLatin1Char('.') + twoDigits(monthStart.month());
    case StatsPeriod::twelveWeeks:
      return monthDay(twelveWeekStart) + QStringLiteral(" ~ ") + monthDay(twelveWeekStart.addDays(kTwelveWeekDays - 1));
  }
  return {};
}

QString StatsPosition::periodLabel() const {
  const StatsRange r = range();
  const QString dates = statsDateText(r.start) + QStringLiteral(" ~ ") + statsDateText(r.end.addDays(-1));
  switch (period) {
    case StatsPeriod::week: return QStringLiteral("Week %1  \u2002").arg(weekNumber) + dates;
    case StatsPeriod::month:
      return QString::number(monthStart.year()) + QLatin1Char(' ') + monthAbbreviation(monthStart.month());
    case StatsPeriod::twelveWeeks: return dates + QStringLiteral(" (12-week cycle)");
  }
  return {};
}

QString StatsPosition::totalLabel() const {
  const QString hours = formatFixed(availableHours(), 0);
  switch (period) {
    case StatsPeriod::week: return QStringLiteral("Total 168h (1 week)");
    case StatsPeriod::month:
      return QStringLiteral("Total ") + hours + QStringLiteral("h (") + QString::number(monthStart.daysInMonth()) +
             QStringLiteral(" days)");
    case StatsPeriod::twelveWeeks: return QStringLiteral("Total ") + hours + QStringLiteral("h (12 weeks)");
  }
  return {};
}

}  // namespace tarvo
