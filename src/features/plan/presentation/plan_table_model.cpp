/*
 * Turns a cycle, today's date and the weekly templates into the thirteen rows of the plan table,
 * and a width into its column geometry. The two paths are independent: update() and updateWeek()
 * build rows through planWeekRow(), while setWidth() recomputes the columns that headers() hands
 * out as maps. The model remembers the cycle start, current week and day its rows were built for,
 * and updateWeek() uses these to decide whether replacing one row is enough.
 */
#include "features/plan/presentation/plan_table_model.h"

#include "data/utils/planner_date_utils.h"
#include "features/plan/domain/plan_template_sections.h"

#include <QVariantMap>

namespace tarvo {
namespace {

const char* const kDayNames[] = {"Mon", "Tue", "Wed", "Thu", "Fri", "Sat", "Sun"};

// weekIndex counts from 0 and currentWeekNum from 1, hence the + 1. The current week is tested
// first, so in week 13 the row with index 12 gets currentWeekFill, not strategyWeekFill.
QString fillRoleOf(int weekIndex, int currentWeekNum) {
  if (currentWeekNum == weekIndex + 1) return QStringLiteral("currentWeekFill");
  if (weekIndex == 12) return QStringLiteral("strategyWeekFill");
  return weekIndex % 2 == 0 ? QStringLiteral("weekRowFill") : QStringLiteral("weekRowAltFill");
}

}  // namespace

// At width 618 the label takes 44 and leaves 574, split into 7 + 3 shares of 57.4; the last column
// then starts at 445.8 and is 172.2 wide, ending at 618. A width below the label's, negative
// included, leaves rest at 0: the label keeps its 44 and the last column has no width.
PlanTableColumns planTableColumns(double width) {
  PlanTableColumns c;
  c.width = std::max(0.0, width);
  const double rest = std::max(0.0, c.width - PlanTableColumns::kLabelWidth);
  c.compact = c.width < PlanTableColumns::kFullLayoutMinWidth;
  c.headers.append({QStringLiteral("Week"), 0, PlanTableColumns::kLabelWidth});
  if (c.compact) {
    c.dayWidth = 0;
    c.oneThingX = PlanTableColumns::kLabelWidth;
    c.oneThingWidth = rest;
  } else {
    const double share = rest / (PlanTableColumns::kDayShares + PlanTableColumns::kOneThingShares);
    c.dayWidth = share;
    for (int k = 0; k < PlanTableColumns::kDayShares; ++k) {
      c.headers.append({QString::fromLatin1(kDayNames[k]), PlanTableColumns::kLabelWidth + k * share, share});
    }
    c.oneThingX = PlanTableColumns::kLabelWidth + PlanTableColumns::kDayShares * share;
    c.oneThingWidth = PlanTableColumns::kOneThingShares * share;
  }
  c.headers.append({QStringLiteral("One Week One Goal"), c.oneThingX, c.oneThingWidth});
  return c;
}

PlanWeekRow planWeekRow(const CycleNavigation& nav, const QDate& today, const WeeklyTemplates& templates, int i) {
  static const Json none = Json::object();
  const QDate weekStart = nav.start().addDays(7LL * i);
  PlanWeekRow row;
  row.weekIndex = i;
  row.weekKey = weekKey(weekStart);
  row.strategy = i == 12;
  row.current = nav.currentWeekNum() == i + 1;
  row.label = row.strategy ? QStringLiteral("Review") : QString::number(i + 1);
  row.fillRole = fillRoleOf(i, nav.currentWeekNum());
  const auto found = templates.constFind(row.weekKey);
  const Json& weekTemplate = found == templates.constEnd() ? none : found.value();
  row.oneThing = plan_sections::firstItemText(weekTemplate, plan_sections::kOneThing);
  row.subGoals = plan_sections::subGoalTexts(weekTemplate);
  for (int k = 0; k < 7; ++k) {
    const QDate date = weekStart.addDays(k);
    const int weekday = k + 1;
    const bool isToday = date == today;
    QColor labelColor;
    // Today is tested before the weekend: a Saturday that is today gets kToday, and its weekend
    // flag below is false. On plain weekdays the colour stays invalid and becomes an empty string.
    if (isToday) {
      labelColor = plan_colors::kToday;
    } else if (weekday == 6) {
      labelColor = plan_colors::kSaturday;
    } else if (weekday == 7) {
      labelColor = plan_colors::kSunday;
    }
    row.dayTexts.append(plan_sections::firstItemText(weekTemplate, plan_sections::dayFocusKey(weekday)));
    row.days.append(QVariantMap{
        {QStringLiteral("key"), weekKey(date)},
        {QStringLiteral("label"), CycleNavigation::dateLabel(date)},
        {QStringLiteral("weekday"), weekday},
        {QStringLiteral("today"), isToday},
        {QStringLiteral("weekend"), weekday >= 6 && !isToday},
        {QStringLiteral("labelColor"), labelColor.isValid() ? labelColor.name(QColor::HexArgb) : QString()},
    });
  }
  return row;
}

QList<PlanWeekRow> planWeekRows(const CycleNavigation& nav, const QDate& today, const WeeklyTemplates& templates) {
  QList<PlanWeekRow> rows;
  rows.reserve(13);
  for (int i = 0; i < 13; ++i) rows.append(planWeekRow(nav, today, templates, i));
  return rows;
}

QColor plan_colors::todayFill(bool dark) {
  if (!dark) return kTodayFillLight;
  QColor c = kToday;
  c.setAlphaF(0.18f);
  return c;
}

PlanTableModel::PlanTableModel(QObject* parent)
    : ValueListModel<PlanWeekRow>([](const PlanWeekRow& row) { return row.weekKey; }, parent) {}

void PlanTableModel::update(const CycleNavigation& nav, const QDate& today, const WeeklyTemplates& templates) {
  rowsStart_ = nav.start();
  rowsCurrentWeek_ = nav.currentWeekNum();
  rowsToday_ = today;
  setItems(planWeekRows(nav, today, templates));
}

void PlanTableModel::updateWeek(const CycleNavigation& nav, const QDate& today, const WeeklyTemplates& templates,
                                int week) {
  // Each row depends on the start, the current week and today, so a change in one of them makes
  // the other twelve rows stale as well. The row count covers a model not yet filled, and an index
  // outside 0..12 falls back to a full update.
  if (rowCount() != 13 || week < 0 || week >= 13 || nav.start() != rowsStart_ ||
      nav.currentWeekNum() != rowsCurrentWeek_ || today != rowsToday_) {
    update(nav, today, templates);
    return;
  }
  setAt(week, planWeekRow(nav, today, templates, week));
}

void PlanTableModel::setWidth(double width) {
  const PlanTableColumns next = planTableColumns(width);
  // Compares the clamped width, so going from 0 to a negative width emits nothing.
  if (next.width == columns_.width) return;
  columns_ = next;
  emit geometryChanged();
}

QVariantList PlanTableModel::headers() const {
  QVariantList out;
  for (const PlanTableColumns::Header& h : columns_.headers) {
    out.append(
        QVariantMap{{QStringLiteral("text"), h.text}, {QStringLiteral("x"), h.x}, {QStringLiteral("width"), h.width}});
  }
  return out;
}

void PlanTableModel::setDark(bool dark) {
  if (dark == dark_) return;
  dark_ = dark;
  emit darkChanged();
}

}  // namespace tarvo
