/*
 * Renders the alpha mask of a rounded box, blurs it with repeated box averages and tints it, then
 * shows the result in an item that follows its target. Setters and target moves end in refresh,
 * which compares the wanted key with the key of the picture held and starts a worker run on a
 * mismatch. One run is in progress at a time: changes made meanwhile are picked up when it
 * finishes, so intermediate looks are skipped. The worker gets copies of its inputs, while image_
 * and the keys are touched only by the item's own methods.
 */
#include "core/widgets/soft_shadow.h"

#include <QPainter>
#include <QPainterPath>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>
#include <cmath>
#include <vector>

namespace tarvo {
namespace {

// A blur of 0 or less gives exactly 0, which means no reach and no blur passes. A blur of 12 gives
// about 7.43.
qreal sigmaFor(qreal blur) { return blur > 0 ? 0.57735 * blur + 0.5 : 0; }

// Widths of three box passes whose sum approximates a Gaussian of `sigma`.
std::vector<int> boxWidths(qreal sigma) {
  // Both candidate widths are odd, so a box has a centre pixel and (width - 1) / 2 is a whole
  // radius. For sigma 7.43 the ideal width is 14.89, so lower is 13 and upper 15; m is about 0.18
  // and rounds to 0, so all three passes use 15.
  const int n = 3;
  const double ideal = std::sqrt(12.0 * sigma * sigma / n + 1);
  int lower = int(std::floor(ideal));
  if (lower % 2 == 0) --lower;
  lower = std::max(lower, 1);
  const int upper = lower + 2;
  const double m = (12.0 * sigma * sigma - n * lower * lower - 4.0 * n * lower - 3.0 * n) / (-4.0 * lower - 4);
  const int below = int(std::round(m));
  std::vector<int> widths;
  for (int i = 0; i < n; ++i) widths.push_back(i < below ? lower : upper);
  return widths;
}

// One box pass over the alpha values, along rows (horizontal) or columns.
void boxPass(std::vector<float>& values, int width, int height, int radius, bool horizontal) {
  // A box of width 1 has radius 0 and would leave the values as they are.
  if (radius <= 0) return;
  const int lines = horizontal ? height : width;
  const int length = horizontal ? width : height;
  std::vector<float> line(length);
  const float scale = 1.0f / float(2 * radius + 1);
  for (int l = 0; l < lines; ++l) {
    auto at = [&](int i) -> float& {
      return horizontal ? values[size_t(l) * width + i] : values[size_t(i) * width + l];
    };
    // The pass writes in place, but the window still has to subtract original values behind i, so
    // it reads from this copy.
    for (int i = 0; i < length; ++i) line[i] = at(i);
    float sum = 0;
    // Positions outside the picture count as 0 while the divisor stays the full window. The sum
    // then slides by one sample per step, so the cost doesn't grow with the radius.
    for (int i = -radius; i <= radius; ++i) sum += (i >= 0 && i < length) ? line[i] : 0.0f;
    for (int i = 0; i < length; ++i) {
      at(i) = sum * scale;
      const int out = i - radius;
      const int in = i + radius + 1;
      if (out >= 0) sum -= line[out];
      if (in < length) sum += line[in];
    }
  }
}

}  // namespace

// Rounded up to whole pixels: a blur of 12 gives ceil(22.28) = 23. place and softShadowImage must
// both use this value, or the box in the picture would not line up with the target.
qreal softShadowReach(qreal blur) { return std::ceil(3 * sigmaFor(blur)); }

QImage softShadowImage(QSizeF size, qreal radius, qreal blur, const QColor& color) {
  const int reach = int(softShadowReach(blur));
  const int width = int(std::ceil(size.width())) + 2 * reach;
  const int height = int(std::ceil(size.height())) + 2 * reach;
  // The size needs its own test because the margins alone can make width and height positive.
  if (size.isEmpty() || width <= 0 || height <= 0) return {};

  QImage mask(width, height, QImage::Format_Alpha8);
  mask.fill(0);
  {
    // The inner scope ends the painter before the mask's pixels are read.
    QPainter painter(&mask);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    path.addRoundedRect(QRectF(QPointF(reach, reach), size), radius, radius);
    painter.fillPath(path, QColor(0, 0, 0, 255));
  }
  // Floats keep the fractions that rounding to bytes after each pass would lose.
  std::vector<float> values(size_t(width) * height);
  for (int y = 0; y < height; ++y) {
    // Read row by row because image rows may be padded, while values is packed.
    const uchar* row = mask.constScanLine(y);
    for (int x = 0; x < width; ++x) values[size_t(y) * width + x] = row[x];
  }
  const qreal sigma = sigmaFor(blur);
  if (sigma > 0) {
    for (int box : boxWidths(sigma)) {
      boxPass(values, width, height, (box - 1) / 2, true);
      boxPass(values, width, height, (box - 1) / 2, false);
    }
  }
  QImage image(width, height, QImage::Format_ARGB32_Premultiplied);
  const float alpha = float(color.alphaF());
  for (int y = 0; y < height; ++y) {
    QRgb* row = reinterpret_cast<QRgb*>(image.scanLine(y));
    for (int x = 0; x < width; ++x) {
      // The clamp absorbs rounding drift of the running sums. Full coverage 255 with a colour
      // alpha of 40/255 gives 40 again.
      const float a = std::clamp(values[size_t(y) * width + x] / 255.0f * alpha, 0.0f, 1.0f);
      row[x] = qPremultiply(qRgba(color.red(), color.green(), color.blue(), int(std::lround(a * 255))));
    }
  }
  return image;
}

SoftShadow::SoftShadow(QQuickItem* parent) : QQuickPaintedItem(parent) {
  setAntialiasing(true);
  connect(&watcher_, &QFutureWatcher<QImage>::finished, this, [this] {
    if (watcher_.isCanceled()) return;
    image_ = watcher_.result();
    // The picture belongs to the key its run was started with, which may no longer be the current
    // one. A late picture is still shown, and refresh then starts the run for the present look.
    imageKey_ = pendingKey_;
    if (imageKey_ == currentKey()) setReady(true);
    update();
    if (!(imageKey_ == currentKey())) refresh();
  });
}

// Blocks until a run in progress has ended, so none outlives the item.
SoftShadow::~SoftShadow() { watcher_.waitForFinished(); }

void SoftShadow::setTarget(QQuickItem* target) {
  if (target == target_) return;
  if (target_) disconnect(target_, nullptr, this, nullptr);
  target_ = target;
  if (target_) {
    for (auto signal :
         {&QQuickItem::xChanged, &QQuickItem::yChanged, &QQuickItem::widthChanged, &QQuickItem::heightChanged})
      connect(target_, signal, this, &SoftShadow::place);
  }
  emit targetChanged();
  // A new target's geometry is not announced by a signal, so it is read here once.
  place();
}

// With blur 12 and offsetY 4, a 200 x 80 target at (100, 50) puts the item at (77, 31) with size
// 246 x 126. A mere move leaves the key unchanged, so refresh keeps the picture.
void SoftShadow::place() {
  const qreal reach = softShadowReach(blur_);
  if (target_) {
    setPosition(QPointF(target_->x() - reach, target_->y() - reach + offsetY_));
    setSize(QSizeF(target_->width() + 2 * reach, target_->height() + 2 * reach));
  }
  refresh();
}

void SoftShadow::setRadius(qreal radius) {
  if (qFuzzyCompare(radius, radius_)) return;
  radius_ = radius;
  emit appearanceChanged();
  refresh();
}

void SoftShadow::setBlur(qreal blur) {
  if (qFuzzyCompare(blur, blur_)) return;
  blur_ = blur;
  emit appearanceChanged();
  // The blur changes the reach and with it the item's geometry, so refresh alone would not do.
  place();
}

void SoftShadow::setOffsetY(qreal offset) {
  if (qFuzzyCompare(offset, offsetY_)) return;
  offsetY_ = offset;
  emit appearanceChanged();
  place();
}

void SoftShadow::setColor(const QColor& color) {
  if (color == color_) return;
  color_ = color;
  emit appearanceChanged();
  refresh();
}

// Sizes are rounded up, so 199.2 and 199.8 share one picture. Without a target the size is invalid
// and counts as empty. The vertical offset is left out because it only moves the item.
SoftShadow::Key SoftShadow::currentKey() const {
  const QSizeF box = target_ ? target_->size() : QSizeF();
  return {QSize(int(std::ceil(box.width())), int(std::ceil(box.height()))), radius_, blur_, color_.rgba()};
}

void SoftShadow::setReady(bool ready) {
  if (ready == ready_) return;
  ready_ = ready;
  emit readyChanged();
}

void SoftShadow::refresh() {
  const Key key = currentKey();
  // The null test matters because an empty size also stores its key, but with no picture.
  if (key == imageKey_ && !image_.isNull()) {
    setReady(true);
    update();
    return;
  }
  setReady(false);
  if (watcher_.isRunning()) return;  // the next picture starts when this one is done
  // Set only when no run is in progress; otherwise the finished handler would file the running
  // picture under the wrong key.
  pendingKey_ = key;
  if (key.size.isEmpty()) {
    image_ = {};
    imageKey_ = key;
    return;
  }
  const QSizeF size = key.size;
  const qreal radius = key.radius;
  const qreal blur = key.blur;
  const QColor color = QColor::fromRgba(key.color);
  watcher_.setFuture(
      QtConcurrent::run([size, radius, blur, color] { return softShadowImage(size, radius, blur, color); }));
}

void SoftShadow::paint(QPainter* painter) {
  if (image_.isNull()) return;
  // A picture made for another size is stretched over the item until the right one is ready.
  painter->drawImage(QRectF(0, 0, width(), height()), image_);
}

}  // namespace tarvo
