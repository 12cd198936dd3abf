#pragma once

// The writes behind a night's managed sleep, shared by the weekly grid and the day view: derive the night's
// wake time and bedtime from a day's stored sleep hours, store them in the week's template, and rewrite the
// night's "_managed_sleep_" blocks. Every function holds the repository it was given (never a page), so a
// rewrite that has started finishes when its page has gone.
//
//   const SleepTimes t = co_await deriveSleepTimes(repo, day, hours);
//   co_await saveSleepTimes(repo, t);
//   co_await rewriteManagedSleepNight(repo, day, t.bedtime, t.wake, isKorean ? "수면" : "Sleep", hours);

#include "data/repositories/planner_repository_interface.h"

#include <qcoro/qcorotask.h>

#include <QDate>
#include <QString>

#include <memory>
#include <optional>

namespace tarvo {

struct SleepTimes {
  QDate monday;  // the week whose template holds the day's fields
  int weekday = 1;
  QString wake;
  QString bedtime;
};

// Template keys of a day's bedtime and wake time ("day_3_bedtime").
QString bedtimeKey(int weekday);
QString waketimeKey(int weekday);

// The day's wake time (its first ordinary block, else the stored wake time, else 07:00) and the bedtime
// that gives `hours` of sleep before it.
QCoro::Task<SleepTimes> deriveSleepTimes(std::shared_ptr<PlannerRepositoryInterface> repo, QDate day, double hours);

// Stores the bedtime and wake time in the day's template fields.
QCoro::Task<> saveSleepTimes(std::shared_ptr<PlannerRepositoryInterface> repo, SleepTimes times);

// Deletes, one after another, the blocks of the night ending on `day` (managedSleepBlockIdsToClear of the day
// before and the day) and creates the blocks from bedtime to wake time, evening first (title, category
// "_managed_sleep_", priority 1). With `hours`: when that night would not last round(hours × 60) minutes on
// the wall clock, the old night is deleted, nothing is created and a "[DEBUG_SLEEP] " line says why.
QCoro::Task<> rewriteManagedSleepNight(std::shared_ptr<PlannerRepositoryInterface> repo, QDate day, QString bedtime,
                                       QString wake, QString title, std::optional<double> hours = std::nullopt);

// Deletes the blocks of the night ending on `day`, as above, and creates none.
QCoro::Task<> clearManagedSleepNight(std::shared_ptr<PlannerRepositoryInterface> repo, QDate day);

}  // namespace tarvo
