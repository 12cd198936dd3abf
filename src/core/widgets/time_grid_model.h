#pragma once

// The list model of a time grid's block segments (one row per segment, keyed by its segment key) with the
// overlays, the current-time line and the grid's size beside it. The page state owns it, sets its options
// once (the weekly grid: 11 px a slot; the day grid its own) and hands it a TimeGridInput whenever blocks,
// days, hours, width, preview or the clock change; only rows whose values changed are told.
//
//   TimeGridModel grid;                   // exposed as a CONSTANT property to TimeGrid.qml
//   grid.setOptions({.slotHeight = 13});  // the day grid
//   grid.update(input);

#include "core/models/value_list_model.h"
#include "core/widgets/time_grid_layout.h"

#include <QtQml/qqmlregistration.h>
#include <QColor>
#include <QString>
#include <QVariantMap>

namespace tarvo {

struct TimeGridBlockRow {
  Q_GADGET
  Q_PROPERTY(QString key MEMBER key)
  Q_PROPERTY(QString blockId MEMBER blockId)
  Q_PROPERTY(QString title MEMBER title)
  Q_PROPERTY(QString status MEMBER status)
  Q_PROPERTY(QColor color MEMBER color)
  Q_PROPERTY(QString badge MEMBER badge)
  Q_PROPERTY(int maxLines MEMBER maxLines)
  Q_PROPERTY(QString kind MEMBER kind)
  Q_PROPERTY(int column MEMBER column)
  Q_PROPERTY(int startSlot MEMBER startSlot)
  Q_PROPERTY(int endSlot MEMBER endSlot)
  Q_PROPERTY(QString blockDay MEMBER blockDay)
  Q_PROPERTY(QString segmentDay MEMBER segmentDay)
  Q_PROPERTY(double boxX MEMBER x)
  Q_PROPERTY(double boxY MEMBER y)
  Q_PROPERTY(double boxWidth MEMBER width)
  Q_PROPERTY(double boxHeight MEMBER height)
  Q_PROPERTY(double topHandle MEMBER topHandle)
  Q_PROPERTY(double bottomHandle MEMBER bottomHandle)
 public:
  QString key;
  QString blockId;
  QString title;
  QString status;
  QColor color;
  QString badge;
  int maxLines = 1;
  QString kind;  // "sleep", "draggable" or "tapOnly"
  int column = 0;
  int startSlot = 0;
  int endSlot = 1;
  QString blockDay;    // day key of the block's start
  QString segmentDay;  // day key of this segment
  double x = 0, y = 0, width = 0, height = 0;
  double topHandle = 0, bottomHandle = 0;
  bool operator==(const TimeGridBlockRow&) const = default;
};

struct TimeGridOverlayRow {
  Q_GADGET
  Q_PROPERTY(QString key MEMBER key)
  Q_PROPERTY(QString label MEMBER label)
  Q_PROPERTY(double boxX MEMBER x)
  Q_PROPERTY(double boxY MEMBER y)
  Q_PROPERTY(double boxWidth MEMBER width)
  Q_PROPERTY(double boxHeight MEMBER height)
 public:
  QString key;
  QString label;
  double x = 0, y = 0, width = 0, height = 0;
  bool operator==(const TimeGridOverlayRow&) const = default;
};

class TimeGridOverlayModel : public ValueListModel<TimeGridOverlayRow> {
  Q_OBJECT
  QML_ANONYMOUS
 public:
  explicit TimeGridOverlayModel(QObject* parent = nullptr)
      : ValueListModel([](const TimeGridOverlayRow& r) { return r.key; }, parent) {
    setReuseRows(true);
  }
};

class TimeGridModel : public ValueListModel<TimeGridBlockRow> {
  Q_OBJECT
  QML_ANONYMOUS
  Q_PROPERTY(tarvo::TimeGridOverlayModel* overlays READ overlays CONSTANT)
  Q_PROPERTY(int columns READ columns NOTIFY geometryChanged)
  Q_PROPERTY(int startSlot READ startSlot NOTIFY geometryChanged)
  Q_PROPERTY(int endSlot READ endSlot NOTIFY geometryChanged)
  Q_PROPERTY(double gridHeight READ gridHeight NOTIFY geometryChanged)
  Q_PROPERTY(double columnWidth READ columnWidth NOTIFY geometryChanged)
  Q_PROPERTY(double slotHeight READ slotHeight CONSTANT)
  Q_PROPERTY(double bandLeft READ bandLeft CONSTANT)
  Q_PROPERTY(double bandRight READ bandRight CONSTANT)
  Q_PROPERTY(double handleInset READ handleInset CONSTANT)
  Q_PROPERTY(bool timeLineVisible READ timeLineVisible NOTIFY timeLineChanged)
  Q_PROPERTY(double timeLineX READ timeLineX NOTIFY timeLineChanged)
  Q_PROPERTY(double timeLineY READ timeLineY NOTIFY timeLineChanged)
  Q_PROPERTY(double timeLineWidth READ timeLineWidth NOTIFY timeLineChanged)
  Q_PROPERTY(double timeLineHeight READ timeLineHeight CONSTANT)

 public:
  explicit TimeGridModel(TimeGridOptions options = {}, QObject* parent = nullptr);

  const TimeGridOptions& options() const { return options_; }
  void setOptions(const TimeGridOptions& options) { options_ = options; }
  // Lays the grid out anew; rows, overlays and the time line change only where their values do.
  void update(const TimeGridInput& input);
  const TimeGridLayout& layout() const { return layout_; }
  // The segment of a row key ("block-..."), for gestures.
  const TimeGridBlock* blockOfKey(const QString& key) const;

  TimeGridOverlayModel* overlays() { return &overlays_; }
  int columns() const { return columns_; }
  int startSlot() const { return startSlot_; }
  int endSlot() const { return endSlot_; }
  double gridHeight() const { return layout_.height; }
  double columnWidth() const { return layout_.columnWidth; }
  double slotHeight() const { return options_.slotHeight; }
  double bandLeft() const { return options_.bandLeft; }
  double bandRight() const { return options_.bandRight; }
  double handleInset() const { return options_.handleInset; }
  bool timeLineVisible() const { return layout_.timeLine.has_value(); }
  double timeLineX() const { return layout_.timeLine ? layout_.timeLine->x : 0; }
  double timeLineY() const { return layout_.timeLine ? layout_.timeLine->y : 0; }
  double timeLineWidth() const { return layout_.timeLine ? layout_.timeLine->width : 0; }
  double timeLineHeight() const { return options_.timeLineHeight; }

  // The cell under a point of the grid: {"column", "slot"}.
  Q_INVOKABLE QVariantMap cellAt(double x, double y) const;
  // The block segment that takes a pointer at a point of the grid, and the part of it the point is on: the
  // topmost segment there (a later row is drawn over an earlier one) whose part is "top" or "bottom" (a
  // handle: topHandle or bottomHandle high, handleInset in from the sides) or "body" (between them); a point
  // beside a handle, outside the inset, goes on to the segments below. Its row's roles with "part" and the
  // point in the segment's own coordinates ("localX", "localY"); empty when no segment takes the point.
  Q_INVOKABLE QVariantMap blockAt(double x, double y) const;
  // The top of a slot row and the left edge of a column, in grid coordinates.
  Q_INVOKABLE double slotY(int slot) const { return (slot - startSlot_) * options_.slotHeight; }
  Q_INVOKABLE double columnX(int column) const { return column * layout_.columnWidth; }

 signals:
  void geometryChanged();
  void timeLineChanged();

 private:
  TimeGridOptions options_;
  TimeGridLayout layout_;
  TimeGridOverlayModel overlays_;
  int columns_ = 1;
  int startSlot_ = 20;
  int endSlot_ = 92;
  double width_ = 0;
};

}  // namespace tarvo
