#pragma once

// The drawn card of one time block (both grids): glow, fill, outline, accent bar, check mark and
// strike-through, exactly as faderStyle() and faderGeometry() give them. It ignores the pointer; the grid
// lays its own tap, drag and resize layers over it. The item covers its parent item (the block) and
// glowMargin more on every side, and the glow is drawn in that margin, so it is never clipped; it follows
// the parent's size itself. Its blurred glow is cached per size, colour and class.
//
//   Item { FaderBlockItem { color: model.color; status: model.status; dark: Shell.theme.dark } }
// FaderBlock.qml puts the label and the priority badge over it.
//
// The card's picture is painted once per size, colour, status and theme (paint(), through paintCached())
// and drawn as a texture that every card of the window with the same picture shares: a grid of blocks
// makes no picture per block.

#include "core/widgets/fader_block_style.h"

#include <QtQml/qqmlregistration.h>
#include <QColor>
#include <QImage>
#include <QQuickItem>
#include <QString>

namespace tarvo {

class FaderBlockItem : public QQuickItem {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(QColor color READ color WRITE setColor NOTIFY styleChanged)
  Q_PROPERTY(QString status READ status WRITE setStatus NOTIFY styleChanged)
  Q_PROPERTY(bool dark READ dark WRITE setDark NOTIFY styleChanged)
  Q_PROPERTY(int glowMargin READ glowMargin NOTIFY glowMarginChanged)
  // The label over the card: its alpha over the text colour and whether it is struck through.
  Q_PROPERTY(double labelAlpha READ labelAlpha NOTIFY labelChanged)
  Q_PROPERTY(bool labelStruck READ labelStruck NOTIFY labelChanged)

 public:
  explicit FaderBlockItem(QQuickItem* parent = nullptr);

  QColor color() const { return color_; }
  void setColor(const QColor& color);
  QString status() const { return status_; }
  void setStatus(const QString& status);
  bool dark() const { return dark_; }
  void setDark(bool dark);
  int glowMargin() const { return style_.glowMargin(); }
  double labelAlpha() const { return style_.labelAlpha; }
  bool labelStruck() const { return style_.labelStruck; }

  // Paints the card over the item's whole size (the picture its texture holds).
  void paint(QPainter* painter);

  // The blurred glow of a card of the given size (with its margin on every side); cached.
  static QImage glowImage(const QSizeF& size, const QColor& glowColor, double grow, double sigma, int margin);

 signals:
  void styleChanged();
  void glowMarginChanged();
  void labelChanged();

 protected:
  QSGNode* updatePaintNode(QSGNode* old, UpdatePaintNodeData* data) override;
  void itemChange(ItemChange change, const ItemChangeData& value) override;

 private:
  void restyle();
  void followParent();
  QString pictureKey() const;
  void paintCard(QPainter* painter);

  QColor color_ = QColor::fromRgba(0xFF607D8B);
  QString status_ = QStringLiteral("planned");
  bool dark_ = false;
  FaderStyle style_;
  QMetaObject::Connection parentWidth_;
  QMetaObject::Connection parentHeight_;
};

}  // namespace tarvo
