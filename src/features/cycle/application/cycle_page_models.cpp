/*
 * Builds the rows of the cycle page's lists and does the arithmetic for dragging rows and sizing
 * tiles. Rows are put together as values and set as a whole, with a key function telling the base
 * model which row is which. Drop positions come from dropPositionAmong, fed with middles taken
 * from a fixed row height or from the rows' tops, and the marker functions turn a position back
 * into a y.
 */
#include "features/cycle/application/cycle_page_models.h"

#include "features/cycle/domain/list_items.h"

#include <algorithm>

namespace tarvo {

HabitListModel::HabitListModel(QObject* parent)
    : ValueListModel<HabitRow>([](const HabitRow& row) { return row.key; }, parent) {}

void HabitListModel::setList(const QString& cycleId, const Json& rows) {
  QList<HabitRow> out;
  int number = 0;
  for (const Json& row : rows) {
    HabitRow r;
    r.id = listItemIdText(row);
    // Built from the id and not the number, so a row keeps its key when it moves.
    r.key = QStringLiteral("habit_") + cycleId + QLatin1Char('_') + r.id;
    r.text = listItemText(row);
    r.number = ++number;
    out.append(std::move(r));
  }
  setItems(std::move(out));
}

int HabitListModel::dropPosition(double y) const {
  QList<double> middles;
  // With rows of 52 the middles are 26, 78, 130; y = 80 gives position 2 and, in dropLineY, the
  // marker at 104.
  for (int i = 0; i < rowCount(); ++i) middles << (i + 0.5) * kRowHeight;
  return dropPositionAmong(middles, y);
}

double HabitListModel::dropLineY(double y) const { return dropPosition(y) * kRowHeight; }

CategoryLabelListModel::CategoryLabelListModel(QObject* parent)
    : ValueListModel<CategoryLabelRow>([](const CategoryLabelRow& row) { return row.key; }, parent) {}

QList<WeekTileRow> weekTiles(const CycleNavigation& nav) {
  QList<WeekTileRow> tiles;
  for (int n = 1; n <= 13; ++n) {
    const QDate start = nav.weekStart(n);
    WeekTileRow t;
    t.number = n;
    t.label = n == 13 ? QStringLiteral("Review") : QLatin1Char('W') + QString::number(n);
    // Six days after the start is the week's last day, both ends included.
    t.dates =
        CycleNavigation::dateLabel(start) + QStringLiteral("\u2013") + CycleNavigation::dateLabel(start.addDays(6));
    t.now = nav.currentWeekNum() == n;
    t.strategy = n == 13;
    tiles.append(std::move(t));
  }
  return tiles;
}

WeekTileListModel::WeekTileListModel(QObject* parent)
    : ValueListModel<WeekTileRow>([](const WeekTileRow& row) { return QString::number(row.number); }, parent) {}

double weekTileWidth(double available, double spacing) {
  if (available <= 0) return WeekTileListModel::kMinWidth;
  // n tiles have n - 1 gaps, so one spacing is added first: 500 wide with spacing 8 gives 508 /
  // 120, so 4 columns of (500 - 24) / 4 = 119. Below one minimum width a single tile takes what
  // there is.
  const int fit = int((available + spacing) / (WeekTileListModel::kMinWidth + spacing));
  const int columns = std::clamp(fit, 1, 13);
  return std::max(0.0, (available - (columns - 1) * spacing) / columns);
}

int dropPositionAmong(const QList<double>& middles, double y) {
  int position = 0;
  for (double m : middles) {
    // A y exactly on a middle does not count that row.
    if (m < y) ++position;
  }
  return position;
}

double dropLineAmong(const QList<double>& tops, double end, double y) {
  QList<double> middles;
  // A row reaches to the next row's top, gaps included: tops 0, 40, 100 and end 160 give 20, 70,
  // 130, so y = 80 puts the marker at 100.
  for (int i = 0; i < tops.size(); ++i) middles << (tops[i] + (i + 1 < tops.size() ? tops[i + 1] : end)) / 2;
  const int position = dropPositionAmong(middles, y);
  return position < tops.size() ? tops[position] : end;
}

}  // namespace tarvo
