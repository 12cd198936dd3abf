#pragma once

#include "core/services/category_names_service.h"
#include "data/repositories/planner_search_types.h"

#include <QColor>
#include <QDate>
#include <QDateTime>
#include <QString>
#include <QVariantMap>

#include <functional>
#include <optional>

namespace tarvo {

// How a search result is described on its row, in Korean or English.
namespace SearchResultText {

// "일정" / "Block", ... for each type.
QString typeLabel(PlannerSearchResultType type, bool korean);
// The colour of the dot of a result without a category.
QColor typeColor(PlannerSearchResultType type);

// "3/30 (월)" / "3/30 (Mon)".
QString formatDate(const QDate& date, bool korean);
// formatDate of the start, then "09:00–10:30".
QString formatDateTime(const QDateTime& start, const QDateTime& end, bool korean);
// "3/30–4/5 주간" / "Week 3/30–4/5".
QString formatWeekRange(const QDate& weekStart, bool korean);

// Date part · cycle title · category label (custom name, default name or key) or type label.
QString metaLine(const PlannerSearchResult& result, bool korean, const CategoryNames& customNames);

// "총 12건 · 이번 사이클 3건" / "12 results · 3 in current cycle".
QString countLine(int total, int currentCycle, bool korean);

// The dot: a result with a category takes the category's colour (`categoryColor`, none for an unknown
// key gives `unknownCategory`); any other result its type's colour.
QColor dotColor(const PlannerSearchResult& result,
                const std::function<std::optional<QColor>(const QString&)>& categoryColor,
                const QColor& unknownCategory);

// Where opening a result leads, pushed on top of the search screen: the day view ("daily" with "date" and
// "from" = "search") for blocks and daily entries, the weekly screen ("weekly" with "weekStart" and
// "from") for weekly entries, "/twelve-plan" for goals and goal to-dos, "/cycle" for habits.
struct ResultRoute {
  QString name;  // a route name, or empty when `path` is used
  QString path;
  QVariantMap query;
  bool operator==(const ResultRoute&) const = default;
};
ResultRoute routeFor(const PlannerSearchResult& result);

}  // namespace SearchResultText

}  // namespace tarvo
