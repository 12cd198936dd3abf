#pragma once

#include <QDate>
#include <QList>
#include <QString>

namespace tarvo {

// One non-empty evening reflection of one day.
struct CycleReflectionExcerpt {
  QDate date;        // the local day the text belongs to
  QString fieldKey;  // one of the six reflection fields
  QString text;      // the stored text without surrounding white space; never empty

  bool operator==(const CycleReflectionExcerpt&) const = default;
};

// The excerpts sorted by date, oldest first; excerpts of the same day keep their order.
QList<CycleReflectionExcerpt> sortedByDate(QList<CycleReflectionExcerpt> excerpts);

}  // namespace tarvo
