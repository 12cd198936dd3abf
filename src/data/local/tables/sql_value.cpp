/*
 * Turns statement values into display text, with realText keeping reals distinguishable from
 * integers.
 */
#include "data/local/tables/sql_value.h"

#include <QLocale>

#include <cmath>

namespace tarvo {

QString realText(double v) {
  if (std::isnan(v)) return QStringLiteral("NaN");
  if (std::isinf(v)) return v > 0 ? QStringLiteral("Infinity") : QStringLiteral("-Infinity");
  QString s = QString::number(v, 'g', QLocale::FloatingPointShortest);
  // Shortest form prints 8.0 as "8", so ".0" is added; 7.5 already has a point, and 1e+20 keeps
  // its exponent form unchanged.
  if (!s.contains(QLatin1Char('.')) && !s.contains(QLatin1Char('e'))) s += QStringLiteral(".0");
  return s;
}

QString sqlValueText(const SqlValue& v) {
  struct Visitor {
    QString operator()(std::monostate) const { return QStringLiteral("null"); }
    QString operator()(qint64 i) const { return QString::number(i); }
    QString operator()(double d) const { return realText(d); }
    QString operator()(const QString& s) const { return s; }
  };
  return std::visit(Visitor{}, v);
}

}  // namespace tarvo
