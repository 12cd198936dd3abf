#pragma once

// A wrapping row whose lines are each centred: children are placed left to right, `spacing` apart, a
// new line starting when the next child would pass the item's width; every line is centred and the
// lines are `rowSpacing` apart, their children aligned at the top. The item's implicit height is that of
// the lines. Invisible children take no place.
//
//   CenteredFlow { width: parent.width; spacing: 16; rowSpacing: 16; Repeater { ... } }

#include <QtQml/qqmlregistration.h>
#include <QList>
#include <QPointF>
#include <QQuickItem>
#include <QSizeF>

namespace tarvo {

struct CenteredFlowPlacement {
  QList<QPointF> positions;  // one per size, in order
  qreal height = 0;
  int lines = 0;
};

// Where the children of these sizes go in a centred flow `width` wide. A child wider than the width
// takes a line of its own.
CenteredFlowPlacement centeredFlowPlacement(const QList<QSizeF>& sizes, qreal width, qreal spacing, qreal rowSpacing);

class CenteredFlow : public QQuickItem {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(qreal spacing READ spacing WRITE setSpacing NOTIFY spacingChanged)
  Q_PROPERTY(qreal rowSpacing READ rowSpacing WRITE setRowSpacing NOTIFY spacingChanged)
  Q_PROPERTY(int lines READ lines NOTIFY linesChanged)

 public:
  explicit CenteredFlow(QQuickItem* parent = nullptr);

  qreal spacing() const { return spacing_; }
  void setSpacing(qreal spacing);
  qreal rowSpacing() const { return rowSpacing_; }
  void setRowSpacing(qreal spacing);
  int lines() const { return lines_; }

 signals:
  void spacingChanged();
  void linesChanged();

 protected:
  void itemChange(ItemChange change, const ItemChangeData& value) override;
  void geometryChange(const QRectF& newGeometry, const QRectF& oldGeometry) override;
  void updatePolish() override;

 private:
  void watchChild(QQuickItem* child);

  qreal spacing_ = 0;
  qreal rowSpacing_ = 0;
  int lines_ = 0;
};

}  // namespace tarvo
