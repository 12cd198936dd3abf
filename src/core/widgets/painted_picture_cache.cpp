/*
 * Draws pictures through one function-wide image cache. The lookup joins the caller's key with the
 * painter's device size, pixel ratio, transform and hints; a miss paints into a new image, and hit
 * or miss ends in the same blit. Painters with another composition mode or opacity paint directly.
 */
#include "core/widgets/painted_picture_cache.h"

#include <QCache>
#include <QImage>
#include <QPaintDevice>
#include <QPainter>
#include <QTransform>

namespace tarvo {

namespace {

// About a week of blocks in several sizes and two grids' cells.
constexpr qsizetype kBudgetBytes = 24 * 1024 * 1024;

// Seventeen significant digits tell any two different doubles apart, so transforms that differ
// only slightly get separate images.
QString painterState(const QPainter* painter) {
  const QPaintDevice* device = painter->device();
  const QTransform t = painter->transform();
  return QStringLiteral("|%1x%2@%3|%4,%5,%6,%7,%8,%9|%10")
      .arg(device->width())
      .arg(device->height())
      .arg(device->devicePixelRatio(), 0, 'g', 17)
      .arg(t.m11(), 0, 'g', 17)
      .arg(t.m12(), 0, 'g', 17)
      .arg(t.m21(), 0, 'g', 17)
      .arg(t.m22(), 0, 'g', 17)
      .arg(t.dx(), 0, 'g', 17)
      .arg(t.dy(), 0, 'g', 17)
      .arg(int(painter->renderHints()));
}

}  // namespace

void paintCached(QPainter* painter, const QString& key, const std::function<void(QPainter*)>& paint) {
  static QCache<QString, QImage> cache(kBudgetBytes);
  const QPaintDevice* device = painter->device();
  // Only a painter in its fresh state is repeatable this way (what QQuickPaintedItem hands to paint()).
  if (!device || painter->compositionMode() != QPainter::CompositionMode_SourceOver || painter->opacity() != 1.0) {
    paint(painter);
    return;
  }
  const QString fullKey = key + painterState(painter);
  const QImage* image = cache.object(fullKey);
  if (!image) {
    auto* made = new QImage(device->width(), device->height(), QImage::Format_ARGB32_Premultiplied);
    made->setDevicePixelRatio(device->devicePixelRatio());
    made->fill(Qt::transparent);
    {
      QPainter p(made);
      p.setRenderHints(painter->renderHints());
      p.setFont(painter->font());
      p.setTransform(painter->transform());
      paint(&p);
    }
    const qsizetype cost = std::max<qsizetype>(1, made->sizeInBytes());
    // QCache deletes an object at once when its cost exceeds the limit, which would leave `made`
    // dangling, so an oversized image is drawn and freed here. For example, 2600 x 2600 pixels
    // take 27,040,000 bytes, above the budget of 25,165,824.
    if (cost > kBudgetBytes) {
      painter->save();
      painter->resetTransform();
      painter->drawImage(QPointF(0, 0), *made);
      painter->restore();
      delete made;
      return;
    }
    cache.insert(fullKey, made, cost);
    image = made;
  }
  painter->save();
  // The image was painted with the transform already applied; keeping it here would apply it
  // twice.
  painter->resetTransform();
  painter->drawImage(QPointF(0, 0), *image);
  painter->restore();
}

}  // namespace tarvo
