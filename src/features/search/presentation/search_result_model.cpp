/*
 * Builds the rows of the search list from a response, in its order: each result gets an identity
 * key, a title marked for the query, a meta line and a dot colour.
 */
#include "features/search/presentation/search_result_model.h"

#include "core/theme/category_colors.h"
#include "features/search/domain/search_highlight.h"
#include "features/search/domain/search_result_text.h"

namespace tarvo {
namespace {

std::optional<QColor> listedCategoryColor(const QString& key) {
  for (const auto& [k, colour] : categoryColors()) {
    if (k == key) return colour;
  }
  return std::nullopt;
}

// Leaves out the query and the language, so a row keeps its key when only its markup or meta line
// changes.
QString rowKey(const PlannerSearchResult& r) {
  return QString::number(int(r.type)) + QLatin1Char('|') + r.date.toString(Qt::ISODate) + QLatin1Char('|') +
         (r.startAt ? QString::number(r.startAt->toMSecsSinceEpoch()) : QString()) + QLatin1Char('|') + r.title;
}

}  // namespace

QList<SearchResultRow> searchResultRows(const PlannerSearchResponse& response, const QString& query, bool korean,
                                        const CategoryNames& names) {
  QList<SearchResultRow> rows;
  rows.reserve(response.results.size());
  for (const PlannerSearchResult& r : response.results) {
    SearchResultRow row;
    row.key = rowKey(r);
    row.titleMarkup = highlightedTitleMarkup(r.title, query);
    row.metaLine = SearchResultText::metaLine(r, korean, names);
    // The invalid QColor marks a category missing from categoryColors(): it sets secondaryDot, and
    // the row carries transparent instead.
    const QColor dot = SearchResultText::dotColor(r, listedCategoryColor, QColor());
    row.secondaryDot = !dot.isValid();
    row.dotColor = dot.isValid() ? dot : QColor(Qt::transparent);
    rows << row;
  }
  return rows;
}

}  // namespace tarvo
