/*
 * Keeps the latest grid layout and publishes it to QML as block rows, overlay rows and change
 * signals. update is where the stored state changes; the lookups by key and by point read what its
 * last call left, so they answer for the grid as last laid out. Before the first update they see
 * no blocks.
 */
#include "core/widgets/time_grid_model.h"

#include "data/utils/planner_date_utils.h"

namespace tarvo {

namespace {

QString kindText(TimeGridBlockKind kind) {
  switch (kind) {
    case TimeGridBlockKind::sleep: return QStringLiteral("sleep");
    case TimeGridBlockKind::tapOnly: return QStringLiteral("tapOnly");
    case TimeGridBlockKind::draggable: break;
  }
  return QStringLiteral("draggable");
}

}  // namespace

TimeGridModel::TimeGridModel(TimeGridOptions options, QObject* parent)
    : ValueListModel([](const TimeGridBlockRow& r) { return r.key; }, parent), options_(options), overlays_(this) {
  // Another week's (or day's) segments take the delegates of the old ones.
  setReuseRows(true);
}

void TimeGridModel::update(const TimeGridInput& input) {
  // Kept so that the signals below fire only for real changes.
  const TimeGridLayout before = layout_;
  const int columnsBefore = columns_, startBefore = startSlot_, endBefore = endSlot_;
  layout_ = layoutTimeGrid(input, options_);
  // The same minimum of one as in layoutTimeGrid, so cellAt divides the width as the layout did.
  columns_ = std::max(1, int(input.days.size()));
  startSlot_ = input.startSlot;
  endSlot_ = input.endSlot;
  width_ = input.width;

  QList<TimeGridBlockRow> rows;
  rows.reserve(layout_.blocks.size());
  for (const TimeGridBlock& b : layout_.blocks) {
    // The day of the column the segment stands in. For a part after midnight it is later than
    // blockDay, the day the block starts, so the row carries both.
    const QDate segmentDay = b.column >= 0 && b.column < input.days.size() ? input.days[b.column] : QDate();
    rows.append({b.key, b.block.id, b.title, b.block.status, b.color, b.badge, b.maxLines, kindText(b.kind), b.column,
                 b.startSlot, b.endSlot, weekKey(b.blockDay), weekKey(segmentDay), b.x, b.y, b.width, b.height,
                 b.topHandle, b.bottomHandle});
  }
  setItems(rows);

  QList<TimeGridOverlayRow> overlayRows;
  for (const TimeGridRect& r : layout_.overlays) {
    // The key is the column and top edge, so an overlay whose end moves keeps its identity.
    overlayRows.append({QStringLiteral("%1:%2").arg(r.column).arg(r.y), r.label, r.x, r.y, r.width, r.height});
  }
  overlays_.setItems(overlayRows);

  // Signals come after both lists are filled, so handlers see the new rows and geometry together.
  if (columnsBefore != columns_ || startBefore != startSlot_ || endBefore != endSlot_ ||
      before.height != layout_.height || before.columnWidth != layout_.columnWidth)
    emit geometryChanged();
  const auto lineOf = [](const TimeGridLayout& l) {
    // The leading flag tells a missing line from one at position 0.
    return l.timeLine ? std::tuple(true, l.timeLine->x, l.timeLine->y, l.timeLine->width)
                      : std::tuple(false, 0.0, 0.0, 0.0);
  };
  if (lineOf(before) != lineOf(layout_)) emit timeLineChanged();
}

// The pointer leads into layout_ and is valid only until the next update; an unknown key gives
// null.
const TimeGridBlock* TimeGridModel::blockOfKey(const QString& key) const {
  for (const TimeGridBlock& b : layout_.blocks)
    if (b.key == key) return &b;
  return nullptr;
}

QVariantMap TimeGridModel::cellAt(double x, double y) const {
  const TimeGridCell cell = timeGridCellAt(x, y, width_, columns_, startSlot_, endSlot_, options_);
  return {{QStringLiteral("column"), cell.column}, {QStringLiteral("slot"), cell.slot}};
}

QVariantMap TimeGridModel::blockAt(double x, double y) const {
  // Goes from the last row to the first, so where blocks overlap the later row wins.
  for (qsizetype row = items().size() - 1; row >= 0; --row) {
    const TimeGridBlockRow& r = items()[row];
    const double px = x - r.x;
    const double py = y - r.y;
    // The right and bottom edges are exclusive, so a point on a shared edge belongs to one block
    // only.
    if (px < 0 || py < 0 || px >= r.width || py >= r.height) continue;
    const bool besideHandle = px < options_.handleInset || px > r.width - options_.handleInset;
    QString part = QStringLiteral("body");
    // On a 44 px block with 6 px handles, y 40 is bottom, y 5 is top and y 20 is body. The bottom
    // is tested first and wins if the strips should meet.
    if (r.bottomHandle > 0 && py >= r.height - r.bottomHandle)
      part = QStringLiteral("bottom");
    else if (r.topHandle > 0 && py <= r.topHandle)
      part = QStringLiteral("top");
    // Level with a handle but within the inset at the side, the point misses this block and the
    // search goes on to earlier rows. With no other hit the result is an empty map.
    if (part != QLatin1String("body") && besideHandle) continue;
    QVariantMap found = get(int(row));
    found.insert(QStringLiteral("part"), part);
    found.insert(QStringLiteral("localX"), px);
    found.insert(QStringLiteral("localY"), py);
    return found;
  }
  return {};
}

}  // namespace tarvo
