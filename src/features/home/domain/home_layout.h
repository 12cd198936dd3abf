#pragma once

// The width rules of the home screen: the navigation grid and the guide cards, from the width the list
// gives them, and the app bar's leading slot, from the bar's width.

namespace tarvo {

struct NavGridLayout {
  static constexpr double kGap = 10;  // between tiles, both directions
  int columns = 2;
  double tileWidth = 0;
  double tileHeight = 138;

  bool operator==(const NavGridLayout&) const = default;
};

// Columns: under 500 two, under 750 three, else floor(W / 180) within 3..6; tile width
// (W - 10 x (columns - 1)) / columns within 0..200; tiles 138 high below five columns, else 132.
NavGridLayout navGridLayout(double width);

struct GuideCardWidths {
  static constexpr double kGap = 12;  // between cards, both directions
  static constexpr double kStepTileMinHeight = 132;
  double stepTile = 0;
  double sampleCard = 0;

  bool operator==(const GuideCardWidths&) const = default;
};

// Three per row from 900 (steps (W - 24) / 3, samples (W - 32) / 3), two from 560 ((W - 12) / 2), one
// below (W).
GuideCardWidths guideCardWidths(double width);

// The app bar's leading slot: empty outside demo mode; for a demo account 128 wide with the labelled exit
// control, and on a bar narrower than 500 only the control's arrow (36 wide), so that the title keeps its
// room beside the actions.
struct HomeAppBarLeading {
  static constexpr double kCompactBelow = 500;
  static constexpr double kWideWidth = 128;
  static constexpr double kCompactWidth = 36;
  double width = 0;
  bool compactExit = false;

  bool operator==(const HomeAppBarLeading&) const = default;
};
HomeAppBarLeading homeAppBarLeading(double barWidth, bool demo);

}  // namespace tarvo
