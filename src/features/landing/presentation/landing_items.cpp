/*
 * Decides when a landing section may appear, and paints the gradient pill. RevealOnScroll finds
 * its scrolling ancestor and its window, and lets scrolling, height changes and one finished frame
 * trigger check(), which starts a one-shot timer once the section is high enough. When the timer
 * fires, revealed turns true and stays so. LandingCtaFill repaints through paintLandingCtaFill
 * when its t changes.
 */
#include "features/landing/presentation/landing_items.h"

#include "features/landing/domain/landing_layout.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QQuickWindow>

namespace tarvo {

RevealOnScroll::RevealOnScroll(QQuickItem* parent) : QQuickItem(parent) {
  timer_.setSingleShot(true);
  connect(&timer_, &QTimer::timeout, this, [this] {
    if (revealed_) return;
    revealed_ = true;
    emit revealedChanged();
  });
}

void RevealOnScroll::setDelay(int ms) {
  if (ms == delay_) return;
  delay_ = ms;
  emit delayChanged();
}

// follow() does nothing until the item is complete, so this call makes the first connections, with
// the properties set in QML already in place.
void RevealOnScroll::componentComplete() {
  QQuickItem::componentComplete();
  follow();
}

void RevealOnScroll::itemChange(ItemChange change, const ItemChangeData& value) {
  QQuickItem::itemChange(change, value);
  if (change == ItemParentHasChanged || change == ItemSceneChange) follow();
  // A section shown again (or at last, once its page has made it whole) is checked where it then lies.
  if (change == ItemVisibleHasChanged && value.boolValue && isComponentComplete()) followWindow(window());
}

void RevealOnScroll::follow() {
  if (!isComponentComplete()) return;
  QQuickItem* view = nullptr;
  for (QQuickItem* item = parentItem(); item; item = item->parentItem()) {
    if (item->inherits("QQuickFlickable")) {
      view = item;
      break;
    }
  }
  // Reconnects only when the view differs, so repeated parent or scene changes do not stack up
  // connections.
  if (view != scrollView_) {
    disconnect(scrollConnection_);
    scrollView_ = view;
    if (view) scrollConnection_ = connect(view, SIGNAL(contentYChanged()), this, SLOT(check()));
    emit scrollViewChanged();
  }
  followWindow(window());
}

void RevealOnScroll::followWindow(QQuickWindow* window) {
  if (window != window_) {
    disconnect(heightConnection_);
    window_ = window;
    if (window) heightConnection_ = connect(window, &QWindow::heightChanged, this, &RevealOnScroll::check);
  }
  // One check once the next frame is on screen (the layout has placed the section by then).
  disconnect(frameConnection_);
  // A revealed section needs no further frame check. Before that, a repeated call replaces the
  // pending connection, so at most one is waiting.
  if (window && !revealed_) {
    frameConnection_ = connect(
        window, &QQuickWindow::frameSwapped, this,
        [this] {
          disconnect(frameConnection_);
          check();
        },
        Qt::QueuedConnection);
    // Requests a frame, because an idle window might not swap one and the check would then never
    // run.
    window->update();
  }
}

void RevealOnScroll::check() {
  // The active timer counts as a decision already made: further scrolling neither restarts the
  // delay nor cancels it.
  if (revealed_ || timer_.isActive() || !window() || !isVisible()) return;
  if (width() <= 0 || height() <= 0) return;  // not laid out yet
  const qreal top = mapToScene(QPointF(0, 0)).y();
  if (!landingRevealReached(top, window()->height())) return;
  timer_.start(delay_);
}

void paintLandingCtaFill(QPainter& painter, const QRectF& box, qreal t) {
  const QLineF line = landingCtaGradientLine(box, t);
  QLinearGradient gradient(line.p1(), line.p2());
  gradient.setColorAt(0, QColor::fromRgba(0xFF4F46E5));
  gradient.setColorAt(0.5, QColor::fromRgba(0xFF00E5FF));
  gradient.setColorAt(1, QColor::fromRgba(0xFF7C3AED));
  QPainterPath pill;
  // Half the height as corner radius turns both ends into semicircles: a box 48 high gets radius
  // 24.
  const qreal radius = box.height() / 2;
  pill.addRoundedRect(box, radius, radius);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.fillPath(pill, gradient);
}

LandingCtaFill::LandingCtaFill(QQuickItem* parent) : QQuickPaintedItem(parent) { setAntialiasing(true); }

void LandingCtaFill::setT(qreal t) {
  // qFuzzyCompare is relative and unsuitable near zero, hence the shift by 1 on both sides.
  if (qFuzzyCompare(t + 1, t_ + 1)) return;
  t_ = t;
  emit tChanged();
  update();
}

void LandingCtaFill::paint(QPainter* painter) { paintLandingCtaFill(*painter, QRectF(0, 0, width(), height()), t_); }

}  // namespace tarvo
