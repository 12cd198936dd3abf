/*
 * Converts between the navigation source and its route text; the two functions must use the same
 * words so that a value survives the round trip.
 */
#include "data/models/daily_navigation_source.h"

namespace tarvo {

DailyNavigationSource dailyNavigationSourceFromQuery(const QString& value) {
  // The comparison is case-sensitive, so "Weekly" gives none.
  if (value == QLatin1String("weekly")) return DailyNavigationSource::weekly;
  if (value == QLatin1String("search")) return DailyNavigationSource::search;
  return DailyNavigationSource::none;
}

QString dailyNavigationSourceQueryValue(DailyNavigationSource source) {
  switch (source) {
    case DailyNavigationSource::weekly: return QStringLiteral("weekly");
    case DailyNavigationSource::search: return QStringLiteral("search");
    case DailyNavigationSource::none: break;
  }
  return QString();
}

}  // namespace tarvo
