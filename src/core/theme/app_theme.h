#pragma once

#include "core/theme/app_semantic_colors.h"

#include <QColor>
#include <QString>
#include <QStringList>

#include <array>
#include <optional>
#include <utility>
#include <vector>

namespace tarvo {

// The fixed key colours and surface settings one theme is generated from.
struct ThemeKeyColors {
  bool dark = false;
  QColor primary;
  QColor primaryContainer;
  QColor secondary;
  QColor secondaryContainer;
  QColor tertiary;
  QColor tertiaryContainer;
  QColor error;
  // Percent of primary tint in the surfaces ("surfaces level, scaffold low": the scaffold gets half).
  int surfaceBlendLevel = 0;
  // Percent of the key colour blended into the on-colours of containers and surfaces.
  int onColorBlendLevel = 0;
  // A fixed scaffold colour instead of the derived one.
  std::optional<QColor> scaffoldBackground;
};

// A complete Material 3 colour scheme. The role list is fixed; see roles().
struct ColorScheme {
  bool dark = false;
  QColor primary, onPrimary, primaryContainer, onPrimaryContainer;
  QColor secondary, onSecondary, secondaryContainer, onSecondaryContainer;
  QColor tertiary, onTertiary, tertiaryContainer, onTertiaryContainer;
  QColor error, onError, errorContainer, onErrorContainer;
  QColor primaryFixed, primaryFixedDim, onPrimaryFixed, onPrimaryFixedVariant;
  QColor secondaryFixed, secondaryFixedDim, onSecondaryFixed, onSecondaryFixedVariant;
  QColor tertiaryFixed, tertiaryFixedDim, onTertiaryFixed, onTertiaryFixedVariant;
  QColor surface, onSurface, surfaceVariant, onSurfaceVariant, surfaceDim, surfaceBright;
  QColor surfaceContainerLowest, surfaceContainerLow, surfaceContainer, surfaceContainerHigh, surfaceContainerHighest;
  QColor scaffoldBackground;
  QColor outline, outlineVariant, shadow, scrim;
  QColor inverseSurface, onInverseSurface, inversePrimary, surfaceTint;

  // Every role with its name, in a fixed order.
  static std::vector<std::pair<const char*, QColor ColorScheme::*>> roles();

  // Generates the scheme from key colours: the key colours are used exactly, everything else is derived.
  static ColorScheme fromKeyColors(const ThemeKeyColors& keys);
  static ColorScheme lerp(const ColorScheme& a, const ColorScheme& b, double t);
};

// One of the two application themes: the generated scheme plus the component settings, fonts and the
// semantic colour set. The root hands both to the view with the current theme mode.
struct ThemeData {
  bool dark = false;
  bool useMaterial3 = true;
  ColorScheme scheme;
  AppSemanticColors semantic;
  QColor appBarBackground;  // the scheme's surface
  QString fontFamily;
  QStringList fontFamilyFallback;
  QString visualDensity;  // "comfortable"

  static ThemeData lerp(const ThemeData& a, const ThemeData& b, double t);
};

class AppTheme {
 public:
  // The contrast ratio of two colours as the accessibility guidelines define it (1 to 21; body text needs
  // 4.5 or more).
  static double contrastRatio(const QColor& a, const QColor& b);

  static const ThemeKeyColors& lightKeys();
  static const ThemeKeyColors& darkKeys();
  static const ThemeData& lightTheme();
  static const ThemeData& darkTheme();

  static inline const QString kFontFamily = QStringLiteral("Noto Sans KR");
  // Emoji in user texts are drawn with the first of these that the system has.
  static const QStringList& emojiFallbacks();

  // The brand gradient (home title and hero card): top left to bottom right.
  static QColor brandGradientStart() { return QColor::fromRgba(0xFF3949AB); }
  static QColor brandGradientEnd() { return QColor::fromRgba(0xFF1E88E5); }
};

}  // namespace tarvo
