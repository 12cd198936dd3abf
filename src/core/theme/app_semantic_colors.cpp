/*
 * Holds the light and dark colour tables and blends between colour sets. The tables, slot and
 * names share one order of fields, and values and lerp reach the fields by index through slot. A
 * new colour therefore needs the same position in each of them, and a matching kCount.
 */
#include "core/theme/app_semantic_colors.h"

#include <algorithm>
#include <cmath>

namespace tarvo {
namespace {

// Rounds to the nearest integer, halves away from zero: 10 to 20 at t = 0.25 is 12.5 and gives 13.
// A t outside 0 to 1 extrapolates, and the clamp keeps the result a valid channel: 200 to 250 at t
// = 2 is 300 and gives 255.
int lerpChannel(int a, int b, double t) { return std::clamp(static_cast<int>(std::lround(a + (b - a) * t)), 0, 255); }

// fromRgba keeps the alpha byte, whereas the QColor constructor taking a QRgb makes the colour
// opaque. 0x1F000000 stays black with alpha 31.
QColor argb(quint32 v) { return QColor::fromRgba(v); }

// A table with too few entries still compiles; the missing ones become 0, which is fully
// transparent black.
AppSemanticColors makeSet(const std::array<quint32, AppSemanticColors::kCount>& v) {
  AppSemanticColors c;
  c.cardBackground = argb(v[0]);
  c.cardBorder = argb(v[1]);
  c.inputBorder = argb(v[2]);
  c.textPrimary = argb(v[3]);
  c.textSecondary = argb(v[4]);
  c.surfaceMuted = argb(v[5]);
  c.overlaySurface = argb(v[6]);
  c.pageBackground = argb(v[7]);
  c.surfaceSubtle = argb(v[8]);
  c.currentWeekFill = argb(v[9]);
  c.strategyWeekFill = argb(v[10]);
  c.weekRowFill = argb(v[11]);
  c.weekRowAltFill = argb(v[12]);
  c.blockText = argb(v[13]);
  c.textHint = argb(v[14]);
  c.sleepFill = argb(v[15]);
  c.sleepAccent = argb(v[16]);
  c.sleepText = argb(v[17]);
  return c;
}

// The index must lie in 0 to kCount - 1, as nothing checks it. The pointer refers into `c` and is
// valid only as long as that object.
QColor* slot(AppSemanticColors& c, int i) {
  QColor* fields[] = {&c.cardBackground,   &c.cardBorder,     &c.inputBorder,    &c.textPrimary,   &c.textSecondary,
                      &c.surfaceMuted,     &c.overlaySurface, &c.pageBackground, &c.surfaceSubtle, &c.currentWeekFill,
                      &c.strategyWeekFill, &c.weekRowFill,    &c.weekRowAltFill, &c.blockText,     &c.textHint,
                      &c.sleepFill,        &c.sleepAccent,    &c.sleepText};
  return fields[i];
}

}  // namespace

QColor lerpColor(const QColor& a, const QColor& b, double t) {
  const QRgb x = a.rgba();
  const QRgb y = b.rgba();
  return QColor::fromRgba(qRgba(lerpChannel(qRed(x), qRed(y), t), lerpChannel(qGreen(x), qGreen(y), t),
                                lerpChannel(qBlue(x), qBlue(y), t), lerpChannel(qAlpha(x), qAlpha(y), t)));
}

// Built on the first call and shared from then on, so the reference stays valid while the program
// runs.
const AppSemanticColors& AppSemanticColors::light() {
  static const AppSemanticColors set = makeSet({
      0xFFFFFFFF,
      0x1F000000,
      0x42000000,
      0xDD000000,
      0x73000000,
      0xFFEFF1F5,
      0xFFFFFFFF,
      0xFFF8FAFC,
      0xFFF1F5F9,
      0xFFEEF2FF,
      0xFFFFF3E0,
      0xFFFFFFFF,
      0xFFF9FAFB,
      0xFF1A1A2E,
      0x42000000,
      0xFFEEF0FF,
      0xFF5C6BC0,
      0xFF3949AB,
  });
  return set;
}

const AppSemanticColors& AppSemanticColors::dark() {
  static const AppSemanticColors set = makeSet({
      0xFF121218,
      0x14FFFFFF,
      0x28FFFFFF,
      0xFFE8E6F0,
      0xFF8B87A0,
      0xFF0E0E14,
      0xFF121218,
      0xFF0A0A0F,
      0xFF0E0E14,
      0x1E4F46E5,
      0x1EE0976E,
      0xFF121218,
      0xFF0E0E14,
      0xFFE8E6F0,
      0x40E8E6F0,
      0xFF12121F,
      0xFF4F46E5,
      0xFF8B87A0,
  });
  return set;
}

AppSemanticColors AppSemanticColors::lerp(const ThemeExtension* other, double t) const {
  const auto* o = dynamic_cast<const AppSemanticColors*>(other);
  if (!o) return *this;
  AppSemanticColors result;
  const auto mine = values();
  const auto theirs = o->values();
  for (int i = 0; i < kCount; ++i) *slot(result, i) = lerpColor(mine[i], theirs[i], t);
  return result;
}

// The const_cast lets slot serve const objects too. The fields are only read here; writing through
// it would be undefined for the constant light and dark sets.
std::array<QColor, AppSemanticColors::kCount> AppSemanticColors::values() const {
  auto& self = const_cast<AppSemanticColors&>(*this);
  std::array<QColor, kCount> out;
  for (int i = 0; i < kCount; ++i) out[i] = *slot(self, i);
  return out;
}

const std::array<const char*, AppSemanticColors::kCount>& AppSemanticColors::names() {
  static const std::array<const char*, kCount> n = {
      "cardBackground", "cardBorder",     "inputBorder",   "textPrimary",     "textSecondary",    "surfaceMuted",
      "overlaySurface", "pageBackground", "surfaceSubtle", "currentWeekFill", "strategyWeekFill", "weekRowFill",
      "weekRowAltFill", "blockText",      "textHint",      "sleepFill",       "sleepAccent",      "sleepText"};
  return n;
}

}  // namespace tarvo
