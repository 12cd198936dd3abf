#include "features/cycle_report/presentation/cycle_report_preview.h"

#include <QBuffer>
#include <QHash>
#include <QMutex>
#include <QPainter>
#include <QPdfDocument>

#include <atomic>

namespace tarvo {

namespace {

// The documents that previews show, by serial, for the image provider. A document stays here as long as
// its preview shows it.
struct Registry {
  QMutex mutex;
  QHash<quint64, std::weak_ptr<QPdfDocument>> documents;
};

Registry& registry() {
  static Registry r;
  return r;
}

std::atomic<quint64> nextSerial{1};

}  // namespace

CycleReportPreview::CycleReportPreview() = default;

CycleReportPreview::~CycleReportPreview() {
  QMutexLocker lock(&registry().mutex);
  registry().documents.remove(serial_);
}

QSizeF CycleReportPreview::displaySize(const QSizeF& pagePoints, double viewportWidth) {
  if (pagePoints.isEmpty()) return {};
  const double width = std::max(1.0, std::min(kMaxPageWidth, viewportWidth - 2 * kSideMargin));
  return {width, width * pagePoints.height() / pagePoints.width()};
}

bool CycleReportPreview::setDocument(const QByteArray& pdf) {
  std::shared_ptr<QPdfDocument> next;
  QList<QSizeF> sizes;
  bool readable = true;
  if (!pdf.isEmpty()) {
    next = std::make_shared<QPdfDocument>();
    // The document reads from its own copy of the bytes for as long as it lives.
    auto* buffer = new QBuffer(next.get());
    buffer->setData(pdf);
    buffer->open(QIODevice::ReadOnly);
    next->load(buffer);
    if (next->status() == QPdfDocument::Status::Ready) {
      for (int i = 0; i < next->pageCount(); ++i) sizes << next->pagePointSize(i);
    } else {
      next.reset();
      readable = false;
    }
  }
  {
    QMutexLocker lock(&registry().mutex);
    registry().documents.remove(serial_);
    serial_ = nextSerial++;
    if (next) registry().documents.insert(serial_, next);
  }
  document_ = std::move(next);
  pageSizes_ = std::move(sizes);
  relayout();
  return readable;
}

void CycleReportPreview::setViewportWidth(double width) {
  if (width == viewportWidth_) return;
  viewportWidth_ = width;
  relayout();
}

void CycleReportPreview::relayout() {
  QList<ReportPreviewPage> pages;
  for (int i = 0; i < pageSizes_.size(); ++i) {
    const QSizeF shown = displaySize(pageSizes_.at(i), viewportWidth_);
    pages.append({i + 1, QUrl(QStringLiteral("image://%1/%2/%3").arg(kImageProviderId).arg(serial_).arg(i)),
                  shown.width(), shown.height()});
  }
  model_.setItems(std::move(pages));
}

QImage CycleReportPreview::renderPage(const QString& id, const QSize& size) {
  const quint64 serial = id.section(QLatin1Char('/'), 0, 0).toULongLong();
  const int page = id.section(QLatin1Char('/'), 1, 1).toInt();
  std::shared_ptr<QPdfDocument> document;
  {
    QMutexLocker lock(&registry().mutex);
    document = registry().documents.value(serial).lock();
  }
  if (!document || page < 0 || page >= document->pageCount()) return {};
  QSize target = size;
  if (target.isEmpty()) target = document->pagePointSize(page).toSize();
  const QImage rendered = document->render(page, target);
  if (rendered.isNull()) return {};
  // Pages are paper: white under what the document draws.
  QImage paper(rendered.size(), QImage::Format_ARGB32_Premultiplied);
  paper.fill(Qt::white);
  QPainter painter(&paper);
  painter.drawImage(0, 0, rendered);
  painter.end();
  return paper;
}

QImage CycleReportPageImageProvider::requestImage(const QString& id, QSize* size, const QSize& requestedSize) {
  QImage image = CycleReportPreview::renderPage(id, requestedSize);
  if (size) *size = image.size();
  return image;
}

}  // namespace tarvo
