/*
 * Computes the landing page's sizes from plain widths, without any state. Two widths are at work:
 * the window's width decides compactness, and a section's own content width decides how its parts
 * are arranged. Each function returns a finished set of numbers, and landingPersonaColumns()
 * builds on landingPersonaCardWidth() so that the count and the width agree.
 */
#include "features/landing/domain/landing_layout.h"

#include <QtGlobal>

namespace tarvo {

LandingTopBarLayout landingTopBarLayout(qreal windowWidth) {
  const bool compact = isCompactLandingWindow(windowWidth);
  LandingTopBarLayout layout;
  layout.compact = compact;
  layout.padding = compact ? LandingSpacing{14, 10} : LandingSpacing{24, 12};
  layout.titleSize = compact ? 18 : 20;
  layout.showWideActions = !compact;
  return layout;
}

LandingSpacing landingHeroPadding(qreal windowWidth) {
  return isCompactLandingWindow(windowWidth) ? LandingSpacing{22, 34} : LandingSpacing{48, 42};
}

// With W = 800 the row is medium: 800 less the gap of 16 leaves 784, the text takes 10/19 of it
// (about 412.6) and the mock-up the remaining 371.4, with a picture height of about 309.5.
LandingHeroLayout landingHeroLayout(qreal windowWidth, qreal width) {
  const bool compact = isCompactLandingWindow(windowWidth);
  LandingHeroLayout layout;
  layout.padding = landingHeroPadding(windowWidth);
  layout.bodySize = compact ? 14 : 15;
  layout.wide = width >= 700;
  layout.large = width >= 900;
  // Medium means W from 700 to just under 900. A stacked hero is not medium, so in a window of 500
  // or more it takes the same 50 headline as the large one.
  const bool medium = layout.wide && !layout.large;
  layout.headlineSize = compact ? 34 : (medium ? 38 : 50);
  layout.headlineMaxWidth = medium ? 430 : 640;
  layout.bodyMaxWidth = medium ? 410 : 560;
  layout.textFlex = medium ? 10 : 11;
  layout.mockupFlex = medium ? 9 : 11;
  layout.gap = medium ? 16 : 28;
  layout.mockupHeight = medium ? 350 : 440;
  layout.phoneWidth = width < 360 ? 108 : 150;
  // W can be negative in a window narrower than its padding; sizes must not be.
  const qreal available = qMax<qreal>(0, width);
  if (layout.wide) {
    const qreal row = qMin(available, layout.rowMaxWidth);
    const qreal shares = qMax<qreal>(0, row - layout.gap);
    layout.textWidth = shares * layout.textFlex / (layout.textFlex + layout.mockupFlex);
    layout.mockupShareWidth = shares - layout.textWidth;
    // The box height limits the width at the 1.2 : 1 ratio. From W = 1180 the share is 576, but
    // 440 × 1.2 = 528 wins and the picture is exactly 440 high.
    layout.mockupWidth = qMin(layout.mockupShareWidth, layout.mockupHeight * 1.2);
  } else {
    layout.textWidth = available;
    layout.mockupShareWidth = available;
    layout.mockupWidth = available;
  }
  layout.mockupPictureHeight = layout.mockupWidth / 1.2;
  return layout;
}

LandingCardsLayout landingFeatureCardsLayout(qreal width) {
  LandingCardsLayout layout;
  if (width > 800) {
    // Three equal shares, each with 12 on either side.
    layout.arrangement = LandingCardArrangement::Row;
    layout.columns = 3;
    layout.spacing = 24;
    layout.rowSpacing = 24;
    // At W = 900 a card is 276 wide; three of them and two gaps of 24 make 876, which leaves the
    // outer 12 on each side.
    layout.cardWidth = qMax<qreal>(0, width / 3 - 24);
  } else if (width >= 560) {
    layout.arrangement = LandingCardArrangement::Wrap;
    layout.columns = 2;
    layout.spacing = 16;
    layout.rowSpacing = 16;
    layout.cardWidth = (width - 48) / 2;
  } else {
    layout.arrangement = LandingCardArrangement::Column;
    layout.columns = 1;
    layout.spacing = 16;
    layout.rowSpacing = 16;
    layout.cardWidth = qMax<qreal>(0, width);
  }
  return layout;
}

LandingCardsLayout landingPreviewCardsLayout(qreal width) {
  LandingCardsLayout layout;
  if (width > 900) {
    layout.arrangement = LandingCardArrangement::Row;
    layout.columns = 4;
    layout.spacing = 16;
    layout.rowSpacing = 16;
    // At W = 1000 a card is 234 wide; four with three gaps of 16 make 984, leaving 8 at each end.
    layout.cardWidth = width / 4 - 16;
  } else if (width > 600) {
    layout.arrangement = LandingCardArrangement::Wrap;
    layout.columns = 2;
    layout.spacing = 16;
    // 8 on every side of a card, and the rows 8 apart.
    layout.rowSpacing = 24;
    layout.cardWidth = width / 2 - 16;
  } else {
    layout.arrangement = LandingCardArrangement::Column;
    layout.columns = 1;
    layout.spacing = 16;
    layout.rowSpacing = 16;
    layout.cardWidth = qMax<qreal>(0, width);
  }
  return layout;
}

qreal landingPersonaCardWidth(qreal width) {
  const qreal available = qMax<qreal>(0, width);
  qreal card = available;
  if (available >= 1100)
    card = (available - 64) / 5;
  else if (available >= 720)
    card = (available - 32) / 3;
  // The lower bound also applies to the five-card share: at W = 1100 it is 207.2 and is raised to
  // 220, so only four cards fit a row until W reaches 1164.
  card = qBound<qreal>(220, card, 360);
  return qMin(card, available);
}

int landingPersonaColumns(qreal width) {
  const qreal card = landingPersonaCardWidth(width);
  // Without any width there is nothing to divide, and callers still get a usable column count.
  if (card <= 0) return 1;
  // A hair of slack, so that cards whose widths add up to W exactly never wrap from rounding.
  return qMax(1, int((width + 16 + 0.01) / (card + 16)));
}

// Matches the exact colours of landingSteps(); any other colour passes through unchanged.
QColor landingStepChipColor(const QColor& color, bool dark) {
  if (!dark) return color;
  switch (color.rgba()) {
    case 0xFF818CF8u: return QColor::fromRgba(0xFF818CF8u);
    case 0xFF00BFA5u: return QColor::fromRgba(0xFF8CC5D2u);
    case 0xFFCF6679u: return QColor::fromRgba(0xFFDEA0AAu);
    case 0xFF4F46E5u: return QColor::fromRgba(0xFF818CF8u);
    default: return color;
  }
}

QLineF landingCtaGradientLine(const QRectF& box, qreal t) {
  // As t runs from 0 to 1, s runs from -0.7 to 0.7. At t = 0.5 the line joins the top left and
  // bottom right corners; at the ends it is shifted by 0.35 of the width, so one end point lies
  // outside the box.
  const qreal s = 1.4 * t - 0.7;
  auto at = [&box](qreal ax, qreal ay) {
    return QPointF(box.left() + (ax + 1) / 2 * box.width(), box.top() + (ay + 1) / 2 * box.height());
  };
  return QLineF(at(s - 1, -1), at(s + 1, 1));
}

LandingGlow landingPersonaGlow(bool hovered, qreal t) {
  if (hovered) return {0.38, 22, 8};
  // The opacity breathes between 0.16 and 0.26; t is clamped, so an overshooting animation cannot
  // leave that range.
  return {0.16 + 0.1 * qBound<qreal>(0, t, 1), 14, 8};
}

LandingCardFrame landingPersonaFrame(bool hovered) {
  // Filled by position: scale, border alpha, border width, shadow offset, shadow blur. Reordering
  // the struct's fields would silently mix them up.
  if (hovered) return {1.05, 0.85, 1.4, 18, 34};
  return {1.0, 0.28, 1.0, 10, 22};
}

}  // namespace tarvo
