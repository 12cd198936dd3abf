/*
 * Pure arithmetic from a width to column counts and sizes, with nothing stored, so a caller can
 * ask again at each read.
 */
#include "features/home/domain/home_layout.h"

#include <algorithm>
#include <cmath>

namespace tarvo {

NavGridLayout navGridLayout(double width) {
  NavGridLayout layout;
  const double w = std::max(0.0, width);
  if (w < 500) {
    layout.columns = 2;
  } else if (w < 750) {
    layout.columns = 3;
  } else {
    // At 800 the floor gives 4 columns and the tiles become (800 - 30) / 4 = 192.5 wide; from 1080
    // on the count stays at 6.
    layout.columns = std::clamp(int(std::floor(w / 180)), 3, 6);
  }
  layout.tileWidth = std::clamp((w - NavGridLayout::kGap * (layout.columns - 1)) / layout.columns, 0.0, 200.0);
  layout.tileHeight = layout.columns < 5 ? 138 : 132;
  return layout;
}

GuideCardWidths guideCardWidths(double width) {
  const double w = std::max(0.0, width);
  if (w >= 900) return {(w - 24) / 3, (w - 32) / 3};
  if (w >= 560) return {(w - 12) / 2, (w - 12) / 2};
  return {w, w};
}

HomeAppBarLeading homeAppBarLeading(double barWidth, bool demo) {
  if (!demo) return {};
  if (barWidth < HomeAppBarLeading::kCompactBelow) return {HomeAppBarLeading::kCompactWidth, true};
  return {HomeAppBarLeading::kWideWidth, false};
}

}  // namespace tarvo
