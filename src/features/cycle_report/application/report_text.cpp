#include "features/cycle_report/application/report_text.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QTextLayout>

#include <cmath>
#include <limits>

namespace tarvo {

namespace {

// Joins a character to the run before it whatever its font (marks, selectors, joiners, modifiers).
bool joinsPrevious(char32_t c) {
  return c == 0x200D || (c >= 0xFE00 && c <= 0xFE0F) || (c >= 0x1F3FB && c <= 0x1F3FF) || c == 0x20E3 ||
         (c >= 0xE0020 && c <= 0xE007F) || (c >= 0xE0100 && c <= 0xE01EF) ||
         QChar::category(c) == QChar::Mark_NonSpacing || QChar::category(c) == QChar::Mark_Enclosing;
}

// Text as the layout takes it: line breaks as line separators, other control characters as spaces.
QString normalized(const QString& text) {
  QString out;
  out.reserve(text.size());
  for (qsizetype i = 0; i < text.size(); ++i) {
    const QChar c = text.at(i);
    if (c == QLatin1Char('\r')) {
      if (i + 1 < text.size() && text.at(i + 1) == QLatin1Char('\n')) continue;
      out += QChar(QChar::LineSeparator);
    } else if (c == QLatin1Char('\n')) {
      out += QChar(QChar::LineSeparator);
    } else if (c == QLatin1Char('\t') || (c.unicode() < 0x20)) {
      out += QLatin1Char(' ');
    } else {
      out += c;
    }
  }
  return out;
}

// The code point at `i` (a surrogate pair read as one) and, in `next`, the index after it; `to` bounds the pair.
char32_t codePointAt(const QString& text, qsizetype i, qsizetype to, qsizetype& next) {
  next = i + 1;
  if (text.at(i).isHighSurrogate() && next < to && text.at(next).isLowSurrogate()) {
    return QChar::surrogateToUcs4(text.at(i), text.at(next++));
  }
  return text.at(i).unicode();
}

bool isRightToLeft(char32_t c) {
  const QChar::Direction d = QChar::direction(c);
  return d == QChar::DirR || d == QChar::DirAL;
}

// The end of the right-to-left span that starts at `from` (a right-to-left letter): it takes the letters,
// and the spaces, digits, punctuation and marks between them, up to the last right-to-left letter before a
// left-to-right one or the end. Such a span is set as one piece of text.
qsizetype rightToLeftSpanEnd(const QString& text, qsizetype from, qsizetype to) {
  qsizetype end = from;
  qsizetype i = from;
  while (i < to) {
    qsizetype next = 0;
    const char32_t c = codePointAt(text, i, to, next);
    if (QChar::direction(c) == QChar::DirL || c == QChar::LineSeparator) break;
    if (isRightToLeft(c) || (end > from && end == i && joinsPrevious(c))) end = next;
    i = next;
  }
  return end;
}

// Lays the right-to-left spans of the text out in the shaping font (Arabic letters join), so that the line
// has the widths the spans are drawn with.
void shapeRightToLeftSpans(QTextLayout& layout, const QString& text, const QFont& shaped) {
  QList<QTextLayout::FormatRange> ranges;
  qsizetype i = 0;
  while (i < text.size()) {
    qsizetype next = 0;
    const char32_t c = codePointAt(text, i, text.size(), next);
    if (!isRightToLeft(c)) {
      i = next;
      continue;
    }
    const qsizetype end = rightToLeftSpanEnd(text, i, text.size());
    QTextLayout::FormatRange range;
    range.start = int(i);
    range.length = int(end - i);
    range.format.setFont(shaped);
    ranges.append(range);
    i = end;
  }
  if (!ranges.isEmpty()) layout.setFormats(ranges);
}

QImage pictureOf(const QString& run, const QFont& font, double width, double height, double ascent,
                 const QColor& color) {
  constexpr double kScale = 4.0;  // four times the page resolution of 72 dpi
  QImage image(QSize(int(std::ceil(width * kScale)), int(std::ceil(height * kScale))).expandedTo(QSize(1, 1)),
               QImage::Format_ARGB32_Premultiplied);
  // Points are units of the painter (72 dpi); the painter's scale gives the four times finer pixels.
  image.setDotsPerMeterX(int(std::lround(72.0 / 0.0254)));
  image.setDotsPerMeterY(int(std::lround(72.0 / 0.0254)));
  image.fill(Qt::transparent);
  QPainter painter(&image);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setRenderHint(QPainter::TextAntialiasing);
  painter.scale(kScale, kScale);
  QFont f = font;
  painter.setFont(f);
  painter.setPen(color);
  painter.drawText(QPointF(0, ascent), run);
  return image;
}

}  // namespace

TextLine TextSetter::setLine(const QString& text, qsizetype from, qsizetype to, const QTextLine& line,
                             const TextStyle& style, const QFont& font) const {
  TextLine out;
  out.height = line.ascent() + line.descent();
  out.width = line.naturalTextWidth();
  const double ascent = line.ascent();
  // Trailing separators and spaces draw nothing.
  while (to > from && (text.at(to - 1) == QChar(QChar::LineSeparator))) --to;

  qsizetype runStart = from;
  bool runCovered = true;
  auto flush = [&](qsizetype end) {
    if (end <= runStart) return;
    const QString run = text.mid(runStart, end - runStart);
    const double x0 = line.cursorToX(int(runStart));
    const double x1 = line.cursorToX(int(end));
    if (runCovered) {
      if (run.trimmed().isEmpty()) return;
      DisplayText item;
      item.origin = QPointF(x0, ascent);
      item.text = run;
      item.font = style.font;
      item.color = style.color;
      out.items.emplace_back(std::move(item));
    } else {
      DisplayPicture picture;
      picture.rect = QRectF(std::min(x0, x1), 0, std::abs(x1 - x0), out.height);
      picture.image = pictureOf(run, font, picture.rect.width(), out.height, ascent, style.color);
      out.items.emplace_back(std::move(picture));
    }
  };
  // A right-to-left span (Hebrew, Arabic) is text drawn whole, so that it keeps its shaping and direction:
  // the font system takes its letters from a face of their script, the PDF holds them as text, and its
  // place is where the line's layout put it (right-to-left, so from its smallest x).
  auto setRightToLeft = [&](qsizetype begin, qsizetype end) {
    double left = std::numeric_limits<double>::infinity();
    for (qsizetype k = begin; k <= end; ++k) left = std::min(left, line.cursorToX(int(k)));
    DisplayText item;
    item.origin = QPointF(left, ascent);
    item.text = text.mid(begin, end - begin);
    item.font = style.font;
    item.color = style.color;
    item.shaped = true;
    out.items.emplace_back(std::move(item));
  };
  qsizetype i = from;
  bool first = true;
  while (i < to) {
    qsizetype next = 0;
    const char32_t c = codePointAt(text, i, to, next);
    if (isRightToLeft(c)) {
      flush(i);
      const qsizetype end = rightToLeftSpanEnd(text, i, to);
      setRightToLeft(i, end);
      runStart = end;
      first = true;
      i = end;
      continue;
    }
    bool covered = runCovered;
    if (!joinsPrevious(c) || first) {
      covered = c == QChar::LineSeparator || QChar::isSpace(c) || fonts_.covers(c);
    }
    if (first) {
      runCovered = covered;
      first = false;
    } else if (covered != runCovered) {
      flush(i);
      runStart = i;
      runCovered = covered;
    }
    i = next;
  }
  flush(to);
  return out;
}

std::vector<TextLine> TextSetter::lines(const QString& source, const TextStyle& style, double width) const {
  const QString text = normalized(source);
  const QFont font = fonts_.font(style.font);
  QTextLayout layout(text, font, device_);
  QTextOption option;
  option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
  option.setAlignment(style.align);
  layout.setTextOption(option);
  layout.setCacheEnabled(true);
  const QFont shaped = fonts_.shapedFont(style.font);
  shapeRightToLeftSpans(layout, text, shaped);

  struct Range {
    qsizetype from;
    qsizetype to;
  };
  std::vector<Range> ranges;
  layout.beginLayout();
  for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
    line.setLineWidth(width);
    ranges.push_back({line.textStart(), line.textStart() + line.textLength()});
  }
  layout.endLayout();

  std::vector<TextLine> result;
  const bool cut = style.maxLines > 0 && int(ranges.size()) > style.maxLines;
  const size_t kept = cut ? size_t(style.maxLines) : ranges.size();
  for (size_t i = 0; i < kept; ++i) {
    if (cut && i + 1 == kept) {
      // The last kept line takes the rest of the text, cut to the width with "…".
      QString rest = text.mid(ranges[i].from);
      rest.replace(QChar(QChar::LineSeparator), QLatin1Char(' '));
      const QFontMetricsF metrics(font, device_);
      const QString elided = metrics.elidedText(rest.simplified(), Qt::ElideRight, width);
      QTextLayout last(elided, font, device_);
      QTextOption single = option;
      single.setWrapMode(QTextOption::NoWrap);
      last.setTextOption(single);
      shapeRightToLeftSpans(last, elided, shaped);
      last.beginLayout();
      QTextLine line = last.createLine();
      line.setLineWidth(width);
      last.endLayout();
      result.push_back(setLine(elided, 0, elided.size(), line, style, font));
      break;
    }
    result.push_back(setLine(text, ranges[i].from, ranges[i].to, layout.lineAt(int(i)), style, font));
  }
  return result;
}

double TextSetter::blockHeight(const std::vector<TextLine>& lines, double lineSpacing) {
  double h = 0;
  for (size_t i = 0; i < lines.size(); ++i) h += lines[i].height + (i > 0 ? lineSpacing : 0);
  return h;
}

double TextSetter::advance(const QString& text, const ReportFontSpec& fontChoice) const {
  const std::vector<TextLine> one = lines(text, {fontChoice, Qt::black, 0, Qt::AlignLeft, 0}, 1e6);
  return one.empty() ? 0 : one.front().width;
}

double TextSetter::ascent(const ReportFontSpec& fontChoice) const {
  return QFontMetricsF(fonts_.font(fontChoice), device_).ascent();
}

double TextSetter::lineHeight(const ReportFontSpec& fontChoice) const {
  const QFontMetricsF metrics(fonts_.font(fontChoice), device_);
  return metrics.ascent() + metrics.descent();
}

void TextSetter::place(const TextLine& line, QPointF at, std::vector<DisplayItem>& out, const QString& role) {
  for (const DisplayItem& item : line.items) {
    if (const auto* text = std::get_if<DisplayText>(&item)) {
      DisplayText moved = *text;
      moved.origin += at;
      if (!role.isEmpty()) moved.role = role;
      out.emplace_back(std::move(moved));
    } else if (const auto* picture = std::get_if<DisplayPicture>(&item)) {
      DisplayPicture moved = *picture;
      moved.rect.translate(at);
      out.emplace_back(std::move(moved));
    }
  }
}

}  // namespace tarvo
