/*
 * Drives the report screen from the cycle's first day to a document that can be previewed, saved
 * or printed. Generation is one coroutine that loads labels and digest, may wait for the consent
 * answer, asks for the narrative and builds the PDF. Each run takes a serial number and, after a
 * wait, checks that the page still exists and the number is still the newest before it touches the
 * page. Replacing the repository raises the number, which makes a running generation outdated.
 * Saving and printing work from the stored document and report their outcome on the message bar.
 */
#include "features/cycle_report/presentation/cycle_report_page_state.h"

#include "core/locale/locale_provider.h"
#include "core/pages/app_routes.h"
#include "core/services/category_names_service.h"
#include "core/theme/theme_mode_provider.h"
#include "core/widgets/message_bar.h"
#include "data/repositories/planner_repository_interface.h"
#include "data/services/firebase_bootstrap_provider.h"
#include "features/cycle_report/application/cycle_report_consent_store.h"
#include "features/cycle_report/application/cycle_report_controller.h"
#include "features/cycle_report/domain/cycle_report_aggregator.h"
#include "features/cycle_report/presentation/cycle_report_output.h"
#include "platform/router/app_router.h"

#include <qcoro/qcorosignal.h>

#include <QDir>
#include <QFileInfo>
#include <QQmlEngine>
#include <QStandardPaths>

namespace tarvo {

CycleReportPageState::CycleReportPageState(QObject* parent) : PageState(parent) {}

CycleReportPageState::~CycleReportPageState() {
  // A question still open is answered with no answer: the generation waiting for it stops and stores
  // nothing.
  if (question_) {
    // question_ is cleared before the answer, because answering can resume the waiting generation
    // within this call. The local pointer notices if the question is deleted meanwhile.
    QPointer<ReportConsentQuestion> question = question_;
    question_.clear();
    question->answer(std::nullopt);
    if (question) question->deleteLater();
  }
}

void CycleReportPageState::setCycleStart(const QDateTime& start) {
  // Converted to local time before the date is taken, since the same instant can fall on another
  // day in UTC. An invalid time gives an invalid date, which means no cycle.
  const QDate day = start.isValid() ? start.toLocalTime().date() : QDate();
  if (day == cycleStart_) return;
  cycleStart_ = day;
  emit cycleStartChanged();
  startIfDue();
}

QString CycleReportPageState::fileName() const {
  return cycleStart_.isValid() ? CycleReportPdfBuilder::fileNameFor(cycleStart_) : QString();
}

QUrl CycleReportPageState::suggestedSaveFile() const {
  // The documents folder, or the home folder where there is none.
  QString folder = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
  if (!QFileInfo(folder).isDir()) folder = QDir::homePath();
  return QUrl::fromLocalFile(QDir(folder).filePath(fileName()));
}

void CycleReportPageState::onReady() {
  // The engine draws the preview's pages through the report's image provider.
  if (QQmlEngine* engine = qmlEngine(this); engine && !engine->imageProvider(CycleReportPreview::kImageProviderId)) {
    engine->addImageProvider(CycleReportPreview::kImageProviderId, new CycleReportPageImageProvider);
  }
  refreshPrinters();
  followRepository([this](const auto&) { dropReportOfAnotherRepository(); },
                   QStringLiteral("CycleReportPage.repository"));
  // Comes last, so the image provider is in place before a generation can show pages.
  startIfDue();
}

// Another user, a sign-out or a demo: the report was made (or is being made) from the repository before, so
// it goes in the same turn, a generation still running changes nothing more, and the cycle's report is made
// from the new one.
void CycleReportPageState::dropReportOfAnotherRepository() {
  // Raised first, so whatever is still waiting finds itself outdated when it resumes.
  ++generationSerial_;
  if (question_) {
    // Answered with no answer: the generation waiting for it stops and stores nothing.
    QPointer<ReportConsentQuestion> question = question_;
    question_.clear();
    question->answer(std::nullopt);
    if (question) question->deleteLater();
    emit consentOpenChanged();
  }
  // Noted before the fields are reset, so that stateChanged is sent only when there was something
  // to drop.
  const bool hadSomething = loading_ || document_ || !failureText_.isEmpty();
  // The outdated generation no longer clears this flag itself, and generate() would refuse to run
  // while it is set.
  loading_ = false;
  failureText_.clear();
  document_.reset();
  preview_.setDocument({});
  if (hadSomething) emit stateChanged();
  // A page that has not started yet is left to startIfDue.
  if (started_) generate();
}

// Called both when the page becomes ready and when the cycle is set. These can happen in either
// order, and the later one starts the generation; started_ keeps it to a single automatic start.
void CycleReportPageState::startIfDue() {
  if (started_ || !isReady() || !cycleStart_.isValid()) return;
  started_ = true;
  generate();
}

// Every language other than "ko" gets the English texts.
bool CycleReportPageState::korean() const { return container().read(localeProvider) == QStringLiteral("ko"); }

void CycleReportPageState::generate() {
  if (loading_ || !isReady() || !cycleStart_.isValid()) return;
  // A QCoro task runs at once up to its first wait, so loading_ is already set when this returns
  // and a second call does nothing.
  runGuarded(generation(), QStringLiteral("CycleReportPage.generate"));
}

// Static and given its own shared pointer, so it needs neither the page nor the page's hold on the
// repository while it waits.
QCoro::Task<CategoryLabels> CycleReportPageState::loadCategoryLabels(
    std::shared_ptr<PlannerRepositoryInterface> repository) {
  CategoryLabels labels;
  try {
    const Json settings = co_await repository->getUserSettings();
    for (const QString& key : categoryKeys()) {
      const auto it =
          settings.is_object() ? settings.find(toStd(QStringLiteral("categoryLabel_") + key)) : settings.end();
      // A label that is missing, not text or empty is left out, which keeps the map's values
      // non-empty.
      if (it == settings.end() || !it->is_string()) continue;
      const QString label = toQ(it->get<std::string>());
      if (!label.isEmpty()) labels.insert(key, label);
    }
  } catch (...) {
    // Without the settings the report names categories by their default names.
    labels = {};
  }
  co_return CategoryLabels(labels);
}

QCoro::Task<> CycleReportPageState::generation() {
  // The page can be destroyed during any wait below, so members may be used after a wait only once
  // current() has returned a page.
  QPointer<CycleReportPageState> page(this);
  const quint64 serial = ++generationSerial_;
  // The page, while this is still its generation (none after the repository was replaced).
  const auto current = [page, serial]() -> CycleReportPageState* {
    return page && page->generationSerial_ == serial ? page.data() : nullptr;
  };
  loading_ = true;
  failureText_.clear();
  document_.reset();
  preview_.setDocument({});
  emit stateChanged();

  // Copied, because the page's cycle can change while the generation waits.
  const QDate start = cycleStart_;
  try {
    // The language is read once: the document keeps it even when the user switches meanwhile.
    const bool inKorean = korean();
    // This local shared pointer keeps the repository alive for the aggregator, which is given only
    // a reference.
    const std::shared_ptr<PlannerRepositoryInterface> repo = repository();
    const std::shared_ptr<PreferencesStore> prefs = container().read(sharedPrefsProvider);
    CallableClient* functions = nullptr;
    try {
      functions = container().read(backendFunctionsProvider);
    } catch (...) {
      // Without the backend there is no narrative; the report is made without it.
      functions = nullptr;
    }

    const CategoryLabels labels = co_await loadCategoryLabels(repo);
    if (!current()) co_return;
    CycleReportAggregator aggregator(*repo);
    const CycleReportDigest digest = co_await aggregator.build(start);
    if (!current()) co_return;

    CycleReportConsentStore consent(*prefs);
    bool granted = consent.isGranted();
    // Asked only while no decision is stored; later reports use the stored one.
    if (!consent.hasDecided()) {
      // Created without a parent, so that the page's destruction does not delete it under the
      // waiting coroutine. Whoever ends the question deletes it: this generation, or the code that
      // answers it with no answer.
      auto* question = new ReportConsentQuestion;
      question_ = question;
      emit consentOpenChanged();
      // Suspends until answerConsent, the destructor or a change of repository answers.
      const std::optional<bool> answer = co_await qCoro(question, &ReportConsentQuestion::answered);
      // No answer: the screen has gone. Nothing is stored and nothing else is touched.
      if (!answer) co_return;
      question->deleteLater();
      if (!current()) co_return;
      question_.clear();
      emit consentOpenChanged();
      co_await consent.setGranted(*answer);
      // Storing the answer is another wait, so the page is checked again. The decision has been
      // handed to the store by then, even if this generation turns out to be outdated.
      if (!current()) co_return;
      granted = *answer;
    }

    // Stays empty without a backend, and the PDF is then built from the digest alone.
    std::optional<CycleAiNarrative> narrative;
    if (functions) {
      CycleSummaryApiClient client(*functions);
      CycleReportController controller(client);
      narrative = co_await controller.buildNarrativeOrNull(labels, granted, digest, inKorean);
      if (!current()) co_return;
    }

    const CycleReportPdfBuilder builder(labels);
    CycleReportDocument document = co_await builder.build(digest, inKorean, narrative);
    if (!current()) co_return;
    // The preview must accept the PDF before document_ is set, so a document that cannot be shown
    // is not offered for saving or printing.
    if (!preview_.setDocument(document.pdf)) throw std::runtime_error("the finished report could not be read back");
    document_ = std::move(document);
    loading_ = false;
    emit stateChanged();
  } catch (const std::exception& e) {
    // An outdated generation keeps its failure to itself; the text would otherwise appear over the
    // newer one's state.
    if (!current()) co_return;
    failureText_ = QString::fromUtf8(e.what());
  } catch (...) {
    if (!current()) co_return;
    failureText_ = QStringLiteral("unknown error");
  }
  if (!current()) co_return;
  // Still set only after a failure, since success has cleared it above. The failure text is
  // already in place, so a single stateChanged shows both changes.
  if (loading_) {
    loading_ = false;
    if (question_) {
      question_->deleteLater();
      question_.clear();
      emit consentOpenChanged();
    }
    emit stateChanged();
  }
}

void CycleReportPageState::answerConsent(bool granted) {
  // Does nothing when no question is open. A second answer to the same question is ignored by the
  // question itself.
  if (!question_) return;
  question_->answer(granted);
}

void CycleReportPageState::setViewportWidth(double width) { preview_.setViewportWidth(width); }

void CycleReportPageState::showMessage(const QString& text) {
  container().read(messageBarProvider)->show({.text = text});
}

// Failures to write are caught here and shown with their reason, in the language in use now, which
// may differ from the document's.
void CycleReportPageState::finishShare(const QUrl& target) {
  runSafely(QStringLiteral("CycleReportPage.share"), [&] {
    if (!document_) return;
    const bool inKorean = korean();
    if (target.isEmpty()) return;  // cancelled
    // Qt's own dialog hands back a plain path without the file scheme.
    const QString path = target.isLocalFile()        ? target.toLocalFile()
                         : target.scheme().isEmpty() ? target.path()
                                                     : QString();
    try {
      // A target with another scheme has left the path empty and is reported like a failed write.
      if (path.isEmpty()) throw ReportOutputError(QStringLiteral("Not a local file: %1").arg(target.toString()));
      CycleReportOutput::saveTo(path, document_->pdf);
    } catch (const std::exception& e) {
      showMessage(
          (inKorean ? QStringLiteral("리포트를 저장하지 못했어요.") : QStringLiteral("Could not save the report.")) +
          QStringLiteral(" ") + QString::fromUtf8(e.what()));
      return;
    }
    const QString shown = QDir::toNativeSeparators(path);
    showMessage(inKorean ? QStringLiteral("리포트를 저장했어요: ") + shown
                         : QStringLiteral("Saved the report to ") + shown);
  });
}

void CycleReportPageState::openReview() {
  runSafely(QStringLiteral("CycleReportPage.openReview"),
            [&] { container().read(appRouterProvider)->go(QStringLiteral("/review-week")); });
}

void CycleReportPageState::refreshPrinters() {
  runSafely(QStringLiteral("CycleReportPage.printers"), [&] {
    // Both values are read before the one signal, so the list and its default change together.
    printers_ = CycleReportOutput::printerNames();
    defaultPrinter_ = CycleReportOutput::defaultPrinterName();
    emit printersChanged();
  });
}

void CycleReportPageState::print(const QString& printer, int copies) {
  runSafely(QStringLiteral("CycleReportPage.print"), [&] {
    if (!document_) return;
    const bool inKorean = korean();
    try {
      // Returns only after the last page is painted and the painter has ended, so the success
      // message cannot precede a failure reported by those steps.
      CycleReportOutput::print(document_->pages, printer, copies);
      showMessage(inKorean ? QStringLiteral("리포트를 프린터로 보냈어요.")
                           : QStringLiteral("Sent the report to the printer."));
    } catch (const std::exception& e) {
      showMessage(
          (inKorean ? QStringLiteral("리포트를 인쇄하지 못했어요.") : QStringLiteral("Could not print the report.")) +
          QStringLiteral(" ") + QString::fromUtf8(e.what()));
    }
  });
}

}  // namespace tarvo
