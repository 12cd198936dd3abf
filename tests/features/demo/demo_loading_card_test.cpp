// The loading card's skeleton and its sweep: the shapes by width, the sweep line's ends, and a rendered
// sweep that lights the skeleton's pixels and never the background.

#include "features/demo/presentation/demo_loading_card.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>

namespace tarvo {
namespace {

TEST(DemoLoadingCardTest, BlocksStandThreeFiveFourAndFillTheWidth) {
  const DemoBlueprintShapes shapes = demoBlueprintShapes(388);
  const qreal unit = (388 - 16) / 12.0;
  for (int row = 0; row < 3; ++row) {
    SCOPED_TRACE(row);
    EXPECT_NEAR(shapes.blocks[row * 3].width(), 3 * unit, 1e-9);
    EXPECT_NEAR(shapes.blocks[row * 3 + 1].width(), 5 * unit, 1e-9);
    EXPECT_NEAR(shapes.blocks[row * 3 + 2].width(), 4 * unit, 1e-9);
    EXPECT_NEAR(shapes.blocks[row * 3 + 2].right(), 388, 1e-9);
    EXPECT_EQ(shapes.blocks[row * 3].height(), 34);
  }
  EXPECT_EQ(shapes.blocks[0].top(), 38 + 18);
  EXPECT_EQ(shapes.blocks[3].top() - shapes.blocks[0].bottom(), 8);
  EXPECT_EQ(shapes.height, 38 + 18 + 3 * 34 + 2 * 8);
  EXPECT_EQ(shapes.progress.right(), 388);
  EXPECT_NEAR(shapes.lines[0].width() / shapes.lines[1].width(), 0.64 / 0.42, 1e-9);
}

TEST(DemoLoadingCardTest, TheSweepRunsFromLeftToRight) {
  const QRectF box(0, 0, 100, 50);
  // t = 0: s = -1, from (-2, -0.4) to (0, 0.4); t = 1: s = 1, from (0, -0.4) to (2, 0.4).
  EXPECT_EQ(demoSweepLine(box, 0), QLineF(QPointF(-50, 15), QPointF(50, 35)));
  EXPECT_EQ(demoSweepLine(box, 1), QLineF(QPointF(50, 15), QPointF(150, 35)));
}

TEST(DemoLoadingCardTest, TheSweepLightsSkeletonPixelsOnly) {
  const qreal width = 300;
  const DemoBlueprintColors colors{QColor(0x3F, 0x51, 0xB5), QColor(0x00, 0x96, 0x88), QColor(0xE9, 0x1E, 0x63),
                                   QColor(0x79, 0x74, 0x7E), false};
  const DemoBlueprintShapes shapes = demoBlueprintShapes(width);
  auto render = [&](qreal t) {
    QImage image(int(width), int(shapes.height), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    paintDemoBlueprint(painter, width, colors, t);
    return image;
  };
  // The middle block of the middle row, and the gap between its row and the next.
  const QPoint block = shapes.blocks[4].center().toPoint();
  const QPoint gap(int(shapes.blocks[4].center().x()), int(shapes.blocks[4].bottom() + 4));
  // The highlight's peak passes the middle at t = 0.5 and is far to the left at t = 0.
  const QImage lit = render(0.5);
  const QImage dim = render(0);
  // "Source atop" keeps the skeleton's own coverage and lightens its colour.
  EXPECT_EQ(qAlpha(lit.pixel(block)), qAlpha(dim.pixel(block)));
  EXPECT_GT(qGray(lit.pixel(block)), qGray(dim.pixel(block))) << "the sweep adds light over a block";
  EXPECT_EQ(qAlpha(lit.pixel(gap)), 0) << "the background between blocks stays clear";
}

}  // namespace
}  // namespace tarvo
