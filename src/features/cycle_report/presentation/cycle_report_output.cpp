/*
 * Delivers a finished report to a file or a printer and turns each failure it detects into a
 * ReportOutputError. Saving goes through QSaveFile, so the target is replaced only on commit.
 * Printing sets up a QPrinter by name and hands it to printOn, which paints the display list page
 * by page.
 */
#include "features/cycle_report/presentation/cycle_report_output.h"

#include "features/cycle_report/application/cycle_report_pdf_builder.h"
#include "features/cycle_report/application/report_fonts.h"

#include <QPainter>
#include <QPrinter>
#include <QPrinterInfo>
#include <QSaveFile>

namespace tarvo {

void CycleReportOutput::saveTo(const QString& path, const QByteArray& pdf) {
  QSaveFile file(path);
  if (!file.open(QIODevice::WriteOnly)) throw ReportOutputError(file.errorString());
  // A short write counts as a failure too. The reason is read before cancelWriting, so that it
  // describes the write itself.
  if (file.write(pdf) != pdf.size()) {
    const QString reason = file.errorString();
    file.cancelWriting();
    throw ReportOutputError(reason);
  }
  // Only here do the bytes take the place of the target file, so a failure here must be reported
  // as well.
  if (!file.commit()) throw ReportOutputError(file.errorString());
}

QStringList CycleReportOutput::printerNames() { return QPrinterInfo::availablePrinterNames(); }

QString CycleReportOutput::defaultPrinterName() { return QPrinterInfo::defaultPrinterName(); }

void CycleReportOutput::print(const DisplayList& pages, const QString& printerName, int copies) {
  const QPrinterInfo info = QPrinterInfo::printerInfo(printerName);
  if (info.isNull()) throw ReportOutputError(QStringLiteral("The printer \"%1\" is not available.").arg(printerName));
  QPrinter printer(info, QPrinter::HighResolution);
  printer.setPageSize(QPageSize(QPageSize::A4));
  printer.setFullPage(true);
  // A count of 0 or less still prints one copy.
  printer.setCopyCount(std::max(1, copies));
  printer.setDocName(QStringLiteral("Tarvo cycle report"));
  printOn(printer, pages);
}

void CycleReportOutput::printOn(QPrinter& printer, const DisplayList& pages) {
  const auto fonts = ReportFonts::shared();
  // The list is in points and its fonts are sized in points: at one device unit per point the printer
  // draws exactly what the PDF writer draws (a finer grid would scale the fonts twice).
  printer.setResolution(72);
  // Begun only after the resolution is set, since QPrinter ignores a change of resolution once
  // painting has started.
  QPainter painter;
  if (!painter.begin(&printer)) {
    throw ReportOutputError(QStringLiteral("The printer \"%1\" could not start.").arg(printer.printerName()));
  }
  for (size_t i = 0; i < pages.pages.size(); ++i) {
    // begin() already opened the first page. At i = 2 two pages are painted, so the message names
    // page 2.
    if (i > 0 && !printer.newPage()) {
      throw ReportOutputError(QStringLiteral("The printer stopped after page %1.").arg(i));
    }
    CycleReportPdfBuilder::paintPage(painter, pages.pages[i], *fonts);
  }
  if (!painter.end()) {
    throw ReportOutputError(QStringLiteral("The printer \"%1\" did not finish.").arg(printer.printerName()));
  }
}

}  // namespace tarvo
