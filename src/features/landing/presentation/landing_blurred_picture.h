#pragma once

// The persona cards' faint background: a landing picture decoded at the size the card covers and blurred
// once (Gaussian, sigma 5 points), in a worker thread. QML asks for it as
// "image://landingblur/<picture file>" (for example "image://landingblur/weekly_light.png"); Qt's picture
// cache keeps the result, so a card that is drawn again does not blur again.

#include <QImage>
#include <QQuickAsyncImageProvider>
#include <QSize>
#include <QString>

class QQmlEngine;

namespace tarvo {

// The picture blurred with a Gaussian of `sigma` pixels in both directions (edges repeat the border pixels);
// the picture itself when sigma is not positive. Works on premultiplied colour, so transparent areas do not
// darken what they blur into.
QImage gaussianBlurred(const QImage& image, qreal sigma);

// The blurred picture of a landing picture file for a card of `size` device pixels: the picture scaled to
// cover that size, its top left kept, then blurred by `sigma`. Null when the application has no such
// picture.
QImage blurredLandingPicture(const QString& file, QSize size, qreal sigma);

class LandingBlurredPictureProvider final : public QQuickAsyncImageProvider {
 public:
  static constexpr char kName[] = "landingblur";
  // Blur of 5 points.
  static constexpr qreal kSigma = 5;

  QQuickImageResponse* requestImageResponse(const QString& id, const QSize& requestedSize) override;
};

// Adds the provider to the engine unless it has it already.
void ensureLandingBlurredPictures(QQmlEngine* engine);

}  // namespace tarvo
