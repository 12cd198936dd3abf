#pragma once

#include "core/models/value_list_model.h"
#include "core/services/category_names_service.h"
#include "data/repositories/planner_search_types.h"

#include <QtQml/qqmlregistration.h>
#include <QColor>
#include <QString>

namespace tarvo {

// One result row of the search screen.
struct SearchResultRow {
  Q_GADGET
  Q_PROPERTY(QString key MEMBER key)
  Q_PROPERTY(QString titleMarkup MEMBER titleMarkup)
  Q_PROPERTY(QString metaLine MEMBER metaLine)
  Q_PROPERTY(QColor dotColor MEMBER dotColor)
  Q_PROPERTY(bool secondaryDot MEMBER secondaryDot)

 public:
  QString key;                // the result's kind, date, start and title
  QString titleMarkup;        // styled text: the title escaped, the query's first occurrence in <b>
  QString metaLine;           // date part · cycle · category or kind
  QColor dotColor;            // the category's or the kind's colour
  bool secondaryDot = false;  // a category without a colour: drawn in the theme's secondary text colour

  bool operator==(const SearchResultRow&) const = default;
};

// The results as rows. A change of the query alone (same results) changes only the titles' markup, so the
// list keeps its scroll position and current row.
class SearchResultModel : public ValueListModel<SearchResultRow> {
  Q_OBJECT
  QML_ANONYMOUS
 public:
  explicit SearchResultModel(QObject* parent = nullptr)
      : ValueListModel([](const SearchResultRow& r) { return r.key; }, parent) {}
};

// The rows of a search's results: titles marked for `query` (as typed), meta lines in the language with the
// custom category names.
QList<SearchResultRow> searchResultRows(const PlannerSearchResponse& response, const QString& query, bool korean,
                                        const CategoryNames& names);

}  // namespace tarvo
