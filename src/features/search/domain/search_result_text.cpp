/*
 * Works out what a search result shows and which route it opens: type label, date line, dot colour
 * and destination. Labels and colours come from a table indexed by the result type, and the small
 * date formatters build on one another up to metaLine. Nothing is stored between calls; the
 * language, custom category names and category colours come from the caller.
 */
#include "features/search/domain/search_result_text.h"

#include "data/utils/planner_date_utils.h"

#include <array>

namespace tarvo::SearchResultText {
namespace {

// The colour is laid out as 0xAARRGGBB, the form QColor::fromRgba reads, so a leading FF is
// opaque.
struct TypeText {
  const char16_t* korean;
  const char16_t* english;
  quint32 color;
};

// In the order of PlannerSearchResultType.
constexpr std::array<TypeText, 12> kTypes{{
    {u"일정", u"Block", 0xFF6D28D9},
    {u"일일 할 일", u"Daily todo", 0xFF7C3AED},
    {u"일일 포커스", u"Daily focus", 0xFF7C3AED},
    {u"ONE THING", u"ONE THING", 0xFFBE185D},
    {u"핵심 회의", u"Key Meetings", 0xFF0891B2},
    {u"업무 목표", u"Work Goals", 0xFF1D4ED8},
    {u"라이프 목표", u"Life Goals", 0xFF7C3AED},
    {u"학습·성장", u"Learning & Growth", 0xFF059669},
    {u"주간 서브목표", u"Weekly subgoal", 0xFF0891B2},
    {u"12주 목표", u"12-week goal", 0xFF4338CA},
    {u"목표 할 일", u"Goal todo", 0xFF4338CA},
    {u"습관", u"Habit", 0xFF6D28D9},
}};

// The enum's value is the row number, so adding or moving a type there needs the same change in
// kTypes.
const TypeText& textOf(PlannerSearchResultType type) { return kTypes[static_cast<std::size_t>(type)]; }

// Expects 1 for Monday to 7 for Sunday, as QDate::dayOfWeek gives for a valid date: 3 reads slot
// 2, "Wed". An invalid date gives 0, which has no slot, so callers must pass valid dates.
QString weekdayName(int dayOfWeek, bool korean) {
  static constexpr std::array<const char16_t*, 7> ko = {u"월", u"화", u"수", u"목", u"금", u"토", u"일"};
  static constexpr std::array<const char16_t*, 7> en = {u"Mon", u"Tue", u"Wed", u"Thu", u"Fri", u"Sat", u"Sun"};
  return QString::fromUtf16((korean ? ko : en)[static_cast<std::size_t>(dayOfWeek - 1)]);
}

QString monthDay(const QDate& d) { return QStringLiteral("%1/%2").arg(d.month()).arg(d.day()); }

QString hourMinute(const QDateTime& t) { return t.toLocalTime().toString(QStringLiteral("HH:mm")); }

}  // namespace

QString typeLabel(PlannerSearchResultType type, bool korean) {
  return QString::fromUtf16(korean ? textOf(type).korean : textOf(type).english);
}

QColor typeColor(PlannerSearchResultType type) { return QColor::fromRgba(textOf(type).color); }

QString formatDate(const QDate& date, bool korean) {
  return monthDay(date) + QStringLiteral(" (") + weekdayName(date.dayOfWeek(), korean) + QLatin1Char(')');
}

// Only the start's date is written: a block from 23:30 to 00:30 shows the first day followed by
// both times.
QString formatDateTime(const QDateTime& start, const QDateTime& end, bool korean) {
  return formatDate(PlannerDateUtils::toLocalCalendarDate(start), korean) + QLatin1Char(' ') + hourMinute(start) +
         QChar(0x2013) + hourMinute(end);
}

QString formatWeekRange(const QDate& weekStart, bool korean) {
  // Six days on is the week's last day, so a week that starts on 30 June reads "Week 6/30–7/6" in
  // English.
  const QString range = monthDay(weekStart) + QChar(0x2013) + monthDay(weekStart.addDays(6));
  return korean ? range + QStringLiteral(" 주간") : QStringLiteral("Week ") + range;
}

QString metaLine(const PlannerSearchResult& result, bool korean, const CategoryNames& customNames) {
  QString date;
  if (result.type == PlannerSearchResultType::timeBlock && result.startAt && result.endAt) {
    date = formatDateTime(*result.startAt, *result.endAt, korean);
  } else if (result.isWeeklyPlannerItem() && result.weekStart) {
    date = formatWeekRange(*result.weekStart, korean);
  } else {
    date = formatDate(result.date, korean);
  }
  // A category, when there is one, takes the place of the type's label.
  const QString kind = result.category ? CategoryNamesService::displayLabel(*result.category, customNames)
                                       : typeLabel(result.type, korean);
  const QString dot = QStringLiteral(" \u00B7 ");
  // Joined by concatenation, so a cycle title that contains "%1" comes out as written.
  return date + dot + result.cycleTitle + dot + kind;
}

QString countLine(int total, int currentCycle, bool korean) {
  if (korean) return QStringLiteral("총 %1건 · 이번 사이클 %2건").arg(total).arg(currentCycle);
  return QStringLiteral("%1 results · %2 in current cycle").arg(total).arg(currentCycle);
}

QColor dotColor(const PlannerSearchResult& result,
                const std::function<std::optional<QColor>(const QString&)>& categoryColor,
                const QColor& unknownCategory) {
  if (result.category) return categoryColor(*result.category).value_or(unknownCategory);
  return typeColor(result.type);
}

ResultRoute routeFor(const PlannerSearchResult& result) {
  const QString from = QStringLiteral("search");
  // Goals, goal to-dos and habits are settled by type alone and open a fixed page without
  // parameters; the other types go on to the dated routes below.
  switch (result.type) {
    case PlannerSearchResultType::cycleGoal:
    case PlannerSearchResultType::goalTodo: return {QString(), QStringLiteral("/twelve-plan"), {}};
    case PlannerSearchResultType::habitItem: return {QString(), QStringLiteral("/cycle"), {}};
    default: break;
  }
  if (result.isWeeklyPlannerItem() && result.weekStart) {
    return {QStringLiteral("weekly"),
            QString(),
            {{QStringLiteral("weekStart"), PlannerDateUtils::formatRouteDate(*result.weekStart)},
             {QStringLiteral("from"), from}}};
  }
  // Blocks and day entries open on openDate, which makeResult sets to the result's own date.
  return {
      QStringLiteral("daily"),
      QString(),
      {{QStringLiteral("date"), PlannerDateUtils::formatRouteDate(result.openDate)}, {QStringLiteral("from"), from}}};
}

}  // namespace tarvo::SearchResultText
