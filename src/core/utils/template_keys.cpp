/*
 * Reads a week key into a date and reports unreadable text as WeekKeyError.
 */
#include "core/utils/template_keys.h"

#include "data/utils/iso8601.h"

#include <QStringList>

namespace tarvo {

WeekKeyError::WeekKeyError(const QString& key)
    : std::invalid_argument(
          (QStringLiteral("Invalid week key \"") + key + QStringLiteral("\": expected year-month-day")).toStdString()) {
}

QDate TemplateKeys::parseWeekKey(const QString& key) {
  const QStringList pieces = key.split(QLatin1Char('-'));
  if (pieces.size() < 3) throw WeekKeyError(key);
  qint64 fields[3];
  for (int i = 0; i < 3; ++i) {
    bool ok = false;
    // A minus sign in front of a number is also a separator and leaves an empty piece, which fails
    // here, so "-5-1-1" is refused.
    fields[i] = pieces[i].toInt(&ok, 10);
    if (!ok) throw WeekKeyError(key);
  }
  const QDate d = rolledDate(fields[0], fields[1], fields[2]);
  if (!d.isValid()) throw WeekKeyError(key);
  return d;
}

}  // namespace tarvo
