#pragma once

#include <QColor>
#include <QString>

#include <array>

namespace tarvo {

// Blends two colours channel by channel (alpha included): t = 0 gives a, t = 1 gives b.
QColor lerpColor(const QColor& a, const QColor& b, double t);

// Base of the extra colour sets a theme can carry.
class ThemeExtension {
 public:
  virtual ~ThemeExtension() = default;
};

// The application's own semantic colours, read by the screens through the theme (cards, borders, texts,
// week rows, sleep). One constant set for light and one for dark.
class AppSemanticColors final : public ThemeExtension {
 public:
  QColor cardBackground;
  QColor cardBorder;
  QColor inputBorder;
  QColor textPrimary;
  QColor textSecondary;
  QColor surfaceMuted;
  QColor overlaySurface;
  QColor pageBackground;
  QColor surfaceSubtle;
  QColor currentWeekFill;
  QColor strategyWeekFill;
  QColor weekRowFill;
  QColor weekRowAltFill;
  QColor blockText;
  QColor textHint;
  QColor sleepFill;
  QColor sleepAccent;
  QColor sleepText;

  static constexpr int kCount = 18;

  static const AppSemanticColors& light();
  static const AppSemanticColors& dark();

  // This set when `other` is not an AppSemanticColors (or null); otherwise every colour blended with the
  // other's at t, in table order.
  AppSemanticColors lerp(const ThemeExtension* other, double t) const;

  // The colours in table order with their names (for the QML side and for tests).
  std::array<QColor, kCount> values() const;
  static const std::array<const char*, kCount>& names();

  bool operator==(const AppSemanticColors& other) const { return values() == other.values(); }
};

}  // namespace tarvo
