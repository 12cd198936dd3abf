/*
 * Decodes a landing picture at the size a card needs, blurs it on a pool thread and hands it to Qt
 * Quick. A request creates a BlurResponse, which starts a BlurJob; the job runs
 * blurredLandingPicture and sends the image back through a queued signal, and the response stores
 * it before announcing that it has finished. The blur runs a horizontal and then a vertical pass
 * with one shared kernel. A static initializer at the end hooks the provider into the engine
 * setup.
 */
#include "features/landing/presentation/landing_blurred_picture.h"

#include "core/pages/app_scope.h"
#include "features/landing/domain/landing_content.h"

#include <QImageReader>
#include <QQmlEngine>
#include <QRunnable>
#include <QThreadPool>

#include <cmath>
#include <vector>

namespace tarvo {
namespace {

// Samples the bell curve out to three sigmas on each side of the centre. Sigma 5 gives radius 15
// and 31 weights, with the centre at index 15. Sigma must be positive, because the exponent
// divides by it; gaussianBlurred returns early otherwise.
std::vector<float> gaussianKernel(qreal sigma) {
  const int radius = int(std::ceil(3 * sigma));
  std::vector<float> kernel(size_t(2 * radius + 1));
  float sum = 0;
  for (int i = -radius; i <= radius; ++i) {
    const float w = float(std::exp(-(i * i) / (2 * sigma * sigma)));
    kernel[size_t(i + radius)] = w;
    sum += w;
  }
  // Brings the weights to a sum of 1, so an evenly coloured area keeps its colour and brightness.
  for (float& w : kernel) w /= sum;
  return kernel;
}

// One pass along rows (horizontal) or columns, from `from` into `to` (both premultiplied ARGB).
void blurPass(const QImage& from, QImage& to, const std::vector<float>& kernel, bool horizontal) {
  const int radius = int(kernel.size() / 2);
  const int w = from.width();
  const int h = from.height();
  for (int y = 0; y < h; ++y) {
    auto* out = reinterpret_cast<QRgb*>(to.scanLine(y));
    for (int x = 0; x < w; ++x) {
      float a = 0, r = 0, g = 0, b = 0;
      for (int k = -radius; k <= radius; ++k) {
        // Samples beyond an edge reuse the border pixel: with x = 2 and k = -5, column 0 is read.
        const int sx = horizontal ? std::clamp(x + k, 0, w - 1) : x;
        const int sy = horizontal ? y : std::clamp(y + k, 0, h - 1);
        const QRgb p = reinterpret_cast<const QRgb*>(from.constScanLine(sy))[sx];
        const float kw = kernel[size_t(k + radius)];
        a += kw * float(qAlpha(p));
        r += kw * float(qRed(p));
        g += kw * float(qGreen(p));
        b += kw * float(qBlue(p));
      }
      out[x] = qRgba(int(std::lround(r)), int(std::lround(g)), int(std::lround(b)), int(std::lround(a)));
    }
  }
}

class BlurJob final : public QObject, public QRunnable {
  Q_OBJECT

 public:
  BlurJob(QString file, QSize size) : file_(std::move(file)), size_(size) {}
  void run() override {
    const QImage image = blurredLandingPicture(file_, size_, LandingBlurredPictureProvider::kSigma);
    emit done(image);
  }

 signals:
  void done(QImage image);

 private:
  QString file_;
  QSize size_;
};

class BlurResponse final : public QQuickImageResponse {
  Q_OBJECT

 public:
  BlurResponse(const QString& file, QSize size) {
    auto* job = new BlurJob(file, size);
    job->setAutoDelete(true);
    // Connected before the job starts, so the result cannot be missed. The signal is emitted on
    // the pool thread; queuing it makes take() run on the response's own thread.
    connect(job, &BlurJob::done, this, &BlurResponse::take, Qt::QueuedConnection);
    QThreadPool::globalInstance()->start(job);
  }
  QQuickTextureFactory* textureFactory() const override { return QQuickTextureFactory::textureFactoryForImage(image_); }
  QString errorString() const override { return image_.isNull() ? QStringLiteral("no such picture") : QString(); }

 private:
  // A null image also ends in finished(); errorString() then reports the failure.
  void take(const QImage& image) {
    image_ = image;
    emit finished();
  }

  QImage image_;
};

}  // namespace

QImage gaussianBlurred(const QImage& image, qreal sigma) {
  if (image.isNull() || sigma <= 0) return image;
  const std::vector<float> kernel = gaussianKernel(sigma);
  const QImage source = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
  // Each pass needs its own target, since a pixel written in place would be read again by its
  // neighbours. With sigma 5, two passes read 62 samples per pixel, where a single square kernel
  // would read 961.
  QImage across(source.size(), QImage::Format_ARGB32_Premultiplied);
  blurPass(source, across, kernel, true);
  QImage down(source.size(), QImage::Format_ARGB32_Premultiplied);
  blurPass(across, down, kernel, false);
  return down;
}

QImage blurredLandingPicture(const QString& file, QSize size, qreal sigma) {
  QImageReader reader(QString::fromLatin1(kLandingPictureFolder) + file);
  const QSize full = reader.size();
  if (!full.isValid()) return {};
  if (size.isEmpty()) size = full;
  // Scaled to cover the card, then cut to it from the top left.
  const qreal scale = std::max(qreal(size.width()) / full.width(), qreal(size.height()) / full.height());
  reader.setScaledSize(QSize(int(std::ceil(full.width() * scale)), int(std::ceil(full.height() * scale))));
  const QImage picture = reader.read();
  if (picture.isNull()) return {};
  return gaussianBlurred(picture.copy(QRect(QPoint(0, 0), size)), sigma);
}

QQuickImageResponse* LandingBlurredPictureProvider::requestImageResponse(const QString& id,
                                                                         const QSize& requestedSize) {
  return new BlurResponse(id, requestedSize);
}

void ensureLandingBlurredPictures(QQmlEngine* engine) {
  if (engine && !engine->imageProvider(QString::fromLatin1(LandingBlurredPictureProvider::kName)))
    engine->addImageProvider(QString::fromLatin1(LandingBlurredPictureProvider::kName),
                             new LandingBlurredPictureProvider);
}

namespace {
// Every engine gets the provider with its scope, before the landing page can ask for a picture.
[[maybe_unused]] const bool kRegisteredWithEveryEngine = AppScope::addEngineSetup(&ensureLandingBlurredPictures);
}  // namespace

}  // namespace tarvo

#include "landing_blurred_picture.moc"
