/*
 * Fills text and rounded panels with a two-colour gradient and offers both as Qt Quick items. The
 * free functions build a painter path and fill it with a gradient stretched over the given box;
 * the items keep the properties and call them from paint(). Setters ignore an unchanged value,
 * otherwise store it, request a repaint and then notify. Measuring and painting both take their
 * font from font(), so the implicit width agrees with what is drawn.
 */
#include "core/widgets/gradient_items.h"

#include "core/theme/app_theme.h"

#include <QFontMetricsF>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

namespace tarvo {
namespace {

QLinearGradient diagonal(const QRectF& box, const QColor& start, const QColor& end) {
  const QLineF line = diagonalGradientLine(box);
  QLinearGradient gradient(line.p1(), line.p2());
  gradient.setColorAt(0, start);
  gradient.setColorAt(1, end);
  return gradient;
}

}  // namespace

QLineF diagonalGradientLine(const QRectF& box) { return QLineF(box.topLeft(), box.bottomRight()); }

void paintGradientText(QPainter& painter, const QRectF& box, const QString& text, const QFont& font,
                       const QColor& start, const QColor& end) {
  QPainterPath path;
  // addText() takes the baseline, not the top edge: with a box top of 4 and an ascent of 15 the
  // glyphs stand on y = 19.
  path.addText(QPointF(box.left(), box.top() + QFontMetricsF(font).ascent()), font, text);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.fillPath(path, diagonal(box, start, end));
}

QString gradientTextFitting(const QString& text, const QFont& font, qreal width) {
  const QFontMetricsF metrics(font);
  // The implicit width has a pixel of slack for antialiasing; a text within it fits.
  if (metrics.horizontalAdvance(text) <= width) return text;
  // Qt's cut may come out a little wider than asked (letter spacing): narrow it until the result fits.
  for (qreal room = width; room > 0; room -= 1) {
    const QString cut = metrics.elidedText(text, Qt::ElideRight, room);
    // Measured against the full width, not the reduced room: for a width of 50, a cut asked at 49
    // may measure 50 and is still taken.
    if (metrics.horizontalAdvance(cut) <= width) return cut;
  }
  // Reached when no cut fits, or without a try when the width is zero or less and the text exceeds
  // it.
  return {};
}

void paintGradientPanel(QPainter& painter, const QRectF& box, qreal radius, const QColor& start, const QColor& end) {
  QPainterPath path;
  path.addRoundedRect(box, radius, radius);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.fillPath(path, diagonal(box, start, end));
}

GradientText::GradientText(QQuickItem* parent)
    : QQuickPaintedItem(parent), start_(AppTheme::brandGradientStart()), end_(AppTheme::brandGradientEnd()) {
  updateImplicitSize();
}

QFont GradientText::font() const {
  QFont f(AppTheme::kFontFamily);
  // QFont rejects pixel sizes of zero or less, so 0.3, which rounds to 0, becomes 1.
  f.setPixelSize(qMax(1, qRound(pixelSize_)));
  f.setWeight(QFont::Weight(weight_));
  f.setLetterSpacing(QFont::AbsoluteSpacing, letterSpacing_);
  return f;
}

void GradientText::updateImplicitSize() {
  const QFontMetricsF metrics(font());
  setImplicitSize(metrics.horizontalAdvance(text_) + 1, metrics.height());
  update();
}

void GradientText::setText(const QString& text) {
  if (text == text_) return;
  text_ = text;
  updateImplicitSize();
  emit textChanged();
}

void GradientText::setPixelSize(qreal size) {
  if (qFuzzyCompare(size, pixelSize_)) return;
  pixelSize_ = size;
  updateImplicitSize();
  emit textChanged();
}

void GradientText::setWeight(int weight) {
  if (weight == weight_) return;
  weight_ = weight;
  updateImplicitSize();
  emit textChanged();
}

void GradientText::setLetterSpacing(qreal spacing) {
  // qFuzzyCompare() is relative, so beside the default 0 even a tiny value would count as a
  // change; adding 1 to both sides avoids that.
  if (qFuzzyCompare(spacing + 1, letterSpacing_ + 1)) return;
  letterSpacing_ = spacing;
  updateImplicitSize();
  emit textChanged();
}

void GradientText::setStartColor(const QColor& color) {
  if (color == start_) return;
  start_ = color;
  update();
  emit colorsChanged();
}

void GradientText::setEndColor(const QColor& color) {
  if (color == end_) return;
  end_ = color;
  update();
  emit colorsChanged();
}

void GradientText::geometryChange(const QRectF& newGeometry, const QRectF& oldGeometry) {
  QQuickPaintedItem::geometryChange(newGeometry, oldGeometry);
  // A pure move needs no repaint; the height counts too because paint() centres the text
  // vertically.
  if (newGeometry.size() != oldGeometry.size()) update();
}

void GradientText::paint(QPainter* painter) {
  const QFontMetricsF metrics(font());
  const QString shown = gradientTextFitting(text_, font(), width());
  // The box spans the shown text, not the item, so the end colour is reached at the text's own
  // end. An item height of 30 and a line height of 22 give a top of 4; a lower item gets a
  // negative top.
  const QRectF box(0, (height() - metrics.height()) / 2, metrics.horizontalAdvance(shown) + 1, metrics.height());
  paintGradientText(*painter, box, shown, font(), start_, end_);
}

GradientPanel::GradientPanel(QQuickItem* parent)
    : QQuickPaintedItem(parent), start_(AppTheme::brandGradientStart()), end_(AppTheme::brandGradientEnd()) {}

void GradientPanel::setRadius(qreal radius) {
  if (qFuzzyCompare(radius + 1, radius_ + 1)) return;
  radius_ = radius;
  update();
  emit appearanceChanged();
}

void GradientPanel::setStartColor(const QColor& color) {
  if (color == start_) return;
  start_ = color;
  update();
  emit appearanceChanged();
}

void GradientPanel::setEndColor(const QColor& color) {
  if (color == end_) return;
  end_ = color;
  update();
  emit appearanceChanged();
}

void GradientPanel::paint(QPainter* painter) {
  paintGradientPanel(*painter, QRectF(0, 0, width(), height()), radius_, start_, end_);
}

}  // namespace tarvo
