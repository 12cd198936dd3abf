#pragma once

// A soft drop shadow under a rounded box, drawn from a picture that is blurred once per size, radius,
// blur and colour, on a worker thread; painting it is a plain image copy, so an animated owner (changing
// only the item's opacity or position) costs nothing per frame.
//
//   SoftShadow { target: card; radius: 16; blur: 12; offsetY: 4; color: "#14000000" }   // a sibling of card
//
// The item places itself over its target (a sibling) grown by the blur's reach on every side and moved
// down by offsetY. Until the first picture is ready nothing is drawn.

#include <QtQml/qqmlregistration.h>
#include <QColor>
#include <QFutureWatcher>
#include <QImage>
#include <QPointer>
#include <QQuickPaintedItem>

namespace tarvo {

// How far past the box the blurred edge reaches, for a blur radius (sigma = 0.57735 x blur + 0.5; three
// sigmas).
qreal softShadowReach(qreal blur);

// The shadow of a rounded box of `size`, blurred (three box passes, close to a Gaussian of that sigma),
// with the box `softShadowReach(blur)` inside each edge of the picture.
QImage softShadowImage(QSizeF size, qreal radius, qreal blur, const QColor& color);

class SoftShadow : public QQuickPaintedItem {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(QQuickItem* target READ target WRITE setTarget NOTIFY targetChanged)
  Q_PROPERTY(qreal radius READ radius WRITE setRadius NOTIFY appearanceChanged)
  Q_PROPERTY(qreal blur READ blur WRITE setBlur NOTIFY appearanceChanged)
  Q_PROPERTY(qreal offsetY READ offsetY WRITE setOffsetY NOTIFY appearanceChanged)
  Q_PROPERTY(QColor color READ color WRITE setColor NOTIFY appearanceChanged)
  // True once the picture for the present look is drawn (tests).
  Q_PROPERTY(bool ready READ ready NOTIFY readyChanged)

 public:
  explicit SoftShadow(QQuickItem* parent = nullptr);
  ~SoftShadow() override;

  QQuickItem* target() const { return target_; }
  void setTarget(QQuickItem* target);
  qreal radius() const { return radius_; }
  void setRadius(qreal radius);
  qreal blur() const { return blur_; }
  void setBlur(qreal blur);
  qreal offsetY() const { return offsetY_; }
  void setOffsetY(qreal offset);
  QColor color() const { return color_; }
  void setColor(const QColor& color);
  bool ready() const { return ready_; }

  void paint(QPainter* painter) override;

 signals:
  void targetChanged();
  void appearanceChanged();
  void readyChanged();

 private:
  struct Key {
    QSize size;
    qreal radius = 0;
    qreal blur = 0;
    QRgb color = 0;
    bool operator==(const Key&) const = default;
  };
  Key currentKey() const;
  void refresh();
  void place();
  void setReady(bool ready);

  QPointer<QQuickItem> target_;
  qreal radius_ = 0;
  qreal blur_ = 0;
  qreal offsetY_ = 0;
  QColor color_ = QColor(0, 0, 0, 40);
  Key imageKey_;
  QImage image_;
  Key pendingKey_;
  QFutureWatcher<QImage> watcher_;
  bool ready_ = false;
};

}  // namespace tarvo
