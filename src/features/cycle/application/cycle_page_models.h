#pragma once

#include "core/models/value_list_model.h"
#include "features/cycle/domain/cycle_navigation.h"
#include "platform/json.h"

#include <QtQml/qqmlregistration.h>
#include <QColor>
#include <QVariantList>

namespace tarvo {

// One row of the habit card. The view creates a row's field with `text` and keeps its own text while the
// row's key stays the same.
struct HabitRow {
  Q_GADGET
  Q_PROPERTY(QString id MEMBER id)
  // "habit_" + cycle id + "_" + item id: the row's identity.
  Q_PROPERTY(QString key MEMBER key)
  Q_PROPERTY(QString text MEMBER text)
  Q_PROPERTY(int number MEMBER number)

 public:
  QString id;
  QString key;
  QString text;
  int number = 0;
  bool operator==(const HabitRow&) const = default;
};

class HabitListModel : public ValueListModel<HabitRow> {
  Q_OBJECT
  QML_ANONYMOUS
  // Height of one row; the drop position of a dragged row is counted in it.
  Q_PROPERTY(double rowHeight READ rowHeight CONSTANT)

 public:
  static constexpr double kRowHeight = 52;

  explicit HabitListModel(QObject* parent = nullptr);
  // The rows of a working list ({"id", "text"} maps) of the cycle.
  void setList(const QString& cycleId, const Json& rows);
  double rowHeight() const { return kRowHeight; }
  // Where a row dragged to `y` (from the list's top) goes: the number of rows whose middle lies above y.
  Q_INVOKABLE int dropPosition(double y) const;
  // The y (from the list's top) of the marker showing where a row dragged to `y` lands.
  Q_INVOKABLE double dropLineY(double y) const;
};

// One of the nine rows of the category label card.
struct CategoryLabelRow {
  Q_GADGET
  Q_PROPERTY(QString key MEMBER key)
  Q_PROPERTY(QString defaultName MEMBER defaultName)
  Q_PROPERTY(QColor color MEMBER color)
  // The custom label as loaded (empty when there is none); the field starts with it.
  Q_PROPERTY(QString label MEMBER label)
  // "category_custom_name_" + key.
  Q_PROPERTY(QString fieldName MEMBER fieldName)

 public:
  QString key;
  QString defaultName;
  QColor color;
  QString label;
  QString fieldName;
  bool operator==(const CategoryLabelRow&) const = default;
};

class CategoryLabelListModel : public ValueListModel<CategoryLabelRow> {
  Q_OBJECT
  QML_ANONYMOUS
 public:
  explicit CategoryLabelListModel(QObject* parent = nullptr);
};

// One of the thirteen week tiles of the shown cycle.
struct WeekTileRow {
  Q_GADGET
  Q_PROPERTY(int number MEMBER number)
  // "W1".."W12", "Review" for week 13.
  Q_PROPERTY(QString label MEMBER label)
  // "1/5–1/11"
  Q_PROPERTY(QString dates MEMBER dates)
  Q_PROPERTY(bool now MEMBER now)
  Q_PROPERTY(bool strategy MEMBER strategy)

 public:
  int number = 0;
  QString label;
  QString dates;
  bool now = false;
  bool strategy = false;
  bool operator==(const WeekTileRow&) const = default;
};

QList<WeekTileRow> weekTiles(const CycleNavigation& nav);

// Width of each of the thirteen equal tiles in rows that wrap: as many tiles of at least kMinWidth as fit
// in a row, widened to fill it.
double weekTileWidth(double available, double spacing);

class WeekTileListModel : public ValueListModel<WeekTileRow> {
  Q_OBJECT
  QML_ANONYMOUS
 public:
  static constexpr double kMinWidth = 112;
  explicit WeekTileListModel(QObject* parent = nullptr);
  Q_INVOKABLE double tileWidth(double available, double spacing) const { return weekTileWidth(available, spacing); }
};

// The drop position of a dragged row among rows whose middles lie at `middles` (top to bottom): the
// number of middles above y. The row then goes there, counted before it is taken out.
int dropPositionAmong(const QList<double>& middles, double y);

// The marker of that drop among rows whose tops lie at `tops` (top to bottom) and whose last row ends at
// `end`: the top of the row the dragged row goes before, or `end` below the last row. The middles are those
// of dropPositionAmong.
double dropLineAmong(const QList<double>& tops, double end, double y);

}  // namespace tarvo
