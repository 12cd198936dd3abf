#pragma once

#include "core/models/value_list_model.h"

#include <QtQml/qqmlregistration.h>
#include <QColor>
#include <QString>

namespace tarvo {

// One row under the stacked bar: a category, the sleep of the period or the unscheduled rest.
struct StatsRow {
  Q_GADGET
  Q_PROPERTY(QString key MEMBER key)
  Q_PROPERTY(QString label MEMBER label)
  Q_PROPERTY(QString hoursText MEMBER hoursText)
  Q_PROPERTY(QString percentText MEMBER percentText)
  Q_PROPERTY(double fraction MEMBER fraction)
  Q_PROPERTY(QColor color MEMBER color)
  // "category", "sleep" or "unscheduled": the marker and the colours the row is drawn with.
  Q_PROPERTY(QString kind MEMBER kind)

 public:
  QString key;          // category key, "__sleep__" or "__unscheduled__"
  QString label;        // custom name, default name or key; "Sleep"; "Unscheduled"
  QString hoursText;    // "12.5h"
  QString percentText;  // "7.4%" of the available time
  double fraction = 0;  // of the available time, limited to 0..1
  QColor color;         // the key's colour (none for the unscheduled row, drawn in the border colour)
  QString kind;

  bool operator==(const StatsRow&) const = default;
};

class StatsRowModel : public ValueListModel<StatsRow> {
  Q_OBJECT
  QML_ANONYMOUS
 public:
  explicit StatsRowModel(QObject* parent = nullptr) : ValueListModel([](const StatsRow& r) { return r.key; }, parent) {}
};

// One item of the pie's legend.
struct StatsLegendItem {
  Q_GADGET
  Q_PROPERTY(QString text MEMBER text)
  Q_PROPERTY(QColor color MEMBER color)
  // The unscheduled rest: drawn in the theme's border colour.
  Q_PROPERTY(bool rest MEMBER rest)

 public:
  QString text;  // "Sleep 12.5%"
  QColor color;
  bool rest = false;

  bool operator==(const StatsLegendItem&) const = default;
};

class StatsLegendModel : public ValueListModel<StatsLegendItem> {
  Q_OBJECT
  QML_ANONYMOUS
 public:
  explicit StatsLegendModel(QObject* parent = nullptr) : ValueListModel({}, parent) {}
};

}  // namespace tarvo
