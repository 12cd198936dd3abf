#pragma once

// What the weekly grid adds to the shared time grid: the priority badges taken from the week's Focus and
// important Actions, and the sleep overlays drawn from the stored sleep hours of the shown days.

#include "core/widgets/time_grid_layout.h"
#include "data/models/planner_time_block.h"
#include "data/repositories/planner_repository_interface.h"
#include "platform/json.h"

#include <QDate>
#include <QList>
#include <QString>
#include <QStringList>

#include <array>
#include <optional>
#include <utility>

namespace tarvo {

// "P1" when the trimmed title equals the trimmed Focus text of the weekday of the block's local start,
// "P2" / "P3" when it equals the first / second important Action of that day, else empty. Exact after
// trimming.
QString resolvePriorityBadge(const Json& templateMap, const PlannerTimeBlock& block);
// The same against the Focus and Actions of a given weekday (1 = Monday ... 7 = Sunday): the day grid
// badges every block it shows, one that began the day before included, by the shown day.
QString priorityBadgeOnWeekday(const Json& templateMap, const QString& blockTitle, int weekday);

// The same badges for many blocks of one template: each weekday's Focus and important Actions are read
// from the template once, the first time a block of that weekday asks (a grid badges every block it lays
// out, on every change of the grid).
//   const PriorityBadges badges(template_);
//   in.badgeFor = [&badges](const PlannerTimeBlock& b) { return badges.forBlock(b); };
class PriorityBadges {
 public:
  explicit PriorityBadges(Json templateMap) : template_(std::move(templateMap)) {}
  QString forBlock(const PlannerTimeBlock& block) const;
  QString onWeekday(const QString& blockTitle, int weekday) const;

  // The titles a weekday's badges go to (trimmed): the Focus and the first two important Actions.
  struct DayTitles {
    QString focus;
    QStringList important;
  };

 private:
  Json template_;
  mutable std::array<std::optional<DayTitles>, 8> days_;  // by weekday, 1 to 7
};

// The sleep overlays of the shown days (and the carry-over of the day after the last one into the last
// column) between slots startSlot and endSlot.
QList<TimeGridOverlaySpan> weeklySleepOverlays(const QList<PlannerTimeBlock>& blocks, const QList<QDate>& days,
                                               const SleepHours& sleepHours, int startSlot, int endSlot,
                                               const QString& label);

}  // namespace tarvo
