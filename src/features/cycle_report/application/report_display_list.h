#pragma once

#include <QColor>
#include <QImage>
#include <QPainterPath>
#include <QPointF>
#include <QRectF>
#include <QSizeF>
#include <QString>
#include <QTransform>

#include <variant>
#include <vector>

class QPainter;

namespace tarvo {

// A font of the report: the bundled "Noto Sans KR" face in points, regular or bold, never italic.
struct ReportFontSpec {
  double size = 10;
  bool bold = false;
  double letterSpacing = 0;

  bool operator==(const ReportFontSpec&) const = default;
};

// One line of text (or one word of a cloud) at its place: drawn from `origin` on the baseline, condensed
// along its length by `scaleX`, turned a quarter turn clockwise when `vertical`. Every character of `text`
// is in the report face (anything else is a picture), except in a right-to-left span (Hebrew, Arabic), which
// is drawn whole in the fonts the system has for its script, shaped and in its direction.
struct DisplayText {
  QPointF origin;
  QString text;
  ReportFontSpec font;
  QColor color;
  double scaleX = 1;
  bool vertical = false;
  QString role;  // what the line is, for readers of the list ("" for plain text)
  // A right-to-left span: drawn in ReportFonts::shapedFont.
  bool shaped = false;
};

// Characters of another font (emoji, rare symbols), painted at four times the page resolution.
struct DisplayPicture {
  QRectF rect;
  QImage image;
};

// A filled and/or stroked shape: boxes, rules, bars, slices.
struct DisplayShape {
  QPainterPath path;
  QColor fill;    // invalid = no fill
  QColor stroke;  // invalid = no stroke
  double strokeWidth = 0;
  QString role;
};

using DisplayItem = std::variant<DisplayText, DisplayPicture, DisplayShape>;

// One page in points, with its items in drawing order.
struct DisplayPage {
  QSizeF size;
  std::vector<DisplayItem> items;
};

// The laid-out document: what the PDF, the printer and the tests see.
struct DisplayList {
  std::vector<DisplayPage> pages;
};

// The transform from a text's own coordinates (baseline at y = 0) to the page.
QTransform textTransform(const DisplayText& text);

// Appends the items moved by an offset.
void appendMoved(std::vector<DisplayItem>& out, const std::vector<DisplayItem>& items, QPointF by);

// A rectangle (rounded when radius > 0) as a shape.
DisplayShape rectShape(const QRectF& rect, const QColor& fill, double radius = 0, const QString& role = {});

}  // namespace tarvo
