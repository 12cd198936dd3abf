#pragma once

#include "features/cycle_report/application/cycle_ai_narrative.h"
#include "features/cycle_report/application/report_display_list.h"
#include "features/cycle_report/application/report_fonts.h"
#include "features/cycle_report/domain/cycle_report_digest.h"

#include <qcoro/qcorotask.h>

#include <QByteArray>
#include <QDate>
#include <QString>

#include <memory>
#include <optional>

class QPainter;
class QPaintDevice;

namespace tarvo {

// The finished report: its pages as laid out (for printing) and the PDF file.
struct CycleReportDocument {
  DisplayList pages;
  QByteArray pdf;
};

// Lays out the end-of-cycle report as an A4 PDF: cover, time and rhythm pages, word clouds (when any field
// has words), the narrative's feedback page (when there is a narrative), the reflection excerpts (when
// there are any) and a closing page (when there are neither excerpts nor a narrative). Every page is
// first laid out into a display list, then one painter pass draws the list.
class CycleReportPdfBuilder {
 public:
  explicit CycleReportPdfBuilder(CategoryLabels labels);

  // Loads and checks the fonts (here), then lays out and writes the document on a worker thread. Throws
  // ReportFontError when a face cannot be used.
  QCoro::Task<CycleReportDocument> build(CycleReportDigest digest, bool korean,
                                         std::optional<CycleAiNarrative> narrative) const;
  // The same on the calling thread.
  CycleReportDocument buildNow(const CycleReportDigest& digest, bool korean,
                               const std::optional<CycleAiNarrative>& narrative,
                               std::shared_ptr<const ReportFonts> fonts = {}) const;

  // The pages, with text measured on `device` (the PDF writer, at 72 dpi).
  DisplayList layout(const CycleReportDigest& digest, bool korean, const std::optional<CycleAiNarrative>& narrative,
                     const ReportFonts& fonts, QPaintDevice* device) const;

  // Draws one page of the list (in points) with the painter's current transform.
  static void paintPage(QPainter& painter, const DisplayPage& page, const ReportFonts& fonts);

  // "Tarvo-cycle-report-2026-01-05.pdf".
  static QString fileNameFor(const QDate& cycleStart);
  // 2026.01.05
  static QString formatDate(const QDate& date);
  // The label of a reflection field in the document.
  static QString fieldLabel(const QString& fieldKey, bool korean);

  const CategoryLabels& labels() const { return labels_; }

 private:
  CategoryLabels labels_;
};

}  // namespace tarvo
