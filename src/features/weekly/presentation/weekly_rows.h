#pragma once

// Rows of the weekly page's list models (see ValueListModel): the shown days, the objective boxes of the
// mode and the items of one section.

#include "core/models/value_list_model.h"

#include <QtQml/qqmlregistration.h>
#include <QString>
#include <QVariantList>

namespace tarvo {

struct WeeklyDayRow {
  Q_GADGET
  Q_PROPERTY(QString dayKey MEMBER dayKey)
  Q_PROPERTY(QString label MEMBER label)
  Q_PROPERTY(int weekday MEMBER weekday)
  Q_PROPERTY(bool isToday MEMBER isToday)
  Q_PROPERTY(QString eventKey MEMBER eventKey)
  Q_PROPERTY(QString todoKey MEMBER todoKey)
  Q_PROPERTY(QString sleepText MEMBER sleepText)
 public:
  QString dayKey;  // "2026-03-30"
  QString label;   // "Mon 3/30"
  int weekday = 1;
  bool isToday = false;
  QString eventKey;   // "day_1_event"
  QString todoKey;    // "day_1_todo"
  QString sleepText;  // the night's stored hours ("7.5h"), or "-"
  bool operator==(const WeeklyDayRow&) const = default;
};

struct ObjectiveBoxRow {
  Q_GADGET
  Q_PROPERTY(QString sectionKey MEMBER sectionKey)
  Q_PROPERTY(QString title MEMBER title)
  Q_PROPERTY(double share MEMBER share)
 public:
  QString sectionKey;
  QString title;
  double share = 0;  // part of the row's available width
  bool operator==(const ObjectiveBoxRow&) const = default;
};

struct SectionItemRow {
  Q_GADGET
  Q_PROPERTY(QString rowKey MEMBER rowKey)
  Q_PROPERTY(QString weekKey MEMBER weekKey)
  Q_PROPERTY(int index MEMBER index)
  Q_PROPERTY(QString text MEMBER text)
  Q_PROPERTY(QString status MEMBER status)
  Q_PROPERTY(QVariantList checks MEMBER checks)
 public:
  QString rowKey;   // week key + "/" + index: a new week's rows take the old rows' places
  QString weekKey;  // the week the row's edits are saved to
  int index = 0;
  QString text;         // the shown text (a habit row: the cycle's habit name where it has one)
  QString status;       // "none", "done", ...
  QVariantList checks;  // habit rows: seven flags, Monday to Sunday
  bool operator==(const SectionItemRow&) const = default;
};

// Keyed by weekday: another week keeps the day columns (and their sections), another mode builds them anew.
class WeeklyDayListModel : public ValueListModel<WeeklyDayRow> {
  Q_OBJECT
  QML_ANONYMOUS
 public:
  explicit WeeklyDayListModel(QObject* parent = nullptr)
      : ValueListModel([](const WeeklyDayRow& r) { return QString::number(r.weekday); }, parent) {}
};

class ObjectiveBoxListModel : public ValueListModel<ObjectiveBoxRow> {
  Q_OBJECT
  QML_ANONYMOUS
 public:
  explicit ObjectiveBoxListModel(QObject* parent = nullptr)
      : ValueListModel([](const ObjectiveBoxRow& r) { return r.sectionKey; }, parent) {}
};

class SectionItemListModel : public ValueListModel<SectionItemRow> {
  Q_OBJECT
  QML_ANONYMOUS
 public:
  explicit SectionItemListModel(QObject* parent = nullptr)
      : ValueListModel([](const SectionItemRow& r) { return r.rowKey; }, parent) {
    setReuseRows(true);  // another week's rows keep the text fields, which save to the week they were typed in
  }
};

}  // namespace tarvo
