#pragma once

// How one time block is drawn on both grids: what its status makes of its category colour (glow, fill,
// outline, accent bar, check mark, strike-through, label), and where the parts go in a box of a given
// size. Pure functions: FaderBlockItem paints exactly what they return, and the tests check them.
//
//   const FaderStyle style = faderStyle(categoryColor(block.category), block.status, isDark);
//   const FaderGeometry geo = faderGeometry(width, height);

#include <QColor>
#include <QLineF>
#include <QList>
#include <QPointF>
#include <QString>

namespace tarvo {

enum class FaderClass { dashed, done, important, importantDone, canceled, deferred, other };

// "planned" and "none" are dashed; "done", "important", "important_done", "canceled", "deferred" their own
// class; every other text (e.g. "in_progress") is other. Compared exactly.
FaderClass faderClassOf(const QString& status);

// A fill from the top edge (top) to the bottom edge (bottom) of the box; equal ends are a solid fill.
struct FaderGradient {
  QColor top;
  QColor bottom;
  bool operator==(const FaderGradient&) const = default;
};

struct FaderStyle {
  FaderClass cls = FaderClass::dashed;
  // Glow: a blurred copy of the box grown by glowGrow px on every side; none when glowColor is invalid.
  QColor glowColor;
  double glowSigma = 0;
  double glowGrow = 0;
  FaderGradient fill;
  QColor outline;
  bool dashedOutline = false;
  FaderGradient accent;
  bool checkMark = false;
  QColor checkCircle;
  bool strike = false;
  QColor strikeColor;
  // The label: its colour's alpha factor over the text colour, and whether it is struck through (the line
  // in the text colour at lineAlpha).
  double labelAlpha = 1.0;
  bool labelStruck = false;
  double labelLineAlpha = 0.0;

  bool hasGlow() const { return glowColor.isValid(); }
  // Room the glow needs outside the box: its growth plus three blur sigmas, rounded up.
  int glowMargin() const;
};

FaderStyle faderStyle(const QColor& colour, const QString& status, bool isDark);

// HSL lightness lowered by `amount` and limited to [0.1, 0.9] (darker15 = 0.15, darker10 = 0.1).
QColor faderDarker(const QColor& colour, double amount);
// HSL saturation 0.15 and lightness 0.25 (dark) / 0.85 (light).
QColor faderMuted(const QColor& colour, bool isDark);

struct FaderGeometry {
  double accentWidth = 4;  // 4 when the box is wider than 30 px, else 3
  // Check-mark circle: diameter d at (x0, 3); the tick's three points.
  double checkDiameter = 6;
  double checkX = 0;
  QList<QPointF> tick;
  // Strike-through line of a canceled block.
  QLineF strikeLine;
};

FaderGeometry faderGeometry(double width, double height);

// Dashes along a contour of the given length: [d, min(d + 4, length)] for d = 0, 7, 14, … below length.
QList<QPair<double, double>> faderDashes(double contourLength);
// The same dashes as a pen's dash pattern (on, off, in pen widths of a 1-pixel pen), for stroking the whole
// contour at once.
QList<qreal> faderDashPattern();

// Badge colour of "P1", "P2", "P3"; invalid for any other text (no badge).
QColor priorityBadgeColor(const QString& badge);

}  // namespace tarvo
