#pragma once

// A wrapping row whose lines are each centred: children are placed left to right, `spacing` apart, a
// new line starting when the next child would pass the item's width; every line is centred and the
// lines are `rowSpacing` apart, their children aligned at the top. The item's implicit height is that of
// the lines. Invisible children take no place.
//
// With `equalHeights` the children of a line share one height: the flow measures each by its implicit
// height and gives every child the height of the tallest in its line (cards in one row stay level, a
// card with a longer text makes its whole row taller). The children then leave their height to the flow.
//
//   CenteredFlow { width: parent.width; spacing: 16; rowSpacing: 16; Repeater { ... } }
//   CenteredFlow { equalHeights: true; Repeater { delegate: Item { implicitHeight: ... } } }

#include <QtQml/qqmlregistration.h>
#include <QList>
#include <QPointF>
#include <QQuickItem>
#include <QSizeF>

namespace tarvo {

struct CenteredFlowPlacement {
  QList<QPointF> positions;  // one per size, in order
  QList<qreal> lineHeights;  // one per size: the height of the tallest child of its line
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
  Q_PROPERTY(bool equalHeights READ equalHeights WRITE setEqualHeights NOTIFY equalHeightsChanged)

 public:
  explicit CenteredFlow(QQuickItem* parent = nullptr);

  qreal spacing() const { return spacing_; }
  void setSpacing(qreal spacing);
  qreal rowSpacing() const { return rowSpacing_; }
  void setRowSpacing(qreal spacing);
  int lines() const { return lines_; }
  bool equalHeights() const { return equalHeights_; }
  void setEqualHeights(bool equal);

 signals:
  void spacingChanged();
  void linesChanged();
  void equalHeightsChanged();

 protected:
  void itemChange(ItemChange change, const ItemChangeData& value) override;
  void geometryChange(const QRectF& newGeometry, const QRectF& oldGeometry) override;
  void updatePolish() override;

 private:
  void watchChild(QQuickItem* child);

  qreal spacing_ = 0;
  qreal rowSpacing_ = 0;
  int lines_ = 0;
  bool equalHeights_ = false;
};

}  // namespace tarvo
