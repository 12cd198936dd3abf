/*
 * Paints the row fills, borders and hour numbers of a grid through a picture cache. The properties
 * write straight into the members and share one change signal, which schedules the repaint. paint
 * builds a key from the values paintCells reads, so a new property that affects the drawing must
 * join that key, or an outdated picture could be reused.
 */
#include "core/widgets/time_grid_cells.h"

#include "core/widgets/painted_picture_cache.h"
#include "core/widgets/time_grid_layout.h"

#include <QFont>
#include <QPainter>

namespace tarvo {

TimeGridCells::TimeGridCells(QQuickItem* parent) : QQuickPaintedItem(parent) {
  // Presses are not taken here and go on to the items below.
  setAcceptedMouseButtons(Qt::NoButton);
  connect(this, &TimeGridCells::changed, this, [this] { update(); });
}

// Doubles enter the key with 17 significant digits, so two different sizes never share a key
// through rounding.
void TimeGridCells::paint(QPainter* painter) {
  // A grid of one size and look is painted once: the next page with it (another day, the page opened
  // again) draws the same picture.
  const QString key = QStringLiteral("cells/%1x%2/%3/%4-%5/%6/%7/%8/%9/%10/%11/%12/%13/%14")
                          .arg(width(), 0, 'g', 17)
                          .arg(height(), 0, 'g', 17)
                          .arg(columns_)
                          .arg(startSlot_)
                          .arg(endSlot_)
                          .arg(slotHeight_, 0, 'g', 17)
                          .arg(mutedColor_.rgba())
                          .arg(evenColor_.rgba())
                          .arg(oddColor_.rgba())
                          .arg(strongLineColor_.rgba())
                          .arg(lineColor_.rgba())
                          .arg(labelColor_.rgba())
                          .arg(fontFamily_)
                          .arg(labelPixelSize_);
  paintCached(painter, key, [this](QPainter* p) { paintCells(p); });
}

void TimeGridCells::paintCells(QPainter* painter) {
  // At least one column, so the division below is never by zero.
  const int n = std::max(1, columns_);
  const double columnWidth = width() / n;
  QFont font(fontFamily_);
  font.setPixelSize(labelPixelSize_);
  painter->setFont(font);
  for (int s = startSlot_; s < endSlot_; ++s) {
    const double y = (s - startSlot_) * slotHeight_;
    const TimeGridRowFill fill = timeGridRowFill(s);
    painter->fillRect(
        QRectF(0, y, width(), slotHeight_),
        fill == TimeGridRowFill::muted ? mutedColor_ : (fill == TimeGridRowFill::even ? evenColor_ : oddColor_));
    const bool even = s % 2 == 0;
    painter->setPen(QPen(even ? strongLineColor_ : lineColor_, even ? 0.8 : 0.5));
    painter->drawLine(QPointF(0, y), QPointF(width(), y));
    // Four slots make an hour, so only full hours get a number: slot 28 shows 7 and slot 96 wraps
    // to 0.
    if (even && s % 4 == 0) {
      painter->setPen(labelColor_);
      for (int i = 0; i < n; ++i)
        painter->drawText(QRectF(i * columnWidth + 2, y, columnWidth, slotHeight_ * 2), Qt::AlignLeft | Qt::AlignTop,
                          QString::number((s / 4) % 24));
    }
  }
  // Column borders come after the rows, whose fills span the full width and would cover them.
  painter->setPen(QPen(lineColor_, 1));
  for (int i = 0; i <= n; ++i) {
    // Half a pixel inside the item, so the outermost 1 px lines are not cut in half at the edges.
    const double x = std::clamp(i * columnWidth, 0.5, width() - 0.5);
    painter->drawLine(QPointF(x, 0), QPointF(x, height()));
  }
}

}  // namespace tarvo
