#pragma once

// ValueListModel<T>: the list model every list and grid of the screens uses. T is a Q_GADGET value type
// whose Q_PROPERTYs are the roles (by their own names) and which has operator==:
//
//   struct BlockRow {
//     Q_GADGET
//     Q_PROPERTY(QString id MEMBER id)
//     Q_PROPERTY(QString title MEMBER title)
//     Q_PROPERTY(double top MEMBER top)   // geometry computed in C++, placed as is by QML
//    public:
//     QString id, title;
//     double top = 0;
//     bool operator==(const BlockRow&) const = default;
//   };
//
//   class BlockListModel : public ValueListModel<BlockRow> {   // a named subclass for QML
//     Q_OBJECT
//     QML_ANONYMOUS
//    public:
//     BlockListModel() : ValueListModel([](const BlockRow& r) { return r.id; }) {}
//   };
//
// The page state owns the model, exposes it as a CONSTANT Q_PROPERTY and hands it each new list with
// setItems(). A delegate reads the roles as required properties ("required property string title").
//
// Updates are by row, never a model reset: with a key function, setItems() keeps every row whose key
// stays (moving it when its place changed), tells a kept row only when its value changed (dataChanged
// with just the roles that changed), and inserts and removes the rest in contiguous runs. Neighbouring
// rows whose same roles changed are told in one dataChanged (a view's delegate model looks through all its
// delegates for each signal, so 200 rows told one by one cost 200 such walks). Without a key, rows are
// matched by position. Keys must be unique within a list; a list with a repeated key is matched by
// position.
//
// A model whose whole list changes at once (the rows of another week) calls setReuseRows(true): when no
// key of the old list stays, rows are matched by position too, so the view keeps its delegates and only
// their values change instead of every delegate being destroyed and built anew.
//
// Tests check a model with QAbstractItemModelTester and by the signals it sends.

#include <QtQml/qqmlregistration.h>
#include <QAbstractListModel>
#include <QHash>
#include <QList>
#include <QMetaProperty>
#include <QSet>
#include <QVariantMap>

#include <functional>
#include <utility>

namespace tarvo {

// The part of every value list model that QML sees besides the roles.
class ValueListModelBase : public QAbstractListModel {
  Q_OBJECT
  QML_ANONYMOUS
  Q_PROPERTY(int count READ count NOTIFY countChanged)

 public:
  using QAbstractListModel::QAbstractListModel;

  int count() const { return rowCount(); }
  // The row's roles by name (empty for a row out of range).
  Q_INVOKABLE virtual QVariantMap get(int row) const = 0;

 signals:
  void countChanged();
};

template <typename T>
class ValueListModel : public ValueListModelBase {
 public:
  using KeyFunction = std::function<QString(const T&)>;

  explicit ValueListModel(KeyFunction key = {}, QObject* parent = nullptr)
      : ValueListModelBase(parent), key_(std::move(key)) {}

  int rowCount(const QModelIndex& parent = {}) const override { return parent.isValid() ? 0 : int(items_.size()); }

  QVariant data(const QModelIndex& index, int role) const override {
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid)) return {};
    const int property = role - kFirstRole;
    if (property < 0 || property >= propertyCount()) return {};
    return propertyAt(property).readOnGadget(&items_[index.row()]);
  }

  QHash<int, QByteArray> roleNames() const override {
    QHash<int, QByteArray> names;
    for (int i = 0; i < propertyCount(); ++i) names.insert(kFirstRole + i, propertyAt(i).name());
    return names;
  }

  QVariantMap get(int row) const override {
    QVariantMap map;
    if (row < 0 || row >= items_.size()) return map;
    for (int i = 0; i < propertyCount(); ++i) {
      map.insert(QString::fromLatin1(propertyAt(i).name()), propertyAt(i).readOnGadget(&items_[row]));
    }
    return map;
  }

  // The role of a property of T (for tests and proxies); -1 when T has no such property.
  static int roleOf(const char* propertyName) {
    const int index = T::staticMetaObject.indexOfProperty(propertyName);
    return index < 0 ? -1 : kFirstRole + index - T::staticMetaObject.propertyOffset();
  }

  const QList<T>& items() const { return items_; }
  const T& at(int row) const { return items_.at(row); }
  // The row holding the key; -1 when none does (or the model has no key function).
  int rowOfKey(const QString& key) const {
    if (!key_) return -1;
    for (int i = 0; i < items_.size(); ++i) {
      if (key_(items_[i]) == key) return i;
    }
    return -1;
  }

  // Rows of a wholly new list take the places of the old rows (see the top of this file).
  void setReuseRows(bool reuse) { reuseRows_ = reuse; }

  // Replaces the list with row-level updates (see the top of this file).
  void setItems(QList<T> next) {
    const int before = rowCount();
    if (items_.isEmpty() || next.isEmpty()) {
      replaceWhole(std::move(next));
    } else if (!key_ || !uniqueKeys(next) || !uniqueKeys(items_) || (reuseRows_ && !anyKeyStays(next))) {
      matchByPosition(next);
    } else {
      matchByKey(next);
    }
    if (rowCount() != before) emit countChanged();
  }

  // Changes one row; the view is told only about the roles that changed.
  void setAt(int row, T value) {
    if (row < 0 || row >= items_.size()) return;
    updateRow(row, std::move(value));
  }
  void insertAt(int row, T value) {
    row = qBound(0, row, int(items_.size()));
    beginInsertRows({}, row, row);
    items_.insert(row, std::move(value));
    endInsertRows();
    emit countChanged();
  }
  void removeAt(int row) {
    if (row < 0 || row >= items_.size()) return;
    beginRemoveRows({}, row, row);
    items_.removeAt(row);
    endRemoveRows();
    emit countChanged();
  }

 private:
  static constexpr int kFirstRole = Qt::UserRole + 1;

  static int propertyCount() { return T::staticMetaObject.propertyCount() - T::staticMetaObject.propertyOffset(); }
  static QMetaProperty propertyAt(int i) {
    return T::staticMetaObject.property(T::staticMetaObject.propertyOffset() + i);
  }

  bool uniqueKeys(const QList<T>& list) const {
    QSet<QString> seen;
    for (const T& item : list) {
      const QString key = key_(item);
      if (seen.contains(key)) return false;
      seen.insert(key);
    }
    return true;
  }

  bool anyKeyStays(const QList<T>& next) const {
    QSet<QString> present;
    for (const T& item : items_) present.insert(key_(item));
    for (const T& item : next) {
      if (present.contains(key_(item))) return true;
    }
    return false;
  }

  // Rows told changed but not yet announced: [first, last] with the same roles.
  struct PendingChange {
    int first = -1;
    int last = -1;
    QList<int> roles;
  };

  void updateRow(int row, T value) {
    PendingChange pending;
    updateRow(row, std::move(value), pending);
    announce(pending);
  }

  // Stores the row's value; the roles that changed join `pending` when it is the run just before with the
  // same roles, else the run so far is announced and a new one begins.
  void updateRow(int row, T value, PendingChange& pending) {
    if (items_[row] == value) return;
    QList<int> roles;
    for (int i = 0; i < propertyCount(); ++i) {
      if (propertyAt(i).readOnGadget(&items_[row]) != propertyAt(i).readOnGadget(&value)) roles << kFirstRole + i;
    }
    items_[row] = std::move(value);
    if (pending.first >= 0 && pending.last == row - 1 && pending.roles == roles) {
      pending.last = row;
      return;
    }
    announce(pending);
    pending = {row, row, std::move(roles)};
  }

  void announce(PendingChange& pending) {
    if (pending.first < 0) return;
    emit dataChanged(index(pending.first), index(pending.last), pending.roles);
    pending = {};
  }

  void replaceWhole(QList<T> next) {
    if (!items_.isEmpty()) {
      beginRemoveRows({}, 0, int(items_.size()) - 1);
      items_.clear();
      endRemoveRows();
    }
    if (!next.isEmpty()) {
      beginInsertRows({}, 0, int(next.size()) - 1);
      items_ = std::move(next);
      endInsertRows();
    }
  }

  void matchByPosition(const QList<T>& next) {
    const int common = int(qMin(items_.size(), next.size()));
    PendingChange pending;
    for (int i = 0; i < common; ++i) updateRow(i, next[i], pending);
    announce(pending);
    if (items_.size() > next.size()) {
      beginRemoveRows({}, int(next.size()), int(items_.size()) - 1);
      items_.resize(next.size());
      endRemoveRows();
    } else if (next.size() > items_.size()) {
      beginInsertRows({}, int(items_.size()), int(next.size()) - 1);
      for (int i = int(items_.size()); i < next.size(); ++i) items_.append(next[i]);
      endInsertRows();
    }
  }

  void matchByKey(const QList<T>& next) {
    QSet<QString> nextKeys;
    for (const T& item : next) nextKeys.insert(key_(item));
    // 1. Rows whose key is gone, bottom first, in contiguous runs.
    for (int end = int(items_.size()) - 1; end >= 0;) {
      if (nextKeys.contains(key_(items_[end]))) {
        --end;
        continue;
      }
      int start = end;
      while (start > 0 && !nextKeys.contains(key_(items_[start - 1]))) --start;
      beginRemoveRows({}, start, end);
      items_.remove(start, end - start + 1);
      endRemoveRows();
      end = start - 1;
    }
    // 2. Every place of the new list in order: keep, move up or insert (new rows in runs).
    // Changes of kept rows are announced before the next move or insert, which renumbers the rows.
    QSet<QString> present;
    for (const T& item : items_) present.insert(key_(item));
    PendingChange pending;
    for (int i = 0; i < next.size();) {
      const QString key = key_(next[i]);
      if (i < items_.size() && key_(items_[i]) == key) {
        updateRow(i, next[i], pending);
        ++i;
        continue;
      }
      announce(pending);
      if (present.contains(key)) {
        int from = i + 1;
        while (key_(items_[from]) != key) ++from;
        beginMoveRows({}, from, from, {}, i);
        items_.move(from, i);
        endMoveRows();
        updateRow(i, next[i], pending);
        ++i;
        continue;
      }
      int runEnd = i;
      while (runEnd + 1 < next.size() && !present.contains(key_(next[runEnd + 1]))) ++runEnd;
      beginInsertRows({}, i, runEnd);
      for (int j = i; j <= runEnd; ++j) items_.insert(j, next[j]);
      endInsertRows();
      i = runEnd + 1;
    }
    announce(pending);
  }

  KeyFunction key_;
  bool reuseRows_ = false;
  QList<T> items_;
};

}  // namespace tarvo
