#include "features/search/domain/search_highlight.h"

#include "data/repositories/planner_search_query.h"

#include <QTextBoundaryFinder>

#include <vector>

namespace tarvo {

std::optional<TextSpan> titleHighlight(const QString& title, const QString& query) {
  const QString q = PlannerSearchQuery::normalize(query);
  if (q.size() < 2 || title.isEmpty()) return std::nullopt;

  // Lower-case the title one grapheme cluster at a time (case mapping has no context, so the pieces join
  // into the same text as lower-casing the whole), remembering the cluster each lowered unit came from.
  QString lowered;
  std::vector<int> clusterStart;
  std::vector<int> clusterEnd;
  QTextBoundaryFinder clusters(QTextBoundaryFinder::Grapheme, title);
  int from = 0;
  for (qsizetype to = clusters.toNextBoundary(); to != -1; to = clusters.toNextBoundary()) {
    if (to <= from) continue;
    const QString part = title.mid(from, to - from).toLower();
    for (qsizetype i = 0; i < part.size(); ++i) {
      clusterStart.push_back(from);
      clusterEnd.push_back(int(to));
    }
    lowered += part;
    from = int(to);
  }
  const qsizetype at = lowered.indexOf(q);
  if (at < 0) return std::nullopt;
  const int start = clusterStart[std::size_t(at)];
  const int end = clusterEnd[std::size_t(at + q.size() - 1)];
  return TextSpan{start, end - start};
}

QString highlightedTitleMarkup(const QString& title, const QString& query) {
  const std::optional<TextSpan> span = titleHighlight(title, query);
  if (!span) return title.toHtmlEscaped();
  return title.left(span->start).toHtmlEscaped() + QStringLiteral("<b>") +
         title.mid(span->start, span->length).toHtmlEscaped() + QStringLiteral("</b>") +
         title.mid(span->start + span->length).toHtmlEscaped();
}

}  // namespace tarvo
