#pragma once

#include <QString>

namespace tarvo {

// Numbers of the report are rounded the way people read them: to a number of decimals, halves rounded up,
// judged on the number's shortest decimal form (0.15 is a half and gives 0.2, although its binary value
// lies a hair below). The report's figures are minutes divided by 60 (21 minutes are 0.35 h, stored a
// hair below 0.35), so rounding the exact binary value (formatFixed) would round such halves down. Used for
// the narrative summary and for every figure printed in the PDF.
double roundHalfUp(double value, int decimals);
// The rounded value written with exactly that many decimals ("57.3", "2", "12.0").
QString formatHalfUp(double value, int decimals);

}  // namespace tarvo
