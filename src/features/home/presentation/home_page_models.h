#pragma once

// The lists of the home screen, in the language of the moment: navigation tiles, the steps of "How It
// Works" and the sample routines. A change of language updates the rows in place.

#include "core/models/value_list_model.h"

#include <QtQml/qqmlregistration.h>
#include <QColor>

namespace tarvo {

struct HomeNavTileRow {
  Q_GADGET
  Q_PROPERTY(QString icon MEMBER icon)
  Q_PROPERTY(QString label MEMBER label)
  Q_PROPERTY(QString description MEMBER description)
  Q_PROPERTY(QString route MEMBER route)
  Q_PROPERTY(QColor accent MEMBER accent)

 public:
  QString icon, label, description, route;
  QColor accent;
  bool operator==(const HomeNavTileRow&) const = default;

  static QList<HomeNavTileRow> rows(bool isKorean);
};

struct HomeStepRow {
  Q_GADGET
  Q_PROPERTY(QString number MEMBER number)
  Q_PROPERTY(QString icon MEMBER icon)
  Q_PROPERTY(QString title MEMBER title)
  Q_PROPERTY(QString description MEMBER description)

 public:
  QString number, icon, title, description;
  bool operator==(const HomeStepRow&) const = default;

  static QList<HomeStepRow> rows(bool isKorean);
};

struct HomeSampleRow {
  Q_GADGET
  Q_PROPERTY(QString slug MEMBER slug)
  Q_PROPERTY(QString icon MEMBER icon)
  Q_PROPERTY(QString title MEMBER title)
  Q_PROPERTY(QString description MEMBER description)
  Q_PROPERTY(QColor accent MEMBER accent)

 public:
  QString slug;  // the English persona's slug (the row's key)
  QString icon, title, description;
  QColor accent;
  bool operator==(const HomeSampleRow&) const = default;

  static QList<HomeSampleRow> rows(bool isKorean);
};

class HomeNavTileModel : public ValueListModel<HomeNavTileRow> {
  Q_OBJECT
  QML_ANONYMOUS
 public:
  explicit HomeNavTileModel(QObject* parent = nullptr)
      : ValueListModel([](const HomeNavTileRow& r) { return r.route; }, parent) {}
};

class HomeStepModel : public ValueListModel<HomeStepRow> {
  Q_OBJECT
  QML_ANONYMOUS
 public:
  explicit HomeStepModel(QObject* parent = nullptr)
      : ValueListModel([](const HomeStepRow& r) { return r.number; }, parent) {}
};

class HomeSampleModel : public ValueListModel<HomeSampleRow> {
  Q_OBJECT
  QML_ANONYMOUS
 public:
  explicit HomeSampleModel(QObject* parent = nullptr)
      : ValueListModel([](const HomeSampleRow& r) { return r.slug; }, parent) {}
};

}  // namespace tarvo
