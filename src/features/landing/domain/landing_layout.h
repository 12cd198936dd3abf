#pragma once

// The landing page's geometry: every width rule of its sections, computed from the window's width and
// the width a section's content gets inside its own padding (W). The QML sections place what these
// functions give and decide nothing themselves.

#include <QColor>
#include <QLineF>
#include <QRectF>

namespace tarvo {

// Windows narrower than this take the compact top bar and the compact section spacing.
inline constexpr qreal kLandingCompactBelow = 500;

inline bool isCompactLandingWindow(qreal windowWidth) { return windowWidth < kLandingCompactBelow; }

struct LandingSpacing {
  qreal horizontal = 0;
  qreal vertical = 0;

  bool operator==(const LandingSpacing&) const = default;
};

// The top bar: padding and title size; the theme menu and the guide, developer and login buttons show
// only on a wide window.
struct LandingTopBarLayout {
  bool compact = false;
  LandingSpacing padding;
  qreal titleSize = 0;
  bool showWideActions = false;

  bool operator==(const LandingTopBarLayout&) const = default;
};
LandingTopBarLayout landingTopBarLayout(qreal windowWidth);

// The hero: side by side (text column beside the device mock-up) when wide, else stacked.
struct LandingHeroLayout {
  LandingSpacing padding;
  qreal bodySize = 0;
  bool wide = false;   // W >= 700
  bool large = false;  // W >= 900
  qreal headlineSize = 0;
  qreal headlineMaxWidth = 0;
  qreal bodyMaxWidth = 0;
  qreal textFlex = 0;  // shares of the wide row
  qreal mockupFlex = 0;
  qreal gap = 0;           // between text and mock-up (wide row)
  qreal mockupHeight = 0;  // height of the mock-up's box in the wide row
  qreal rowMaxWidth = 1180;
  qreal phoneWidth = 0;
  // Placed sizes: the text column's width, the mock-up's share of the row (the whole width when
  // stacked), and the mock-up itself (1.2 : 1, centred in its box when wide).
  qreal textWidth = 0;
  qreal mockupShareWidth = 0;
  qreal mockupWidth = 0;
  qreal mockupPictureHeight = 0;

  bool operator==(const LandingHeroLayout&) const = default;
};
// `windowWidth` decides compactness; `width` is the hero's W.
LandingHeroLayout landingHeroLayout(qreal windowWidth, qreal width);
// The hero's padding (needed before W is known: W is the window width minus it).
LandingSpacing landingHeroPadding(qreal windowWidth);

// Every story section but the hero is padded 32 x 64.
inline constexpr LandingSpacing kLandingSectionPadding{32, 64};

// The philosophy section: text and diagram side by side above 800.
inline bool landingPhilosophyInRow(qreal width) { return width > 800; }

enum class LandingCardArrangement { Row, Wrap, Column };

// A set of cards laid out by W: the arrangement, the width of each card and the gaps around them.
struct LandingCardsLayout {
  LandingCardArrangement arrangement = LandingCardArrangement::Column;
  int columns = 1;
  qreal cardWidth = 0;
  qreal spacing = 0;     // between the cards of a row
  qreal rowSpacing = 0;  // between rows

  bool operator==(const LandingCardsLayout&) const = default;
};
// Feature cards: one row of equal shares (12 on either side) above 800, two per wrapping row of
// (W - 48) / 2 from 560 to 800, one column below 560 (16 below each).
LandingCardsLayout landingFeatureCardsLayout(qreal width);
// Preview cards: four equal shares (8 on either side) above 900, two rows of two above 600, one column.
LandingCardsLayout landingPreviewCardsLayout(qreal width);
// Persona cards: (W - 64) / 5 from 1100, (W - 32) / 3 from 720, else W; then held to 220..360, except that
// a card never overflows what is available: below 220 it takes the available width.
qreal landingPersonaCardWidth(qreal width);
// How many persona cards of that width one centred row holds (16 apart), at least one.
int landingPersonaColumns(qreal width);

// Reveal on scroll: a section starts appearing once its top edge (window coordinates) is above 92 % of
// the window's height.
inline bool landingRevealReached(qreal topInWindow, qreal windowHeight) { return topInWindow < 0.92 * windowHeight; }

// The colour of a cycle step chip: in the dark theme the lighter variants of the steps' own colours.
QColor landingStepChipColor(const QColor& color, bool dark);

// The animated call to action's gradient line across `box`: from the alignment (s - 1, -1) to
// (s + 1, 1), s = 1.4 t - 0.7, with alignments mapped onto the box (-1 = left/top edge, 1 = right/bottom).
QLineF landingCtaGradientLine(const QRectF& box, qreal t);

// The glow around a persona card's button: fixed while the pointer rests on the card, breathing with the
// pulse value t (0..1) otherwise.
struct LandingGlow {
  qreal opacity = 0;
  qreal blur = 0;
  qreal offsetY = 8;

  bool operator==(const LandingGlow&) const = default;
};
LandingGlow landingPersonaGlow(bool hovered, qreal t);

// The persona card's frame in its two looks.
struct LandingCardFrame {
  qreal scale = 1;
  qreal borderAlpha = 0;
  qreal borderWidth = 0;
  qreal shadowOffsetY = 0;
  qreal shadowBlur = 0;

  bool operator==(const LandingCardFrame&) const = default;
};
LandingCardFrame landingPersonaFrame(bool hovered);

}  // namespace tarvo
