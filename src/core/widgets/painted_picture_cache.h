#pragma once

// A picture painted once and drawn again: painted items whose picture depends only on a few inputs (a time
// grid's cells, a block's card) paint through paintCached(). The first item with a given key paints into an
// image the size of the painter's device, with the painter's transform and render hints; every later item
// with that key (a grid of the same size and colours, a block of the same size, colour and status, on this
// or a later page) draws that image. The item is painted onto a transparent surface, so the image drawn over
// it gives the very pixels the painting would.
//
//   void TimeGridCells::paint(QPainter* painter) {
//     paintCached(painter, cellsKey(), [this](QPainter* p) { paintCells(p); });
//   }
// The key names everything the painting reads except the painter's state, which paintCached() adds itself.
// The images are kept up to a budget in bytes, least recently used dropped first.

#include <QString>

#include <functional>

class QPainter;

namespace tarvo {

void paintCached(QPainter* painter, const QString& key, const std::function<void(QPainter*)>& paint);

}  // namespace tarvo
