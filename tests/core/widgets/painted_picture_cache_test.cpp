/*
 * Checks that drawing through the picture cache gives the same pixels as painting directly, by
 * comparing whole images. The first test calls paintCached() with its own keys and counts how
 * often the paint function runs. The other two go through real items: a base item is painted
 * first, then a second one that differs in one input, whose picture must differ from the base and
 * equal the same item painted under another key. Kept pictures outlive the painter they were made
 * with, so a key that leaves out an input shows up as the wrong picture.
 */
#include "core/widgets/fader_block_item.h"
#include "core/widgets/painted_picture_cache.h"
#include "core/widgets/time_grid_cells.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>

#include <functional>
#include <vector>

namespace tarvo {
namespace {

// The size is in logical pixels: 48 by 28 at dpr 2 gives 96 by 56 stored ones. The fill is needed
// because a new QImage holds uninitialised memory, which would make equal paintings compare
// unequal.
QImage blank(QSize size, double dpr = 1) {
  QImage image(size * dpr, QImage::Format_ARGB32_Premultiplied);
  image.setDevicePixelRatio(dpr);
  image.fill(Qt::transparent);
  return image;
}

// Some antialiased shapes and text, as a painted item draws them.
void drawSample(QPainter* p) {
  // Part-pixel positions, a pen thinner than a pixel and translucent colours make the result
  // depend on the painter's transform and hints.
  p->setPen(QPen(QColor(20, 120, 200, 180), 0.8));
  p->drawLine(QPointF(0, 3.3), QPointF(40, 3.3));
  p->setBrush(QColor(240, 80, 40, 128));
  p->drawRoundedRect(QRectF(2.5, 6.25, 30, 17), 4, 4);
  p->drawText(QRectF(4, 8, 40, 14), Qt::AlignLeft | Qt::AlignTop, QStringLiteral("Gym 7"));
}

TEST(PaintedPictureCacheTest, TheDrawnPictureHasThePaintingsPixelsInEveryPainterStateAndIsPaintedOnce) {
  struct Case {
    const char* name;
    double dpr;
    std::function<void(QPainter&)> setUp;
  };
  const std::vector<Case> cases = {
      {"plain", 1, [](QPainter&) {}},
      {"antialiased", 1, [](QPainter& p) { p.setRenderHint(QPainter::Antialiasing); }},
      {"moved by half a pixel", 1, [](QPainter& p) { p.translate(0.5, 0.5); }},
      {"scaled", 1, [](QPainter& p) { p.scale(1.5, 1.25); }},
      {"high density", 2, [](QPainter& p) { p.setRenderHint(QPainter::Antialiasing); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    QImage direct = blank(QSize(48, 28), c.dpr);
    {
      QPainter p(&direct);
      c.setUp(p);
      drawSample(&p);
    }
    int painted = 0;
    // Round 0 finds no picture and paints it; round 1 has a new image and painter and must get the
    // same pixels without another call.
    for (int round = 0; round < 2; ++round) {
      QImage cached = blank(QSize(48, 28), c.dpr);
      {
        QPainter p(&cached);
        c.setUp(p);
        // The case name is in the key, so no case is given another's picture and one painting is
        // expected for each.
        paintCached(&p, QStringLiteral("sample/") + QLatin1String(c.name), [&](QPainter* q) {
          ++painted;
          drawSample(q);
        });
      }
      EXPECT_EQ(cached, direct) << "round " << round;
    }
    EXPECT_EQ(painted, 1) << "the second item of the same key drew the kept picture";
  }
}

// Paints `item` into a transparent image of its size; `fresh` adds a render hint that changes no pixel of a
// raster image but makes another key, so the picture is painted anew instead of taken from the cache.
template <typename Item>
QImage paintItem(Item& item, bool fresh = false) {
  // A fractional size is rounded up to keep the last, partly covered column or row: a width of
  // 96.25 needs 97 pixels.
  QImage image = blank(QSize(int(std::ceil(item.width())), int(std::ceil(item.height()))));
  QPainter p(&image);
  if (fresh) p.setRenderHint(QPainter::LosslessImageRendering);
  item.paint(&p);
  return image;
}

// Every input a picture is drawn from is part of what it is kept by: an item that differs from an earlier
// one in any of them gets its own picture, never the other's.
TEST(PaintedPictureCacheTest, ABlockCardThatDiffersInAnyInputIsPaintedForItself) {
  const std::vector<std::pair<const char*, std::function<void(FaderBlockItem&)>>> changes = {
      {"width", [](FaderBlockItem& b) { b.setWidth(b.width() + 0.5); }},
      {"height", [](FaderBlockItem& b) { b.setHeight(b.height() + 11); }},
      {"colour", [](FaderBlockItem& b) { b.setColor(QColor(0xFF, 0x9F, 0x1C)); }},
      {"status", [](FaderBlockItem& b) { b.setStatus(QStringLiteral("done")); }},
      {"theme", [](FaderBlockItem& b) { b.setDark(true); }},
  };
  for (const auto& [name, change] : changes) {
    SCOPED_TRACE(name);
    FaderBlockItem first;
    first.setColor(QColor(0x00, 0xE5, 0xFF));
    first.setStatus(QStringLiteral("planned"));
    // The item's size includes the glow on both sides, so the card inside is 96.25 by 44.
    first.setSize(QSizeF(96.25 + 2 * first.glowMargin(), 44 + 2 * first.glowMargin()));
    const QImage before = paintItem(first);
    FaderBlockItem second;
    second.setColor(first.color());
    second.setStatus(first.status());
    second.setSize(first.size());
    // Comes after the copied values, as setSize() would undo a changed width or height.
    change(second);
    // A change may alter the glow margin. Adding twice the difference keeps the card's own size: a
    // margin growing from 6 to 8 adds 4 to both width and height.
    second.setSize(second.size() + QSizeF(2, 2) * (second.glowMargin() - first.glowMargin()));
    const QImage after = paintItem(second);
    // This shows that the input matters to the picture; the next check shows that the cached path
    // drew what a new painting gives.
    EXPECT_NE(after, before);
    EXPECT_EQ(after, paintItem(second, true));
  }
}

TEST(PaintedPictureCacheTest, GridCellsThatDifferInAnyInputArePaintedForThemselves) {
  const std::vector<std::pair<const char*, std::function<void(TimeGridCells&)>>> changes = {
      {"width", [](TimeGridCells& g) { g.setWidth(g.width() + 40); }},
      {"columns", [](TimeGridCells& g) { g.setProperty("columns", 7); }},
      {"first slot", [](TimeGridCells& g) { g.setProperty("startSlot", 21); }},
      {"last slot", [](TimeGridCells& g) { g.setProperty("endSlot", 40); }},
      {"slot height", [](TimeGridCells& g) { g.setProperty("slotHeight", 12.5); }},
      {"muted colour", [](TimeGridCells& g) { g.setProperty("mutedColor", QColor(Qt::darkGray)); }},
      {"even colour", [](TimeGridCells& g) { g.setProperty("evenColor", QColor(Qt::yellow)); }},
      {"odd colour", [](TimeGridCells& g) { g.setProperty("oddColor", QColor(Qt::cyan)); }},
      {"strong line colour", [](TimeGridCells& g) { g.setProperty("strongLineColor", QColor(Qt::red)); }},
      {"line colour", [](TimeGridCells& g) { g.setProperty("lineColor", QColor(Qt::blue)); }},
      {"label colour", [](TimeGridCells& g) { g.setProperty("labelColor", QColor(Qt::green)); }},
      {"label size", [](TimeGridCells& g) { g.setProperty("labelPixelSize", 12); }},
  };
  auto base = [](TimeGridCells& g) {
    g.setProperty("columns", 1);
    g.setProperty("startSlot", 12);  // 03:00, so the muted band from 04:00 is in it
    g.setProperty("endSlot", 44);
    g.setProperty("slotHeight", 11.0);
    g.setProperty("mutedColor", QColor(0xE5, 0xE7, 0xEB));
    g.setProperty("evenColor", QColor(0xF9, 0xFA, 0xFB));
    g.setProperty("oddColor", QColor(Qt::white));
    g.setProperty("strongLineColor", QColor(0xD1, 0xD5, 0xDB));
    g.setProperty("lineColor", QColor(0xE5, 0xE7, 0xEB));
    g.setProperty("labelColor", QColor(0x6B, 0x72, 0x80));
    g.setProperty("labelPixelSize", 10);
    // Slots 12 to 44 are 32 rows of 11, so the grid is 352 high.
    g.setSize(QSizeF(400, 32 * 11));
  };
  for (const auto& [name, change] : changes) {
    SCOPED_TRACE(name);
    TimeGridCells first;
    base(first);
    const QImage before = paintItem(first);
    TimeGridCells second;
    base(second);
    // base() sets every property that a case changes, so the change has to come after it.
    change(second);
    const QImage after = paintItem(second);
    EXPECT_NE(after, before);
    EXPECT_EQ(after, paintItem(second, true));
  }
}

}  // namespace
}  // namespace tarvo
