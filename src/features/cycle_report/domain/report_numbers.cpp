#include "features/cycle_report/domain/report_numbers.h"

#include <QLocale>

#include <cmath>

namespace tarvo {

namespace {

// The digits of |value| in its shortest round-trip form, rounded half up at `decimals` places, as text
// with exactly that many decimals (no sign).
QString roundedDigits(double magnitude, int decimals) {
  QString text = QString::number(magnitude, 'f', QLocale::FloatingPointShortest);
  const qsizetype dot = text.indexOf(QLatin1Char('.'));
  QString whole = dot < 0 ? text : text.left(dot);
  QString fraction = dot < 0 ? QString() : text.mid(dot + 1);
  const bool roundUp = fraction.size() > decimals && fraction.at(decimals) >= QLatin1Char('5');
  fraction = fraction.left(decimals).leftJustified(decimals, QLatin1Char('0'));
  QString digits = whole + fraction;
  if (roundUp) {
    // Add one at the last kept place, carrying to the left.
    qsizetype i = digits.size() - 1;
    while (i >= 0) {
      if (digits.at(i) == QLatin1Char('9')) {
        digits[i] = QLatin1Char('0');
        --i;
      } else {
        digits[i] = QChar(digits.at(i).unicode() + 1);
        break;
      }
    }
    if (i < 0) digits.prepend(QLatin1Char('1'));
  }
  if (decimals == 0) return digits;
  return digits.left(digits.size() - decimals) + QLatin1Char('.') + digits.right(decimals);
}

}  // namespace

QString formatHalfUp(double value, int decimals) {
  if (!std::isfinite(value)) return QString::number(0.0, 'f', decimals);
  // "Halves up" for a negative value moves toward zero (-2.5 -> -2), as flooring value + 0.5 does.
  if (value < 0) {
    const double scale = std::pow(10.0, decimals);
    return QString::number(std::floor(value * scale + 0.5) / scale, 'f', decimals);
  }
  return roundedDigits(value, decimals);
}

double roundHalfUp(double value, int decimals) { return formatHalfUp(value, decimals).toDouble(); }

}  // namespace tarvo
