#pragma once

#include "core/pages/page_state.h"
#include "features/cycle_report/application/cycle_report_pdf_builder.h"
#include "features/cycle_report/domain/cycle_report_digest.h"
#include "features/cycle_report/presentation/cycle_report_preview.h"

#include <qcoro/qcorotask.h>

#include <QtQml/qqmlregistration.h>
#include <QDate>
#include <QDateTime>
#include <QPointer>
#include <QStringList>
#include <QUrl>

#include <optional>

namespace tarvo {

class PlannerRepositoryInterface;

// The question whether the cycle's summary may be sent for the narrative, while the screen shows it. It
// outlives the screen: a screen that goes away answers it with "no answer".
class ReportConsentQuestion final : public QObject {
  Q_OBJECT
 public:
  void answer(std::optional<bool> granted) {
    if (answered_) return;
    answered_ = true;
    emit answered(granted);
  }
  bool isAnswered() const { return answered_; }
 signals:
  void answered(std::optional<bool> granted);

 private:
  bool answered_ = false;
};

// The end-of-cycle report screen, pushed by the review with the cycle's first day. On opening it makes
// the report at once: the user's category labels, the cycle's digest, the consent question the first time
// (after the digest), the narrative when allowed, the PDF; then it shows the pages, and saves or prints
// the document. Only one generation runs at a time; one that finishes after the screen has gone changes
// nothing.
class CycleReportPageState : public PageState {
  Q_OBJECT
  QML_ELEMENT
  // The cycle's first day as the route gives it (the start of that local day).
  Q_PROPERTY(QDateTime cycleStart READ cycleStartTime WRITE setCycleStart NOTIFY cycleStartChanged)
  // The page was given a cycle (without one there is nothing to make; it offers the review instead).
  Q_PROPERTY(bool hasCycleStart READ hasCycleStart NOTIFY cycleStartChanged)
  Q_PROPERTY(bool loading READ loading NOTIFY stateChanged)
  // The text form of the last generation's failure ("" when it did not fail).
  Q_PROPERTY(QString failureText READ failureText NOTIFY stateChanged)
  Q_PROPERTY(bool hasDocument READ hasDocument NOTIFY stateChanged)
  Q_PROPERTY(QString fileName READ fileName NOTIFY cycleStartChanged)
  Q_PROPERTY(tarvo::CycleReportPreviewModel* pages READ pages CONSTANT)
  // The consent question is waiting for the user.
  Q_PROPERTY(bool consentOpen READ consentOpen NOTIFY consentOpenChanged)
  Q_PROPERTY(QStringList printers READ printers NOTIFY printersChanged)
  Q_PROPERTY(QString defaultPrinter READ defaultPrinter NOTIFY printersChanged)
  // Where the save dialog opens, with the report's file name.
  Q_PROPERTY(QUrl suggestedSaveFile READ suggestedSaveFile NOTIFY cycleStartChanged)

 public:
  explicit CycleReportPageState(QObject* parent = nullptr);
  ~CycleReportPageState() override;

  QDateTime cycleStartTime() const { return cycleStart_.isValid() ? cycleStart_.startOfDay() : QDateTime(); }
  void setCycleStart(const QDateTime& start);
  QDate cycleStart() const { return cycleStart_; }
  bool hasCycleStart() const { return cycleStart_.isValid(); }
  bool loading() const { return loading_; }
  QString failureText() const { return failureText_; }
  bool hasDocument() const { return document_.has_value(); }
  QString fileName() const;
  CycleReportPreviewModel* pages() { return preview_.model(); }
  bool consentOpen() const { return question_ && !question_->isAnswered(); }
  QStringList printers() const { return printers_; }
  QString defaultPrinter() const { return defaultPrinter_; }
  QUrl suggestedSaveFile() const;
  // The finished document (none while loading or after a failure).
  const std::optional<CycleReportDocument>& document() const { return document_; }

  // Runs one generation unless one is running.
  Q_INVOKABLE void generate();
  // The answer of the consent dialog: true = agree and generate, false = stats only (also Escape).
  Q_INVOKABLE void answerConsent(bool granted);
  // The width the pages are shown in.
  Q_INVOKABLE void setViewportWidth(double width);
  // Opens the strategy-week review, where a cycle's report is made (for a page opened without a cycle).
  Q_INVOKABLE void openReview();
  // The save dialog has closed: with the chosen file (empty when cancelled). Writes the document there and
  // tells the user on the window's message bar which file it wrote; a cancelled dialog says nothing.
  Q_INVOKABLE void finishShare(const QUrl& target);
  // Prints the document on a listed printer.
  Q_INVOKABLE void print(const QString& printer, int copies);
  // Reads the list of printers again.
  Q_INVOKABLE void refreshPrinters();

 signals:
  void cycleStartChanged();
  void stateChanged();
  void consentOpenChanged();
  void printersChanged();

 protected:
  void onReady() override;

 private:
  QCoro::Task<> generation();
  // The user's category labels from the settings; a failing read gives none.
  static QCoro::Task<CategoryLabels> loadCategoryLabels(std::shared_ptr<PlannerRepositoryInterface> repository);
  bool korean() const;
  void showMessage(const QString& text);
  void startIfDue();
  // Drops the report when the repository is no longer the one it was made from, and makes it again.
  void dropReportOfAnotherRepository();

  QDate cycleStart_;
  bool started_ = false;
  bool loading_ = false;
  // Counts the generations: only the newest one changes the page.
  quint64 generationSerial_ = 0;
  QString failureText_;
  std::optional<CycleReportDocument> document_;
  CycleReportPreview preview_;
  QPointer<ReportConsentQuestion> question_;
  QStringList printers_;
  QString defaultPrinter_;
};

}  // namespace tarvo
