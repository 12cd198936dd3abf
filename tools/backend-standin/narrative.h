#pragma once

#include "platform/json.h"

#include <QString>

namespace tarvo::standin {

// The cycle narrative written from the digest alone, the same every time for the same digest: "summary",
// "timeInsight", "sleepInsight", "reflectionThemes", "strengths", "overcame", "suggestion" and "closing",
// in Korean for "ko" and in English otherwise.
Json cycleNarrative(const QString& locale, const Json& digest);

}  // namespace tarvo::standin
