#pragma once

// The painted card of one time block (both grids): glow, fill, outline, accent bar, check mark and
// strike-through, exactly as faderStyle() and faderGeometry() give them. It ignores the pointer; the grid
// lays its own tap, drag and resize layers over it. The item is glowMargin larger than the card on every
// side, and the glow is drawn in that margin, so it is never clipped; its blurred image is cached per size,
// colour and class.
//
//   FaderBlockItem { anchors.fill: parent; anchors.margins: -glowMargin; color: model.color; ... }
// FaderBlock.qml puts the label and the priority badge over it.

#include <QtQml/qqmlregistration.h>
#include <QColor>
#include <QImage>
#include <QQuickPaintedItem>
#include <QString>

namespace tarvo {

class FaderBlockItem : public QQuickPaintedItem {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(QColor color READ color WRITE setColor NOTIFY styleChanged)
  Q_PROPERTY(QString status READ status WRITE setStatus NOTIFY styleChanged)
  Q_PROPERTY(bool dark READ dark WRITE setDark NOTIFY styleChanged)
  Q_PROPERTY(int glowMargin READ glowMargin NOTIFY styleChanged)
  // The label over the card: its alpha over the text colour and whether it is struck through.
  Q_PROPERTY(double labelAlpha READ labelAlpha NOTIFY styleChanged)
  Q_PROPERTY(bool labelStruck READ labelStruck NOTIFY styleChanged)

 public:
  explicit FaderBlockItem(QQuickItem* parent = nullptr);

  QColor color() const { return color_; }
  void setColor(const QColor& color);
  QString status() const { return status_; }
  void setStatus(const QString& status);
  bool dark() const { return dark_; }
  void setDark(bool dark);
  int glowMargin() const { return margin_; }
  double labelAlpha() const;
  bool labelStruck() const;

  void paint(QPainter* painter) override;

  // The blurred glow of a card of the given size (with its margin on every side); cached.
  static QImage glowImage(const QSizeF& size, const QColor& glowColor, double grow, double sigma, int margin);

 signals:
  void styleChanged();

 private:
  void updateMargin();
  void paintCard(QPainter* painter);

  QColor color_ = QColor::fromRgba(0xFF607D8B);
  QString status_ = QStringLiteral("planned");
  bool dark_ = false;
  int margin_ = 0;
};

}  // namespace tarvo
