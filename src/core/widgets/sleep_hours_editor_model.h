#pragma once

// The sleep-hours dialog of one day (the sleep of the night that ends that morning): a value from 0 to 14
// hours in quarter hours, Delete (the night), Cancel and Save. A page state makes one per dialog and shows
// it with SleepHoursDialog.qml; `finished` reports the answer.
//
// A stored value above 14 hours puts the slider at 14 and shows the stored value; Save without moving the
// slider keeps it.

#include <QtQml/qqmlregistration.h>
#include <QDate>
#include <QObject>
#include <QString>

#include <memory>

namespace tarvo {

class SleepHoursEditorModel : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("made by a page state")
  Q_PROPERTY(QString dialogTitle READ dialogTitle CONSTANT)
  Q_PROPERTY(QString deleteLabel READ deleteLabel CONSTANT)
  Q_PROPERTY(double sliderValue READ sliderValue WRITE setSliderValue NOTIFY changed)
  Q_PROPERTY(double hours READ hours NOTIFY changed)
  Q_PROPERTY(QString valueText READ valueText NOTIFY changed)
  Q_PROPERTY(QString sliderText READ sliderText NOTIFY changed)

 public:
  enum class Result { cancel, save, remove };
  Q_ENUM(Result)

  static constexpr double kMaxHours = 14;
  static constexpr int kSteps = 56;

  // `dayLabel` names the day in the title ("Sleep Hours – Tue 3/24").
  SleepHoursEditorModel(const QDate& day, const QString& dayLabel, double hours, bool korean);

  // Hours to the nearest quarter hour, two decimals without trailing zeros, then "h" (7.5h, 7h, 6.25h).
  static QString formatHours(double hours);
  // Two decimals without trailing zeros, then "h" (7.5h, 8h).
  static QString sliderLabel(double hours);

  QDate day() const { return day_; }
  QString dialogTitle() const { return title_; }
  // Replaces the title (before the dialog is shown).
  void setDialogTitle(const QString& title) { title_ = title; }
  QString deleteLabel() const { return korean_ ? QStringLiteral("삭제") : QStringLiteral("Delete"); }
  double sliderValue() const;
  void setSliderValue(double value);
  double hours() const { return hours_; }
  QString valueText() const { return formatHours(hours_); }
  QString sliderText() const { return sliderLabel(hours_); }

  // "save", "delete", anything else is cancel. Reports once.
  Q_INVOKABLE void finish(const QString& result);

 signals:
  void changed();
  void finished(tarvo::SleepHoursEditorModel::Result result);

 private:
  QDate day_;
  QString title_;
  double hours_;
  bool korean_;
  bool finished_ = false;
};

}  // namespace tarvo
