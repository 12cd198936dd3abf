// The day page's sleep monitor: the night's stored hours and the seven days before it, and what the chip,
// the figures, the chart and the ring show. The sleep-hours dialog, the pickers and their writes are in
// daily_page_writes.cpp.
#include "features/daily/presentation/daily_page_state.h"

#include "core/widgets/sleep_hours_editor_model.h"
#include "features/daily/application/daily_sleep_rules.h"
#include "platform/log.h"
#include "platform/run_detached.h"
#include "platform/runtime/error_hook.h"

#include <QLocale>
#include <QRegularExpression>
#include <QTime>

#include <algorithm>

namespace tarvo {

void DailyPageState::loadSleepForDay() {
  if (!isReady() || !selectedDate_.isValid()) return;
  runGuarded(loadSleep(++sleepLoad_), QStringLiteral("DailyPage.loadSleep"));
}

QCoro::Task<> DailyPageState::loadSleep(quint64 load) {
  QPointer<PageState> self = guardedSelf();
  const std::shared_ptr<PlannerRepositoryInterface> repo = repository();
  const QDate day = selectedDate_;
  const QDate next = day.addDays(1);
  try {
    const SleepHours near = co_await repo->getSleepHoursForRange(day, next.addDays(1));
    if (!self || dialogOpen_ || load != sleepLoad_) co_return;
    const QDate from = day.addDays(-6);
    const QDate to = day.addDays(1);
    const SleepHours week = co_await repo->getSleepHoursForRange(from, to);
    // From the evening before the first day: the night ending on it starts then.
    const QList<PlannerTimeBlock> blocks =
        co_await repo->getTimeBlocksForRange(from.addDays(-1).startOfDay(), to.startOfDay());
    if (!self || load != sleepLoad_) co_return;
    const SevenDaySleep seven = sevenDaySleep(blocks, week, day);
    sleepHoursToday_ = storedSleepHours(near, day);
    sleepHoursNextDay_ = storedSleepHours(near, next);
    sevenDayValues_ = seven.values;
    sevenDayAverage_ = seven.average;
    nextDayFirstBlockStart_.reset();
    emit sleepChanged();
    refreshGrid();
    if (sleepHoursNextDay_ && *sleepHoursNextDay_ > 0)
      runDetached(loadCarryOver(load, next), QStringLiteral("DailyPage.loadCarryOver"));
  } catch (...) {
    logLine(QStringLiteral("Error loading sleep data: ") + runtime::describeError(std::current_exception()));
  }
}

QString DailyPageState::sleepChipText() const {
  return sleepHoursToday_ ? SleepHoursEditorModel::formatHours(*sleepHoursToday_) : QStringLiteral("-");
}

QString DailyPageState::bedtime() const {
  if (!selectedDate_.isValid()) return {};
  return dailyBedAndWake(template_, blocks_, selectedDate_, sleepHoursToday_).first;
}

QString DailyPageState::wakeTime() const {
  if (!selectedDate_.isValid()) return {};
  return dailyBedAndWake(template_, blocks_, selectedDate_, sleepHoursToday_).second;
}

namespace {

// A time of day in the system's short form, 12- or 24-hour as the system is set, without seconds (the
// C locale's short form has them).
QString shortClock(const QString& text) {
  const QTime t = QTime::fromString(text, QStringLiteral("H:m"));
  if (!t.isValid()) return text;
  const QLocale system = QLocale::system();
  QString format = system.timeFormat(QLocale::ShortFormat);
  format.remove(QRegularExpression(QStringLiteral("[:.]s+")));
  return system.toString(t, format);
}

QString oneDecimal(double hours) { return QString::number(hours, 'f', 1) + QStringLiteral("h"); }

}  // namespace

QString DailyPageState::bedtimeLabel() const { return shortClock(bedtime()); }
QString DailyPageState::wakeTimeLabel() const { return shortClock(wakeTime()); }

QString DailyPageState::nightText() const {
  if (!selectedDate_.isValid()) return {};
  return oneDecimal(sleepMonitorFigures(bedtime(), wakeTime(), blocks_, selectedDate_, sleepHoursToday_).night);
}

QString DailyPageState::napText() const {
  if (!selectedDate_.isValid()) return {};
  return oneDecimal(sleepMonitorFigures(bedtime(), wakeTime(), blocks_, selectedDate_, sleepHoursToday_).nap);
}

QString DailyPageState::totalText() const {
  if (!selectedDate_.isValid()) return {};
  return oneDecimal(sleepMonitorFigures(bedtime(), wakeTime(), blocks_, selectedDate_, sleepHoursToday_).total());
}

bool DailyPageState::showNap() const {
  if (!selectedDate_.isValid()) return false;
  return sleepMonitorFigures(bedtime(), wakeTime(), blocks_, selectedDate_, sleepHoursToday_).nap > 0;
}

QStringList DailyPageState::chartLabels() const {
  return selectedDate_.isValid() ? sleepChartLabels(selectedDate_) : QStringList();
}

QString DailyPageState::averageText() const { return oneDecimal(sevenDayAverage_); }

double DailyPageState::ringProgress() const { return std::clamp(sevenDayAverage_ / 8, 0.0, 1.0); }

}  // namespace tarvo
