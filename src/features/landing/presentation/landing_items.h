#pragma once

// Items of the landing page that draw or watch something themselves:
//   - RevealOnScroll: a section that stays hidden until its top edge has come above 92 % of the window's
//     height, then appears after its delay (LandingReveal.qml draws the fade and the lift);
//   - LandingCtaFill: the pill of the hero's call to action, filled with the drifting three-colour
//     gradient at the animation value t.

#include <QtQml/qqmlregistration.h>
#include <QPointer>
#include <QQuickItem>
#include <QQuickPaintedItem>
#include <QTimer>

class QPainter;

namespace tarvo {

class RevealOnScroll : public QQuickItem {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(int delay READ delay WRITE setDelay NOTIFY delayChanged)
  Q_PROPERTY(bool revealed READ revealed NOTIFY revealedChanged)
  // The scrolling view it follows: the nearest Flickable among its ancestors.
  Q_PROPERTY(QQuickItem* scrollView READ scrollView NOTIFY scrollViewChanged)

 public:
  explicit RevealOnScroll(QQuickItem* parent = nullptr);

  int delay() const { return delay_; }
  void setDelay(int ms);
  bool revealed() const { return revealed_; }
  QQuickItem* scrollView() const { return scrollView_; }

  // The visibility check, run on every scroll movement, on window height changes and once after the
  // first frame (and the first frame after the section is shown again).
 public slots:
  void check();

 signals:
  void delayChanged();
  void revealedChanged();
  void scrollViewChanged();

 protected:
  void itemChange(ItemChange change, const ItemChangeData& value) override;
  void componentComplete() override;

 private:
  void follow();
  void followWindow(QQuickWindow* window);

  int delay_ = 0;
  bool revealed_ = false;
  QPointer<QQuickItem> scrollView_;
  QPointer<QQuickWindow> window_;
  QMetaObject::Connection scrollConnection_;
  QMetaObject::Connection heightConnection_;
  QMetaObject::Connection frameConnection_;
  QTimer timer_;
};

// Fills the pill `box` with the call to action's gradient at t (0..1).
void paintLandingCtaFill(QPainter& painter, const QRectF& box, qreal t);

class LandingCtaFill : public QQuickPaintedItem {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(qreal t READ t WRITE setT NOTIFY tChanged)

 public:
  explicit LandingCtaFill(QQuickItem* parent = nullptr);
  qreal t() const { return t_; }
  void setT(qreal t);
  void paint(QPainter* painter) override;

 signals:
  void tChanged();

 private:
  qreal t_ = 0;
};

}  // namespace tarvo
