/*
 * Guards the narrative request: it checks consent and data first, then awaits the API client and
 * folds any exception into an empty optional.
 */
#include "features/cycle_report/application/cycle_report_controller.h"

namespace tarvo {

QCoro::Task<std::optional<CycleAiNarrative>> CycleReportController::buildNarrativeOrNull(CategoryLabels labels,
                                                                                         bool consentGranted,
                                                                                         CycleReportDigest digest,
                                                                                         bool korean) {
  if (!consentGranted || !digest.hasAnyData()) co_return std::nullopt;
  try {
    QCoro::Task<CycleAiNarrative> request = client_.generate(std::move(labels), std::move(digest), korean);
    // Awaited inside the try block, so a failure that appears only after suspension is caught like
    // one thrown by generate() itself.
    CycleAiNarrative narrative = co_await std::move(request);
    co_return std::optional<CycleAiNarrative>(std::move(narrative));
  } catch (...) {
    // The report goes on without the narrative.
  }
  co_return std::nullopt;
}

}  // namespace tarvo
