#pragma once

#include <QDate>
#include <QString>

#include <stdexcept>

namespace tarvo {

// A week key could not be read.
class WeekKeyError : public std::invalid_argument {
 public:
  explicit WeekKeyError(const QString& key);
};

class TemplateKeys {
 public:
  // The date of a key "year-month-day": the text is split at "-" and the first three pieces are read as
  // decimal integers (further pieces are ignored); month and day roll over like parseRouteDate. Throws
  // WeekKeyError when there are fewer than three pieces or one of them is not an integer.
  static QDate parseWeekKey(const QString& key);
};

}  // namespace tarvo
