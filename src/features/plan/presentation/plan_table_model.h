#pragma once

#include "core/models/value_list_model.h"
#include "data/repositories/planner_repository_interface.h"
#include "features/cycle/domain/cycle_navigation.h"

#include <QtQml/qqmlregistration.h>
#include <QColor>
#include <QDate>
#include <QStringList>
#include <QVariantList>

namespace tarvo {

// Columns of the plan table for the width it has. At kFullLayoutMinWidth and more: the week label, the
// seven days (one share each) and the ONE THING (three shares); below it (compact): the week label and
// the ONE THING in the rest.
struct PlanTableColumns {
  static constexpr double kFullLayoutMinWidth = 618;
  static constexpr double kLabelWidth = 44;
  static constexpr double kHeaderHeight = 36;
  static constexpr double kMinCellHeight = 60;
  static constexpr int kDayShares = 7;
  static constexpr int kOneThingShares = 3;

  struct Header {
    QString text;
    double x = 0;
    double width = 0;
  };

  bool compact = true;
  double width = 0;
  double dayWidth = 0;  // 0 when compact
  double oneThingX = 0;
  double oneThingWidth = 0;
  QList<Header> headers;
};

PlanTableColumns planTableColumns(double width);

// One week of the table as the view places it.
struct PlanWeekRow {
  Q_GADGET
  Q_PROPERTY(int weekIndex MEMBER weekIndex)
  Q_PROPERTY(QString weekKey MEMBER weekKey)
  // "Review" for the strategy week, else the week number (drawn under a small "W").
  Q_PROPERTY(QString label MEMBER label)
  Q_PROPERTY(bool strategy MEMBER strategy)
  Q_PROPERTY(bool current MEMBER current)
  // The semantic colour of the row: currentWeekFill, strategyWeekFill, weekRowFill or weekRowAltFill.
  Q_PROPERTY(QString fillRole MEMBER fillRole)
  Q_PROPERTY(QString oneThing MEMBER oneThing)
  Q_PROPERTY(QStringList subGoals MEMBER subGoals)
  // Seven maps, Monday first: key (day key), label ("1/5"), weekday (1..7), today, weekend, labelColor
  // ("#aarrggbb", or empty for the default text colour). They change only with the cycle or the day.
  Q_PROPERTY(QVariantList days MEMBER days)
  // The seven days' Focus texts, Monday first: a saved or arriving text changes this role only, so the
  // view updates the cells' texts in place and never rebuilds them.
  Q_PROPERTY(QStringList dayTexts MEMBER dayTexts)

 public:
  int weekIndex = 0;
  QString weekKey;
  QString label;
  bool strategy = false;
  bool current = false;
  QString fillRole;
  QString oneThing;
  QStringList subGoals;
  QVariantList days;
  QStringList dayTexts;

  bool operator==(const PlanWeekRow&) const = default;
};

// The thirteen rows of the shown cycle: week i starts at the cycle start + i weeks (calendar days, so the
// Mondays stay Mondays across daylight-saving changes). Texts come from the week's template when it has
// arrived (empty until then).
QList<PlanWeekRow> planWeekRows(const CycleNavigation& nav, const QDate& today, const WeeklyTemplates& templates);
// Row `week` (0..12) of those.
PlanWeekRow planWeekRow(const CycleNavigation& nav, const QDate& today, const WeeklyTemplates& templates, int week);

// Colours of the table that do not follow the theme.
namespace plan_colors {
inline const QColor kAccent{0xFF4F46E5};
inline const QColor kStrategyLabel{0xFFBF6A00};
inline const QColor kSaturday{0xFF42A5F5};
inline const QColor kSunday{0xFFEF5350};
inline const QColor kToday{0xFFD81B60};
inline const QColor kTodayFillLight{0xFFFCE4EC};
QColor todayFill(bool dark);
}  // namespace plan_colors

// The table's rows and columns. The page state hands it the cycle, today and the templates; the view sets
// the width it has and the theme, and reads the geometry.
class PlanTableModel : public ValueListModel<PlanWeekRow> {
  Q_OBJECT
  QML_ANONYMOUS
  Q_PROPERTY(double width READ width WRITE setWidth NOTIFY geometryChanged)
  Q_PROPERTY(bool compact READ compact NOTIFY geometryChanged)
  Q_PROPERTY(double labelWidth READ labelWidth CONSTANT)
  Q_PROPERTY(double dayWidth READ dayWidth NOTIFY geometryChanged)
  Q_PROPERTY(double oneThingX READ oneThingX NOTIFY geometryChanged)
  Q_PROPERTY(double oneThingWidth READ oneThingWidth NOTIFY geometryChanged)
  Q_PROPERTY(double headerHeight READ headerHeight CONSTANT)
  Q_PROPERTY(double minCellHeight READ minCellHeight CONSTANT)
  // Maps text, x, width.
  Q_PROPERTY(QVariantList headers READ headers NOTIFY geometryChanged)
  Q_PROPERTY(bool dark READ dark WRITE setDark NOTIFY darkChanged)
  Q_PROPERTY(QColor todayFill READ todayFill NOTIFY darkChanged)
  Q_PROPERTY(QColor accentColor READ accentColor CONSTANT)
  Q_PROPERTY(QColor strategyLabelColor READ strategyLabelColor CONSTANT)
  Q_PROPERTY(QColor todayColor READ todayColor CONSTANT)

 public:
  explicit PlanTableModel(QObject* parent = nullptr);

  void update(const CycleNavigation& nav, const QDate& today, const WeeklyTemplates& templates);
  // The same when only week `week`'s template changed: that row is made again, the other twelve are kept
  // (all thirteen are made again when the cycle or the day differs from the last update's).
  void updateWeek(const CycleNavigation& nav, const QDate& today, const WeeklyTemplates& templates, int week);

  double width() const { return columns_.width; }
  void setWidth(double width);
  const PlanTableColumns& columns() const { return columns_; }
  bool compact() const { return columns_.compact; }
  double labelWidth() const { return PlanTableColumns::kLabelWidth; }
  double dayWidth() const { return columns_.dayWidth; }
  double oneThingX() const { return columns_.oneThingX; }
  double oneThingWidth() const { return columns_.oneThingWidth; }
  double headerHeight() const { return PlanTableColumns::kHeaderHeight; }
  double minCellHeight() const { return PlanTableColumns::kMinCellHeight; }
  QVariantList headers() const;
  bool dark() const { return dark_; }
  void setDark(bool dark);
  QColor todayFill() const { return plan_colors::todayFill(dark_); }
  QColor accentColor() const { return plan_colors::kAccent; }
  QColor strategyLabelColor() const { return plan_colors::kStrategyLabel; }
  QColor todayColor() const { return plan_colors::kToday; }

 signals:
  void geometryChanged();
  void darkChanged();

 private:
  PlanTableColumns columns_ = planTableColumns(0);
  bool dark_ = false;
  // What the rows were last made for: the cycle's start, its current week and today.
  QDate rowsStart_;
  int rowsCurrentWeek_ = 0;
  QDate rowsToday_;
};

}  // namespace tarvo
