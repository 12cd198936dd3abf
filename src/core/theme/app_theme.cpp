/*
 * Turns two small sets of key colours into the light and the dark theme, and blends between two
 * themes. lightTheme() and darkTheme() go through makeTheme() to ColorScheme::fromKeyColors(),
 * which derives the remaining roles with blend() and contrasting(). The finished themes are
 * function-local statics handed out by const reference. ColorScheme::roles() ties role names to
 * members, so that code such as ColorScheme::lerp() can walk a scheme in a loop.
 */
#include "core/theme/app_theme.h"

#include <algorithm>
#include <cmath>

namespace tarvo {
namespace {

QColor argb(quint32 v) { return QColor::fromRgba(v); }

// `base` moved `percent` percent of the way toward `tint`, keeping the base's alpha.
QColor blend(const QColor& base, const QColor& tint, double percent) {
  // lerpColor() takes a fraction, so 22 percent is passed as 0.22. The alpha is set afterwards so
  // that the tint's own alpha cannot change how opaque the result is.
  QColor c = lerpColor(base, tint, percent / 100.0);
  c.setAlpha(base.alpha());
  return c;
}

// Turns an sRGB channel of 0 to 255 into linear light of 0 to 1. Channels up to 10 (10 / 255 =
// 0.0392) take the straight part of the curve, 11 and above the power part.
double channelLuminance(double c) {
  c /= 255.0;
  return c <= 0.03928 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
}

// The weights add up to 1, so black gives 0 and white gives 1. Alpha is not read: a translucent
// colour counts as opaque.
double luminance(const QColor& c) {
  return 0.2126 * channelLuminance(c.red()) + 0.7152 * channelLuminance(c.green()) +
         0.0722 * channelLuminance(c.blue());
}

// White or black, whichever reads better on `background`.
QColor contrasting(const QColor& background) {
  // Both values are contrast ratios, with white's luminance of 1 and black's of 0 filled in. They
  // meet near a luminance of 0.179, and a tie goes to white. Example: a grey of 128 has luminance
  // 0.216, giving 3.95 with white and 5.32 with black, so black is chosen.
  const double l = luminance(background);
  const double withWhite = 1.05 / (l + 0.05);
  const double withBlack = (l + 0.05) / 0.05;
  return withWhite >= withBlack ? QColor(Qt::white) : QColor(Qt::black);
}

struct FixedSet {
  QColor fixed, fixedDim, onFixed, onFixedVariant;
};

// Depends on the key colour alone, not on the dark flag. The percentages are the key's share in
// white or black, listed in the member order of FixedSet.
FixedSet fixedColors(const QColor& key) {
  const QColor white(Qt::white);
  const QColor black(Qt::black);
  return {blend(white, key, 22), blend(white, key, 45), blend(black, key, 35), blend(black, key, 70)};
}

}  // namespace

// A new colour role needs an entry here as well as a member: without one, lerp() would take it
// unblended from the nearer scheme and ThemeController::show() would not put it into its map.
std::vector<std::pair<const char*, QColor ColorScheme::*>> ColorScheme::roles() {
  using S = ColorScheme;
  return {
      {"primary", &S::primary},
      {"onPrimary", &S::onPrimary},
      {"primaryContainer", &S::primaryContainer},
      {"onPrimaryContainer", &S::onPrimaryContainer},
      {"secondary", &S::secondary},
      {"onSecondary", &S::onSecondary},
      {"secondaryContainer", &S::secondaryContainer},
      {"onSecondaryContainer", &S::onSecondaryContainer},
      {"tertiary", &S::tertiary},
      {"onTertiary", &S::onTertiary},
      {"tertiaryContainer", &S::tertiaryContainer},
      {"onTertiaryContainer", &S::onTertiaryContainer},
      {"error", &S::error},
      {"onError", &S::onError},
      {"errorContainer", &S::errorContainer},
      {"onErrorContainer", &S::onErrorContainer},
      {"primaryFixed", &S::primaryFixed},
      {"primaryFixedDim", &S::primaryFixedDim},
      {"onPrimaryFixed", &S::onPrimaryFixed},
      {"onPrimaryFixedVariant", &S::onPrimaryFixedVariant},
      {"secondaryFixed", &S::secondaryFixed},
      {"secondaryFixedDim", &S::secondaryFixedDim},
      {"onSecondaryFixed", &S::onSecondaryFixed},
      {"onSecondaryFixedVariant", &S::onSecondaryFixedVariant},
      {"tertiaryFixed", &S::tertiaryFixed},
      {"tertiaryFixedDim", &S::tertiaryFixedDim},
      {"onTertiaryFixed", &S::onTertiaryFixed},
      {"onTertiaryFixedVariant", &S::onTertiaryFixedVariant},
      {"surface", &S::surface},
      {"onSurface", &S::onSurface},
      {"surfaceVariant", &S::surfaceVariant},
      {"onSurfaceVariant", &S::onSurfaceVariant},
      {"surfaceDim", &S::surfaceDim},
      {"surfaceBright", &S::surfaceBright},
      {"surfaceContainerLowest", &S::surfaceContainerLowest},
      {"surfaceContainerLow", &S::surfaceContainerLow},
      {"surfaceContainer", &S::surfaceContainer},
      {"surfaceContainerHigh", &S::surfaceContainerHigh},
      {"surfaceContainerHighest", &S::surfaceContainerHighest},
      {"scaffoldBackground", &S::scaffoldBackground},
      {"outline", &S::outline},
      {"outlineVariant", &S::outlineVariant},
      {"shadow", &S::shadow},
      {"scrim", &S::scrim},
      {"inverseSurface", &S::inverseSurface},
      {"onInverseSurface", &S::onInverseSurface},
      {"inversePrimary", &S::inversePrimary},
      {"surfaceTint", &S::surfaceTint},
  };
}

// The order of steps matters, because later ones read roles already stored in `s`: on-colours need
// their background, and the outlines need onSurface and surface.
ColorScheme ColorScheme::fromKeyColors(const ThemeKeyColors& k) {
  ColorScheme s;
  s.dark = k.dark;
  const double level = k.surfaceBlendLevel;
  const double onLevel = k.onColorBlendLevel;

  // Key colours are taken as they are.
  s.primary = k.primary;
  s.primaryContainer = k.primaryContainer;
  s.secondary = k.secondary;
  s.secondaryContainer = k.secondaryContainer;
  s.tertiary = k.tertiary;
  s.tertiaryContainer = k.tertiaryContainer;
  s.error = k.error;

  // On-colours of the main colours are plain black or white; those of containers and surfaces are
  // blended with their key colour.
  s.onPrimary = contrasting(s.primary);
  s.onSecondary = contrasting(s.secondary);
  s.onTertiary = contrasting(s.tertiary);
  s.onError = contrasting(s.error);
  s.onPrimaryContainer = blend(contrasting(s.primaryContainer), s.primary, onLevel);
  s.onSecondaryContainer = blend(contrasting(s.secondaryContainer), s.secondary, onLevel);
  s.onTertiaryContainer = blend(contrasting(s.tertiaryContainer), s.tertiary, onLevel);
  // The key colours include no error container, so it is mixed here, before onErrorContainer reads
  // it.
  s.errorContainer = k.dark ? blend(argb(0xFF000000), s.error, 35) : blend(argb(0xFFFFFFFF), s.error, 18);
  s.onErrorContainer = blend(contrasting(s.errorContainer), s.error, onLevel);

  const FixedSet p = fixedColors(s.primary);
  const FixedSet sec = fixedColors(s.secondary);
  const FixedSet t = fixedColors(s.tertiary);
  s.primaryFixed = p.fixed, s.primaryFixedDim = p.fixedDim, s.onPrimaryFixed = p.onFixed,
  s.onPrimaryFixedVariant = p.onFixedVariant;
  s.secondaryFixed = sec.fixed, s.secondaryFixedDim = sec.fixedDim, s.onSecondaryFixed = sec.onFixed,
  s.onSecondaryFixedVariant = sec.onFixedVariant;
  s.tertiaryFixed = t.fixed, s.tertiaryFixedDim = t.fixedDim, s.onTertiaryFixed = t.onFixed,
  s.onTertiaryFixedVariant = t.onFixedVariant;

  // Surfaces: neutral steps, each tinted with the primary colour at the blend level.
  const std::array<quint32, 7> lightSteps = {0xFFFFFFFF, 0xFFFFFFFF, 0xFFF7F7F8, 0xFFF2F2F3,
                                             0xFFECECEE, 0xFFE6E6E8, 0xFFDCDCDE};
  const std::array<quint32, 7> darkSteps = {0xFF0E0E0E, 0xFF121212, 0xFF1A1A1A, 0xFF1E1E1E,
                                            0xFF282828, 0xFF323232, 0xFF383838};
  // Indexes 0 to 5 run from surfaceContainerLowest to surfaceContainerHighest; index 6 is the end
  // step used for surfaceDim in light and surfaceBright in dark.
  const auto& steps = k.dark ? darkSteps : lightSteps;
  auto tinted = [&](int i) { return blend(argb(steps[i]), s.primary, level); };
  s.surfaceContainerLowest = tinted(0);
  s.surface = tinted(1);
  s.surfaceContainerLow = tinted(2);
  s.surfaceContainer = tinted(3);
  s.surfaceContainerHigh = tinted(4);
  s.surfaceContainerHighest = tinted(5);
  s.surfaceVariant = s.surfaceContainerHighest;
  // Dark steps get brighter with the index and light ones darker, so the ends swap: surfaceDim
  // equals surface in dark, surfaceBright equals it in light.
  s.surfaceDim = k.dark ? tinted(1) : tinted(6);
  s.surfaceBright = k.dark ? tinted(6) : tinted(1);
  // A given scaffold colour is used untinted. Otherwise the surface step gets half the level: the
  // light keys' 7 becomes 3.5 percent.
  s.scaffoldBackground = k.scaffoldBackground ? *k.scaffoldBackground : blend(argb(steps[1]), s.primary, level / 2.0);

  const QColor onNeutral = k.dark ? QColor(Qt::white) : QColor(Qt::black);
  s.onSurface = blend(onNeutral, s.primary, onLevel);
  // These three fade onSurface toward surface by 30, 50 and 78 percent, so outlineVariant is the
  // faintest.
  s.onSurfaceVariant = lerpColor(s.onSurface, s.surface, 0.3);
  s.outline = lerpColor(s.onSurface, s.surface, 0.5);
  s.outlineVariant = lerpColor(s.onSurface, s.surface, 0.78);
  s.shadow = QColor(Qt::black);
  s.scrim = QColor(Qt::black);
  s.inverseSurface = blend(k.dark ? argb(0xFFF4F4F6) : argb(0xFF1C1C1F), s.primary, level);
  s.onInverseSurface = blend(contrasting(s.inverseSurface), s.primary, onLevel);
  s.inversePrimary = k.dark ? blend(s.primary, QColor(Qt::black), 40) : blend(s.primary, QColor(Qt::white), 45);
  s.surfaceTint = s.primary;
  return s;
}

ColorScheme ColorScheme::lerp(const ColorScheme& a, const ColorScheme& b, double t) {
  // The copy settles `dark`, which cannot be blended: it flips at t = 0.5, where `b` is already
  // taken. The loop then overwrites the colours.
  ColorScheme out = t < 0.5 ? a : b;
  for (const auto& [name, member] : roles()) out.*member = lerpColor(a.*member, b.*member, t);
  return out;
}

ThemeData ThemeData::lerp(const ThemeData& a, const ThemeData& b, double t) {
  // Uses the same threshold as ColorScheme::lerp(), so both `dark` flags flip together. Members
  // without a line below, such as the fonts, switch at the halfway point; a new colour member
  // needs its own line.
  ThemeData out = t < 0.5 ? a : b;
  out.scheme = ColorScheme::lerp(a.scheme, b.scheme, t);
  out.semantic = a.semantic.lerp(&b.semantic, t);
  out.appBarBackground = lerpColor(a.appBarBackground, b.appBarBackground, t);
  return out;
}

double AppTheme::contrastRatio(const QColor& a, const QColor& b) {
  const double la = luminance(a);
  const double lb = luminance(b);
  // Larger over smaller makes the argument order irrelevant: equal colours give 1, black and white
  // 1.05 / 0.05 = 21.
  return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

const ThemeKeyColors& AppTheme::lightKeys() {
  // Values go by position, in the member order of ThemeKeyColors. The two levels are neighbouring
  // ints (surface 7, on-colour 10), so swapping them would still compile.
  static const ThemeKeyColors keys{false,
                                   argb(0xFF4F46E5),
                                   argb(0xFFE8E5FF),
                                   argb(0xFFC47D3A),
                                   argb(0xFFFFF0E0),
                                   argb(0xFF3D8A97),
                                   argb(0xFFE0F2F4),
                                   argb(0xFFB00020),
                                   7,
                                   10,
                                   std::nullopt};
  return keys;
}

const ThemeKeyColors& AppTheme::darkKeys() {
  static const ThemeKeyColors keys{true,
                                   argb(0xFF818CF8),
                                   argb(0xFF1A1A25),
                                   argb(0xFFFF9F1C),
                                   argb(0xFF1F1810),
                                   argb(0xFF00E5FF),
                                   argb(0xFF101A1D),
                                   argb(0xFFCF6679),
                                   4,
                                   10,
                                   argb(0xFF0A0A0F)};
  return keys;
}

const QStringList& AppTheme::emojiFallbacks() {
  static const QStringList families = {QStringLiteral("Apple Color Emoji"), QStringLiteral("Segoe UI Emoji"),
                                       QStringLiteral("Noto Color Emoji")};
  return families;
}

namespace {

ThemeData makeTheme(const ThemeKeyColors& keys, const AppSemanticColors& semantic) {
  ThemeData theme;
  theme.dark = keys.dark;
  theme.useMaterial3 = true;
  theme.scheme = ColorScheme::fromKeyColors(keys);
  theme.semantic = semantic;
  theme.appBarBackground = theme.scheme.surface;
  theme.fontFamily = AppTheme::kFontFamily;
  theme.fontFamilyFallback = AppTheme::emojiFallbacks();
  theme.visualDensity = QStringLiteral("comfortable");
  return theme;
}

}  // namespace

const ThemeData& AppTheme::lightTheme() {
  // Built once, on the first call; later calls return the same object, so callers may keep the
  // reference.
  static const ThemeData theme = makeTheme(lightKeys(), AppSemanticColors::light());
  return theme;
}

const ThemeData& AppTheme::darkTheme() {
  static const ThemeData theme = makeTheme(darkKeys(), AppSemanticColors::dark());
  return theme;
}

}  // namespace tarvo
