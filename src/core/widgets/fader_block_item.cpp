#include "core/widgets/fader_block_item.h"

#include "core/widgets/fader_block_style.h"
#include "core/widgets/painted_picture_cache.h"

#include <QCache>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

#include <cmath>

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

}  // namespace

FaderBlockItem::FaderBlockItem(QQuickItem* parent) : QQuickPaintedItem(parent) {
  setAntialiasing(true);
  setAcceptedMouseButtons(Qt::NoButton);
  setAcceptHoverEvents(false);
  updateMargin();
}

void FaderBlockItem::setColor(const QColor& color) {
  if (color == color_) return;
  color_ = color;
  updateMargin();
  emit styleChanged();
}

void FaderBlockItem::setStatus(const QString& status) {
  if (status == status_) return;
  status_ = status;
  updateMargin();
  emit styleChanged();
}

void FaderBlockItem::setDark(bool dark) {
  if (dark == dark_) return;
  dark_ = dark;
  updateMargin();
  emit styleChanged();
}

double FaderBlockItem::labelAlpha() const { return faderStyle(color_, status_, dark_).labelAlpha; }
bool FaderBlockItem::labelStruck() const { return faderStyle(color_, status_, dark_).labelStruck; }

void FaderBlockItem::updateMargin() {
  margin_ = faderStyle(color_, status_, dark_).glowMargin();
  update();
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

void FaderBlockItem::paint(QPainter* painter) {
  // Blocks of one size, colour and status look alike: a grid paints each kind once.
  const QString key = QStringLiteral("fader/%1x%2/%3/%4/%5")
                          .arg(width(), 0, 'g', 17)
                          .arg(height(), 0, 'g', 17)
                          .arg(color_.rgba())
                          .arg(status_)
                          .arg(int(dark_));
  paintCached(painter, key, [this](QPainter* p) { paintCard(p); });
}

void FaderBlockItem::paintCard(QPainter* painter) {
  const double w = width() - 2 * margin_;
  const double h = height() - 2 * margin_;
  if (w <= 0 || h <= 0) return;
  const FaderStyle s = faderStyle(color_, status_, dark_);
  const FaderGeometry g = faderGeometry(w, h);
  painter->setRenderHint(QPainter::Antialiasing);
  painter->translate(margin_, margin_);

  if (s.hasGlow()) {
    painter->drawImage(QPointF(-margin_, -margin_),
                       glowImage(QSizeF(w, h), s.glowColor, s.glowGrow, s.glowSigma, margin_));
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
