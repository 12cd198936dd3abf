#pragma once

#include "features/cycle_report/application/report_display_list.h"
#include "features/cycle_report/application/report_fonts.h"

#include <QColor>
#include <QString>

#include <vector>

class QPaintDevice;
class QTextLine;

namespace tarvo {

struct TextStyle {
  ReportFontSpec font;
  QColor color;
  double lineSpacing = 0;  // extra space between lines
  Qt::Alignment align = Qt::AlignLeft;
  int maxLines = 0;  // 0 = as many as the text needs; otherwise the last line is cut with "…"
};

// One laid-out line: its items relative to the line's top left corner.
struct TextLine {
  double height = 0;  // ascent + descent
  double width = 0;   // natural width of its text
  std::vector<DisplayItem> items;
};

// Measures and breaks text with QTextLayout on the device the document is made for. Characters the report
// face lacks become pictures in place; right-to-left spans stay text, drawn whole with their shaping.
class TextSetter {
 public:
  TextSetter(const ReportFonts& fonts, QPaintDevice* device) : fonts_(fonts), device_(device) {}

  // The lines of a text broken to `width` (line breaks in the text are kept).
  std::vector<TextLine> lines(const QString& text, const TextStyle& style, double width) const;
  // Height of a block of lines with the style's spacing between them.
  static double blockHeight(const std::vector<TextLine>& lines, double lineSpacing);
  // Width of the text on one line.
  double advance(const QString& text, const ReportFontSpec& font) const;
  // Ascent and descent of the face at a size.
  double ascent(const ReportFontSpec& font) const;
  double lineHeight(const ReportFontSpec& font) const;

  const ReportFonts& fonts() const { return fonts_; }
  QPaintDevice* device() const { return device_; }

  // Appends the items of a line placed with its top left corner at `at`.
  static void place(const TextLine& line, QPointF at, std::vector<DisplayItem>& out, const QString& role = {});

 private:
  TextLine setLine(const QString& text, qsizetype from, qsizetype to, const QTextLine& line, const TextStyle& style,
                   const QFont& font) const;

  const ReportFonts& fonts_;
  QPaintDevice* device_;
};

}  // namespace tarvo
