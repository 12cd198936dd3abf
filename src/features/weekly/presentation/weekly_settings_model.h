#pragma once

// The "Weekly Settings" dialog's working copies: the week-1 start (always a Monday), the first and last
// hour of the time grid, and one custom label per category. Cancel drops them; Save hands them to the
// page (see WeeklyPageState::openWeeklySettingsDialog).
//
// Hour rules: a start hour not below the end hour pushes the end hour to start + 1 (at most 24); an end
// hour not above the start hour pulls the start hour to end − 1 (at least 0).

#include "platform/json.h"

#include <QtQml/qqmlregistration.h>
#include <QDate>
#include <QMap>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariantList>

namespace tarvo {

class WeeklySettingsModel : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("made by the weekly page")
  Q_PROPERTY(QDate weekOneStart READ weekOneStart NOTIFY changed)
  Q_PROPERTY(QString weekOneStartText READ weekOneStartText NOTIFY changed)
  Q_PROPERTY(QDate firstDate READ firstDate CONSTANT)
  Q_PROPERTY(QDate lastDate READ lastDate CONSTANT)
  Q_PROPERTY(int startHour READ startHour WRITE setStartHour NOTIFY changed)
  Q_PROPERTY(int endHour READ endHour WRITE setEndHour NOTIFY changed)
  // One {key, name, color} per category, in order.
  Q_PROPERTY(QVariantList categories READ categories CONSTANT)

 public:
  enum class Result { cancel, save };
  Q_ENUM(Result)

  WeeklySettingsModel(const QDate& weekOneStart, int startHour, int endHour, const QMap<QString, QString>& labels);

  static QDate firstDate() { return QDate(2020, 1, 1); }
  static QDate lastDate() { return QDate(2100, 1, 1); }

  QDate weekOneStart() const { return weekOneStart_; }
  QString weekOneStartText() const { return weekOneStart_.toString(QStringLiteral("yyyy-MM-dd")); }
  // A date picked in the calendar (kept within its first and last date): the Monday of its week.
  Q_INVOKABLE void pickWeekOneStart(const QDate& date);
  int startHour() const { return startHour_; }
  void setStartHour(int hour);
  int endHour() const { return endHour_; }
  void setEndHour(int hour);
  QVariantList categories() const { return categories_; }
  Q_INVOKABLE QString label(const QString& key) const { return labels_.value(key); }
  Q_INVOKABLE void setLabel(const QString& key, const QString& text);

  // The labels with white space trimmed at both ends (empty ones stay).
  QMap<QString, QString> trimmedLabels() const;
  // The user settings map Save writes: the two hours and "categoryLabel_" + key for the nine keys.
  Json settingsMap() const;

  Q_INVOKABLE void finish(bool save);

 signals:
  void changed();
  void finished(tarvo::WeeklySettingsModel::Result result);

 private:
  QDate weekOneStart_;
  int startHour_;
  int endHour_;
  QMap<QString, QString> labels_;
  QVariantList categories_;
  bool finished_ = false;
};

}  // namespace tarvo
