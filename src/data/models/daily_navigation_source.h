#pragma once

#include <QString>

namespace tarvo {

// Where the day view was opened from: it shows a back arrow for weekly and search, and its home and Today
// controls for none. The weekly view carries the same value.
enum class DailyNavigationSource { none, weekly, search };

// The route query value "weekly" or "search" gives that source; anything else (also no value) gives none.
DailyNavigationSource dailyNavigationSourceFromQuery(const QString& value);
// The query value of a source: "weekly", "search", or empty text for none.
QString dailyNavigationSourceQueryValue(DailyNavigationSource source);

}  // namespace tarvo
