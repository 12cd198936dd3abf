#pragma once

#include "core/models/value_list_model.h"

#include <QtQml/qqmlregistration.h>
#include <QByteArray>
#include <QImage>
#include <QQuickImageProvider>
#include <QSizeF>
#include <QUrl>

#include <memory>

class QPdfDocument;

namespace tarvo {

// One page of the report's preview: its number, the address of its picture and its size on screen.
struct ReportPreviewPage {
  Q_GADGET
  Q_PROPERTY(int pageNumber MEMBER pageNumber)
  Q_PROPERTY(QUrl source MEMBER source)
  Q_PROPERTY(double displayWidth MEMBER displayWidth)
  Q_PROPERTY(double displayHeight MEMBER displayHeight)

 public:
  int pageNumber = 0;
  QUrl source;
  double displayWidth = 0;
  double displayHeight = 0;

  bool operator==(const ReportPreviewPage&) const = default;
};

class CycleReportPreviewModel : public ValueListModel<ReportPreviewPage> {
  Q_OBJECT
  QML_ANONYMOUS

 public:
  explicit CycleReportPreviewModel(QObject* parent = nullptr)
      : ValueListModel([](const ReportPreviewPage& p) { return p.source.toString(); }, parent) {}
};

// The document the report screen shows, with its pages laid out for the width of the view: each page as
// wide as the view less its margins, at most kMaxPageWidth, in the page's proportions.
class CycleReportPreview {
 public:
  static constexpr double kMaxPageWidth = 820;
  static constexpr double kSideMargin = 24;
  // The name of the image provider in the QML engine.
  static inline const QString kImageProviderId = QStringLiteral("cyclereport");

  CycleReportPreview();
  ~CycleReportPreview();
  CycleReportPreview(const CycleReportPreview&) = delete;
  CycleReportPreview& operator=(const CycleReportPreview&) = delete;

  CycleReportPreviewModel* model() { return &model_; }

  // Shows the document of these bytes (none for empty bytes). False, showing nothing, when they are not a
  // readable PDF.
  bool setDocument(const QByteArray& pdf);
  void setViewportWidth(double width);
  double viewportWidth() const { return viewportWidth_; }

  // The size a page of `pagePoints` takes in a view `viewportWidth` wide.
  static QSizeF displaySize(const QSizeF& pagePoints, double viewportWidth);
  // The picture of a page of a document some preview shows ("<document>/<page>"), `size` pixels large.
  static QImage renderPage(const QString& id, const QSize& size);

 private:
  void relayout();

  CycleReportPreviewModel model_;
  std::shared_ptr<QPdfDocument> document_;
  quint64 serial_ = 0;
  QList<QSizeF> pageSizes_;
  double viewportWidth_ = 0;
};

// Draws the pages of the documents shown in previews: "image://cyclereport/<document>/<page>".
class CycleReportPageImageProvider final : public QQuickImageProvider {
 public:
  CycleReportPageImageProvider() : QQuickImageProvider(QQuickImageProvider::Image) {}
  QImage requestImage(const QString& id, QSize* size, const QSize& requestedSize) override;
};

}  // namespace tarvo
