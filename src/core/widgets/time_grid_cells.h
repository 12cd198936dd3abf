#pragma once

// The cell layer of a time grid, painted in one item: per slot row the fill (muted bands 04:00-08:00,
// 12:00-13:00 and 17:00-24:00, else alternating by slot parity), the top border (0.8 px on full and half
// hours, 0.5 px otherwise), the column borders and, on even slots, the hour number at each column's top left.
//
//   TimeGridCells { anchors.fill: parent; columns: 7; startSlot: 20; endSlot: 92; slotHeight: 11
//                   mutedColor: ...; evenColor: ...; oddColor: ...; strongLineColor: ...; lineColor: ...
//                   labelColor: ... }

#include <QtQml/qqmlregistration.h>
#include <QColor>
#include <QQuickPaintedItem>

namespace tarvo {

class TimeGridCells : public QQuickPaintedItem {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(int columns MEMBER columns_ NOTIFY changed)
  Q_PROPERTY(int startSlot MEMBER startSlot_ NOTIFY changed)
  Q_PROPERTY(int endSlot MEMBER endSlot_ NOTIFY changed)
  Q_PROPERTY(double slotHeight MEMBER slotHeight_ NOTIFY changed)
  Q_PROPERTY(QColor mutedColor MEMBER mutedColor_ NOTIFY changed)
  Q_PROPERTY(QColor evenColor MEMBER evenColor_ NOTIFY changed)
  Q_PROPERTY(QColor oddColor MEMBER oddColor_ NOTIFY changed)
  Q_PROPERTY(QColor strongLineColor MEMBER strongLineColor_ NOTIFY changed)
  Q_PROPERTY(QColor lineColor MEMBER lineColor_ NOTIFY changed)
  Q_PROPERTY(QColor labelColor MEMBER labelColor_ NOTIFY changed)
  Q_PROPERTY(QString fontFamily MEMBER fontFamily_ NOTIFY changed)
  Q_PROPERTY(int labelPixelSize MEMBER labelPixelSize_ NOTIFY changed)

 public:
  explicit TimeGridCells(QQuickItem* parent = nullptr);
  void paint(QPainter* painter) override;

 signals:
  void changed();

 private:
  void paintCells(QPainter* painter);

  int columns_ = 7;
  int startSlot_ = 20;
  int endSlot_ = 92;
  double slotHeight_ = 11;
  QColor mutedColor_, evenColor_, oddColor_, strongLineColor_, lineColor_, labelColor_;
  QString fontFamily_;
  int labelPixelSize_ = 8;
};

}  // namespace tarvo
