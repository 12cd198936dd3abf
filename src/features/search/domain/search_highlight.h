#pragma once

#include <QString>

#include <optional>

namespace tarvo {

// A stretch of a title, in UTF-16 code units of the title as stored.
struct TextSpan {
  int start = 0;
  int length = 0;
  bool operator==(const TextSpan&) const = default;
};

// Where the query (trimmed, lower-cased, at least two code units) first occurs in the lower-cased title,
// mapped back onto the title itself: lower-casing may change lengths ("İ" becomes "i" and a combining
// dot), so positions are carried over letter by letter, and the span is widened to whole grapheme
// clusters (never half a surrogate pair, never a letter without its combining marks). None when the
// query is too short or does not occur in the title (it may have matched the notes).
std::optional<TextSpan> titleHighlight(const QString& title, const QString& query);

// The title as styled text for a label: user text escaped, the highlighted span in <b>.
QString highlightedTitleMarkup(const QString& title, const QString& query);

}  // namespace tarvo
