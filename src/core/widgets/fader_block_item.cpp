#include "core/widgets/fader_block_item.h"

#include "core/widgets/fader_block_style.h"
#include "core/widgets/painted_picture_cache.h"

#include <QCache>
#include <QHash>
#include <QLinearGradient>
#include <QMutex>
#include <QPainter>
#include <QPainterPath>
#include <QQuickWindow>
#include <QSGImageNode>
#include <QSGTexture>

#include <cmath>
#include <functional>
#include <memory>

namespace tarvo {

namespace {

// Three box blurs approximate a Gaussian of the given sigma.
void boxBlurAlpha(QImage& image, double sigma) {
  if (sigma <= 0) return;
  const int w = image.width();
  const int h = image.height();
  // Three passes of width 2r + 1 give a variance of r (r + 1), close to sigma^2.
  const int radius = std::max(1, int(std::lround((std::sqrt(4 * sigma * sigma + 1) - 1) / 2)));
  std::vector<int> line(size_t(std::max(w, h)));
  auto pass = [&](bool horizontal) {
    const int count = horizontal ? h : w;
    const int length = horizontal ? w : h;
    for (int k = 0; k < count; ++k) {
      auto at = [&](int i) -> uchar& {
        uchar* row = image.scanLine(horizontal ? k : i);
        return row[(horizontal ? i : k) * 4 + 3];
      };
      for (int i = 0; i < length; ++i) line[size_t(i)] = at(i);
      int sum = 0;
      for (int i = -radius; i <= radius; ++i) sum += line[size_t(std::clamp(i, 0, length - 1))];
      for (int i = 0; i < length; ++i) {
        at(i) = uchar(sum / (2 * radius + 1));
        sum += line[size_t(std::clamp(i + radius + 1, 0, length - 1))] -
               line[size_t(std::clamp(i - radius, 0, length - 1))];
      }
    }
  };
  for (int i = 0; i < 3; ++i) {
    pass(true);
    pass(false);
  }
}

QPainterPath roundedPath(const QRectF& r, double radius) {
  QPainterPath p;
  p.addRoundedRect(r, radius, radius);
  return p;
}

QBrush gradientBrush(const FaderGradient& g, double height) {
  if (g.top == g.bottom) return QBrush(g.top);
  QLinearGradient lg(0, 0, 0, height);
  lg.setColorAt(0, g.top);
  lg.setColorAt(1, g.bottom);
  return QBrush(lg);
}

// The textures of the card pictures in use, per window: cards with the same picture share one. A texture
// lives as long as a card's node holds it (the nodes are made, used and destroyed on the window's render
// thread); the table keeps weak references only, so it never outlives its window's scene graph.
class SharedTextures {
 public:
  std::shared_ptr<QSGTexture> get(QQuickWindow* window, const QString& key, const std::function<QImage()>& make) {
    QMutexLocker lock(&mutex_);
    QHash<QString, std::weak_ptr<QSGTexture>>& textures = byWindow_[window];
    if (std::shared_ptr<QSGTexture> held = textures.value(key).lock()) return held;
    if (textures.size() >= 1024) textures.removeIf([](const auto& entry) { return entry.value().expired(); });
    std::shared_ptr<QSGTexture> made(window->createTextureFromImage(make(), QQuickWindow::TextureHasAlphaChannel));
    textures.insert(key, made);
    return made;
  }

 private:
  QMutex mutex_;
  QHash<const QQuickWindow*, QHash<QString, std::weak_ptr<QSGTexture>>> byWindow_;
};

SharedTextures& sharedTextures() {
  static SharedTextures textures;
  return textures;
}

// The card's node: the window's image node over a shared texture, which it holds.
class CardNode : public QSGNode {
 public:
  explicit CardNode(QSGImageNode* image) : image(image) { appendChildNode(image); }
  ~CardNode() override { delete image; }  // before the texture it draws

  QSGImageNode* image;
  std::shared_ptr<QSGTexture> texture;
  QString key;
};

}  // namespace

FaderBlockItem::FaderBlockItem(QQuickItem* parent) : QQuickItem(parent), style_(faderStyle(color_, status_, dark_)) {
  setFlag(ItemHasContents);
  setAntialiasing(true);
  setAcceptedMouseButtons(Qt::NoButton);
  setAcceptHoverEvents(false);
}

void FaderBlockItem::setColor(const QColor& color) {
  if (color == color_) return;
  color_ = color;
  restyle();
}

void FaderBlockItem::setStatus(const QString& status) {
  if (status == status_) return;
  status_ = status;
  restyle();
}

void FaderBlockItem::setDark(bool dark) {
  if (dark == dark_) return;
  dark_ = dark;
  restyle();
}

// Tells only what changed: a block's colour, status and theme are set one after the other as it is made,
// and each notice makes the label's bindings (and the card's own size) be worked out again.
void FaderBlockItem::restyle() {
  const FaderStyle next = faderStyle(color_, status_, dark_);
  const bool marginMoved = next.glowMargin() != style_.glowMargin();
  const bool labelMoved = next.labelAlpha != style_.labelAlpha || next.labelStruck != style_.labelStruck;
  style_ = next;
  update();
  emit styleChanged();
  if (marginMoved) {
    followParent();
    emit glowMarginChanged();
  }
  if (labelMoved) emit labelChanged();
}

void FaderBlockItem::followParent() {
  const QQuickItem* block = parentItem();
  if (!block) return;
  const int margin = glowMargin();
  setPosition(QPointF(-margin, -margin));
  setSize(QSizeF(block->width() + 2 * margin, block->height() + 2 * margin));
}

void FaderBlockItem::itemChange(ItemChange change, const ItemChangeData& value) {
  if (change == ItemParentHasChanged) {
    disconnect(parentWidth_);
    disconnect(parentHeight_);
    if (value.item) {
      parentWidth_ = connect(value.item, &QQuickItem::widthChanged, this, &FaderBlockItem::followParent);
      parentHeight_ = connect(value.item, &QQuickItem::heightChanged, this, &FaderBlockItem::followParent);
      followParent();
    }
  } else if (change == ItemDevicePixelRatioHasChanged) {
    update();
  }
  QQuickItem::itemChange(change, value);
}

QImage FaderBlockItem::glowImage(const QSizeF& size, const QColor& glowColor, double grow, double sigma, int margin) {
  static QCache<QString, QImage> cache(256);
  const QString key = QStringLiteral("%1x%2/%3/%4/%5/%6")
                          .arg(size.width())
                          .arg(size.height())
                          .arg(glowColor.rgba())
                          .arg(grow)
                          .arg(sigma)
                          .arg(margin);
  if (QImage* hit = cache.object(key)) return *hit;
  QImage image(QSize(int(std::ceil(size.width())) + 2 * margin, int(std::ceil(size.height())) + 2 * margin),
               QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  {
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0, 0, 0, 255));
    p.drawPath(
        roundedPath(QRectF(margin - grow, margin - grow, size.width() + 2 * grow, size.height() + 2 * grow), 4 + grow));
  }
  boxBlurAlpha(image, sigma);
  // Colour the blurred alpha.
  QImage coloured(image.size(), QImage::Format_ARGB32_Premultiplied);
  coloured.fill(Qt::transparent);
  for (int y = 0; y < image.height(); ++y) {
    const uchar* src = image.constScanLine(y);
    QRgb* dst = reinterpret_cast<QRgb*>(coloured.scanLine(y));
    for (int x = 0; x < image.width(); ++x) {
      const int a = src[x * 4 + 3] * glowColor.alpha() / 255;
      dst[x] = qPremultiply(qRgba(glowColor.red(), glowColor.green(), glowColor.blue(), a));
    }
  }
  cache.insert(key, new QImage(coloured));
  return coloured;
}

// Everything the card's picture is painted from.
QString FaderBlockItem::pictureKey() const {
  return QStringLiteral("fader/%1x%2/%3/%4/%5")
      .arg(width(), 0, 'g', 17)
      .arg(height(), 0, 'g', 17)
      .arg(color_.rgba())
      .arg(status_)
      .arg(int(dark_));
}

void FaderBlockItem::paint(QPainter* painter) {
  // Blocks of one size, colour and status look alike: a grid paints each kind once.
  paintCached(painter, pictureKey(), [this](QPainter* p) { paintCard(p); });
}

QSGNode* FaderBlockItem::updatePaintNode(QSGNode* old, UpdatePaintNodeData*) {
  // The picture fills the item rounded to whole pixels, in the window's device pixels, and is painted as
  // a painted item paints itself, so the card looks the same wherever it is drawn from.
  const QSize size(qRound(width()), qRound(height()));
  if (size.width() <= 0 || size.height() <= 0 || !window()) {
    delete old;
    return nullptr;
  }
  auto* node = static_cast<CardNode*>(old);
  if (!node) node = new CardNode(window()->createImageNode());
  const QSize textureSize = size * window()->effectiveDevicePixelRatio();
  const QString key =
      pictureKey() + QStringLiteral("|%1x%2/%3").arg(textureSize.width()).arg(textureSize.height()).arg(int(antialiasing()));
  if (key != node->key) {
    node->texture = sharedTextures().get(window(), key, [&] {
      QImage image(textureSize, QImage::Format_ARGB32_Premultiplied);
      image.fill(Qt::transparent);
      QPainter painter(&image);
      if (antialiasing()) {
        painter.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing | QPainter::SmoothPixmapTransform);
      }
      painter.scale(textureSize.width() / qreal(size.width()), textureSize.height() / qreal(size.height()));
      paint(&painter);
      painter.end();
      return image;
    });
    node->key = key;
    node->image->setTexture(node->texture.get());
  }
  node->image->setRect(QRectF(QPointF(0, 0), size));
  node->image->setSourceRect(QRectF(QPointF(0, 0), textureSize));
  node->image->setFiltering(smooth() ? QSGTexture::Linear : QSGTexture::Nearest);
  return node;
}

void FaderBlockItem::paintCard(QPainter* painter) {
  const int margin = glowMargin();
  const double w = width() - 2 * margin;
  const double h = height() - 2 * margin;
  if (w <= 0 || h <= 0) return;
  const FaderStyle& s = style_;
  const FaderGeometry g = faderGeometry(w, h);
  painter->setRenderHint(QPainter::Antialiasing);
  painter->translate(margin, margin);

  if (s.hasGlow()) {
    painter->drawImage(QPointF(-margin, -margin), glowImage(QSizeF(w, h), s.glowColor, s.glowGrow, s.glowSigma, margin));
  }
  const QRectF r(0, 0, w, h);
  const QPainterPath card = roundedPath(r, 4);
  painter->fillPath(card, gradientBrush(s.fill, h));

  if (s.dashedOutline) {
    // One stroke with a dash pattern: cutting the contour into dashes point by point measured the curved
    // corners again for every point, which made a week of planned blocks slow to draw.
    QPen pen(s.outline, 1);
    pen.setCapStyle(Qt::FlatCap);
    pen.setDashPattern(faderDashPattern());
    painter->strokePath(roundedPath(r.adjusted(0.5, 0.5, -0.5, -0.5), 4), pen);
  } else {
    painter->strokePath(roundedPath(r.adjusted(0.5, 0.5, -0.5, -0.5), 4), QPen(s.outline, 1));
  }

  // Accent bar: left corners rounded, right corners square.
  QPainterPath accent;
  const double a = g.accentWidth;
  accent.moveTo(a, 0);
  accent.lineTo(a, h);
  accent.lineTo(4, h);
  accent.arcTo(QRectF(0, h - 8, 8, 8), 270, -90);
  accent.lineTo(0, 4);
  accent.arcTo(QRectF(0, 0, 8, 8), 180, -90);
  accent.closeSubpath();
  painter->fillPath(accent.intersected(card), gradientBrush(s.accent, h));

  if (s.checkMark) {
    const double d = g.checkDiameter;
    painter->setPen(Qt::NoPen);
    painter->setBrush(s.checkCircle);
    painter->drawEllipse(QRectF(g.checkX, 3, d, d));
    QPen tick(Qt::white, 1.5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    painter->setPen(tick);
    painter->setBrush(Qt::NoBrush);
    painter->drawPolyline(g.tick.data(), int(g.tick.size()));
  }
  if (s.strike) {
    painter->setPen(QPen(s.strikeColor, 1.5));
    painter->drawLine(g.strikeLine);
  }
}

}  // namespace tarvo
