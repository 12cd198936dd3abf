/*
 * Holds the dialog's hours and turns them into slider positions and labels. hours_ keeps the value
 * it was given, while sliderValue() shows it clamped; only a real slider move overwrites it with a
 * snapped value. finish() maps the result text to a single answer.
 */
#include "core/widgets/sleep_hours_editor_model.h"

#include <algorithm>
#include <cmath>

namespace tarvo {

namespace {

QString twoDecimalsTrimmed(double value) {
  // Two fixed decimals guarantee a point where the trimming of zeros stops: 10 becomes "10.00",
  // then "10." and finally "10", not "1".
  QString text = QString::number(value, 'f', 2);
  while (text.endsWith(QLatin1Char('0'))) text.chop(1);
  if (text.endsWith(QLatin1Char('.'))) text.chop(1);
  if (text == QLatin1String("-0")) text = QStringLiteral("0");  // a small negative value rounds to zero
  return text;
}

}  // namespace

SleepHoursEditorModel::SleepHoursEditorModel(const QDate& day, const QString& dayLabel, double hours, bool korean)
    : day_(day),
      title_(QStringLiteral("Sleep Hours – ") + dayLabel),
      hours_(std::isfinite(hours) ? hours : 0),
      korean_(korean) {}

QString SleepHoursEditorModel::formatHours(double hours) {
  const double quarter = std::round((std::isfinite(hours) ? hours : 0) * 4) / 4;
  return twoDecimalsTrimmed(quarter) + QLatin1Char('h');
}

QString SleepHoursEditorModel::sliderLabel(double hours) { return twoDecimalsTrimmed(hours) + QLatin1Char('h'); }

double SleepHoursEditorModel::sliderValue() const { return std::clamp(hours_, 0.0, kMaxHours); }

void SleepHoursEditorModel::setSliderValue(double value) {
  // kSteps over kMaxHours gives four steps an hour: 7.3 becomes 29.2 steps, rounds to 29 and
  // yields 7.25.
  const double snapped = std::clamp(std::round(value * kSteps / kMaxHours) * kMaxHours / kSteps, 0.0, kMaxHours);
  // The slider reporting where it already stands (a stored value above 14 drawn at 14) changes nothing.
  if (snapped == sliderValue()) return;
  hours_ = snapped;
  emit changed();
}

void SleepHoursEditorModel::finish(const QString& result) {
  if (finished_) return;
  // Set before the signal, so a handler that calls finish() again gets no second answer.
  finished_ = true;
  if (result == QLatin1String("save")) {
    emit finished(Result::save);
  } else if (result == QLatin1String("delete")) {
    emit finished(Result::remove);
  } else {
    emit finished(Result::cancel);
  }
}

}  // namespace tarvo
