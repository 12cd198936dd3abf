#pragma once

#include "features/cycle_report/application/report_display_list.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <stdexcept>

class QPrinter;

namespace tarvo {

// The report could not be saved or printed; the text says why.
class ReportOutputError : public std::runtime_error {
 public:
  explicit ReportOutputError(const QString& message) : std::runtime_error(message.toStdString()) {}
};

// Where a finished report goes on this desktop: a file the user chose, or a printer.
class CycleReportOutput {
 public:
  // Writes the bytes to the file whole, or leaves any file that was there untouched. Throws
  // ReportOutputError with the system's reason.
  static void saveTo(const QString& path, const QByteArray& pdf);

  // The printers the system lists (empty: printing is not offered) and its default one.
  static QStringList printerNames();
  static QString defaultPrinterName();
  // Prints the laid-out pages on the named printer, A4, full page, `copies` times. Throws ReportOutputError.
  static void print(const DisplayList& pages, const QString& printerName, int copies);
  // Paints the pages on a printer set up by the caller (A4, full page), scaled from points to its
  // resolution. Throws ReportOutputError.
  static void printOn(QPrinter& printer, const DisplayList& pages);
};

}  // namespace tarvo
