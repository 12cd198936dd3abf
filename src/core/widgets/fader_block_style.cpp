/*
 * Turns a block's status and colour into the paints and flags of its card, and a box size into the
 * coordinates of the card's parts. faderStyle maps the status to a class, then settles glow, fill,
 * outline, accent, marks and label in turn from that class; what a step leaves alone keeps its
 * default from FaderStyle. faderGeometry knows nothing of the style, so it gives tick and strike
 * positions even for cards that draw neither.
 */
#include "core/widgets/fader_block_style.h"

#include <algorithm>
#include <cmath>

namespace tarvo {
namespace {

const QColor kAmber = QColor::fromRgba(0xFFFF9F1C);
const QColor kLightAmber = QColor::fromRgba(0xFFFFB74D);

// The colour with its alpha replaced (not multiplied).
QColor withAlpha(const QColor& c, double alpha) {
  QColor out = c;
  out.setAlphaF(float(alpha));
  return out;
}

// x in the dark theme, y in the light one.
double pick(bool isDark, double dark, double light) { return isDark ? dark : light; }

}  // namespace

FaderClass faderClassOf(const QString& status) {
  if (status == QStringLiteral("planned") || status == QStringLiteral("none")) return FaderClass::dashed;
  if (status == QStringLiteral("done")) return FaderClass::done;
  if (status == QStringLiteral("important")) return FaderClass::important;
  if (status == QStringLiteral("important_done")) return FaderClass::importantDone;
  if (status == QStringLiteral("canceled")) return FaderClass::canceled;
  if (status == QStringLiteral("deferred")) return FaderClass::deferred;
  // An unknown status draws like a dashed one, except that its outline is solid and slightly
  // stronger.
  return FaderClass::other;
}

QColor faderDarker(const QColor& colour, double amount) {
  const QColor hsl = colour.toHsl();
  // With amount 0.15, lightness 0.5 becomes 0.35, while 0.2 would become 0.05 and is held at 0.1.
  // Hue, saturation and alpha stay as they were.
  const double lightness = std::clamp(double(hsl.lightnessF()) - amount, 0.1, 0.9);
  return QColor::fromHslF(hsl.hslHueF(), hsl.hslSaturationF(), float(lightness), colour.alphaF()).toRgb();
}

QColor faderMuted(const QColor& colour, bool isDark) {
  const QColor hsl = colour.toHsl();
  return QColor::fromHslF(hsl.hslHueF(), 0.15f, isDark ? 0.25f : 0.85f, colour.alphaF()).toRgb();
}

int FaderStyle::glowMargin() const {
  if (!hasGlow()) return 0;
  // The important classes need 2 + 3 * 8 = 26 px, the other glowing ones 1 + 3 * 4 = 13 px.
  return int(std::ceil(glowGrow + 3 * glowSigma));
}

FaderStyle faderStyle(const QColor& c, const QString& status, bool d) {
  FaderStyle s;
  s.cls = faderClassOf(status);
  switch (s.cls) {
    case FaderClass::important:
    case FaderClass::importantDone:
      // Both important classes take glow, fill, outline and accent from the amber constants, so
      // the category colour does not show in them.
      s.glowColor = withAlpha(kAmber, 0.45);
      s.glowSigma = 8;
      s.glowGrow = 2;
      break;
    case FaderClass::canceled:
    // glowColor stays invalid here, which makes hasGlow false and the margin 0.
    case FaderClass::deferred: break;
    default:
      s.glowColor = withAlpha(c, pick(d, 0.3, 0.2));
      s.glowSigma = 4;
      s.glowGrow = 1;
  }

  switch (s.cls) {
    case FaderClass::done:
      s.fill = {withAlpha(c, pick(d, 0.85, 0.75)), withAlpha(faderDarker(c, 0.15), pick(d, 0.7, 0.6))};
      break;
    case FaderClass::importantDone:
      s.fill = {withAlpha(kLightAmber, pick(d, 0.85, 0.75)), withAlpha(kAmber, pick(d, 0.7, 0.6))};
      break;
    case FaderClass::important:
      s.fill = {withAlpha(kAmber, pick(d, 0.4, 0.3)), withAlpha(kAmber, pick(d, 0.25, 0.18))};
      break;
    case FaderClass::canceled:
    case FaderClass::deferred: {
      // The theme already sets the lightness inside faderMuted, so one alpha serves both themes.
      const QColor muted = withAlpha(faderMuted(c, d), 0.5);
      s.fill = {muted, muted};
      break;
    }
    case FaderClass::dashed:
    case FaderClass::other: s.fill = {withAlpha(c, pick(d, 0.22, 0.15)), withAlpha(c, pick(d, 0.12, 0.08))};
  }

  switch (s.cls) {
    case FaderClass::dashed:
      s.outline = withAlpha(c, pick(d, 0.5, 0.4));
      s.dashedOutline = true;
      break;
    case FaderClass::important:
    case FaderClass::importantDone: s.outline = withAlpha(kAmber, pick(d, 0.8, 0.65)); break;
    case FaderClass::canceled:
    case FaderClass::deferred: s.outline = withAlpha(c, 0.2); break;
    case FaderClass::done:
    case FaderClass::other: s.outline = withAlpha(c, pick(d, 0.6, 0.45));
  }

  switch (s.cls) {
    case FaderClass::important:
    case FaderClass::importantDone: s.accent = {kLightAmber, kAmber}; break;
    case FaderClass::canceled:
    case FaderClass::deferred: s.accent = {withAlpha(c, 0.25), withAlpha(c, 0.25)}; break;
    case FaderClass::done: s.accent = {withAlpha(c, 1.0), withAlpha(faderDarker(c, 0.1), 0.9)}; break;
    case FaderClass::dashed:
    case FaderClass::other: s.accent = {withAlpha(c, 0.8), withAlpha(faderDarker(c, 0.1), 0.6)};
  }

  if (s.cls == FaderClass::done) {
    s.checkMark = true;
    s.checkCircle = withAlpha(c, 0.8);
  } else if (s.cls == FaderClass::importantDone) {
    s.checkMark = true;
    s.checkCircle = withAlpha(kAmber, 0.9);
  }
  // A deferred block shares the faded paints of a canceled one but gets no strike, and its label
  // keeps full alpha.
  if (s.cls == FaderClass::canceled) {
    s.strike = true;
    s.strikeColor = withAlpha(c, 0.35);
    s.labelAlpha = 0.4;
    s.labelStruck = true;
    s.labelLineAlpha = 0.3;
  } else if (s.cls == FaderClass::done || s.cls == FaderClass::importantDone) {
    s.labelAlpha = 0.85;
  }
  return s;
}

FaderGeometry faderGeometry(double w, double h) {
  FaderGeometry g;
  g.accentWidth = w > 30 ? 4 : 3;
  // The circle is 18% of the width, held between 6 and 12 px: a 50 px box gives 9, and checkX is
  // then 50 - 9 - 3 = 38.
  const double dm = std::clamp(0.18 * w, 6.0, 12.0);
  g.checkDiameter = dm;
  g.checkX = w - dm - 3;
  const double x0 = g.checkX;
  // The tick scales with the circle, whose top is at y = 3. For the 50 px box the points are
  // (40.25, 7.5), (42.05, 9.3) and (44.75, 5.7).
  g.tick = {QPointF(x0 + 0.25 * dm, 3 + 0.5 * dm), QPointF(x0 + 0.45 * dm, 3 + 0.7 * dm),
            QPointF(x0 + 0.75 * dm, 3 + 0.3 * dm)};
  // Runs at half height from 4 px past the accent bar to 4 px before the right edge: x from 8 to
  // 46 in a 50 px box.
  g.strikeLine = QLineF(g.accentWidth + 4, h / 2, w - 4, h / 2);
  return g;
}

namespace {
// Shared by faderDashes and faderDashPattern, so that the listed dashes and the pen's pattern stay
// equal.
constexpr double kDashOn = 4;
constexpr double kDashOff = 3;
}  // namespace

QList<QPair<double, double>> faderDashes(double length) {
  QList<QPair<double, double>> dashes;
  // The last dash is cut at the end of the contour: length 10 gives [0, 4] and [7, 10]. A length
  // of zero or less gives an empty list.
  for (double d = 0; d < length; d += kDashOn + kDashOff) dashes.append({d, std::min(d + kDashOn, length)});
  return dashes;
}

// Qt multiplies a dash pattern by the pen width, so a pen 2 px wide would draw 8 px on and 6 px
// off.
QList<qreal> faderDashPattern() { return {kDashOn, kDashOff}; }

QColor priorityBadgeColor(const QString& badge) {
  if (badge == QStringLiteral("P1")) return QColor::fromRgba(0xFFFF5722);
  if (badge == QStringLiteral("P2")) return QColor::fromRgba(0xFFFFC107);
  if (badge == QStringLiteral("P3")) return QColor::fromRgba(0xFF4CAF50);
  return {};
}

}  // namespace tarvo
