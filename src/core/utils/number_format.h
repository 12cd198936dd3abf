#pragma once

#include <QString>

namespace tarvo {

// The value written with exactly `decimals` digits after the point (none: no point): the nearest number
// of that many decimals to the exact binary value, an exact half going away from zero. A whole number
// keeps its decimals (7 with one decimal is "7.0"); a result of zero carries no sign.
QString formatFixed(double value, int decimals);

}  // namespace tarvo
