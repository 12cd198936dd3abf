#include "core/utils/number_format.h"

#include <cmath>

namespace tarvo {

QString formatFixed(double value, int decimals) {
  if (!std::isfinite(value)) return QString::number(value);
  double scale = 1;
  for (int i = 0; i < decimals; ++i) scale *= 10;
  const double magnitude = std::abs(value);
  const double floorScaled = std::floor(magnitude * scale);
  // The sign of the exact magnitude * scale - (floor + 0.5), rounded once by the fused multiply-add, says
  // on which side of the half the exact value lies; zero means it is exactly the half.
  const double aboveHalf = std::fma(magnitude, scale, -(floorScaled + 0.5));
  const double units = aboveHalf >= 0 ? floorScaled + 1 : floorScaled;

  QString digits = QString::number(units, 'f', 0);
  if (decimals > 0) {
    if (digits.size() <= decimals) digits = QString(decimals + 1 - digits.size(), QLatin1Char('0')) + digits;
    digits.insert(digits.size() - decimals, QLatin1Char('.'));
  }
  if (value < 0 && units != 0) digits.prepend(QLatin1Char('-'));
  return digits;
}

}  // namespace tarvo
