#pragma once

#include "features/cycle_report/application/cycle_summary_api_client.h"

#include <qcoro/qcorotask.h>

#include <optional>

namespace tarvo {

// Decides whether a narrative is asked for, and turns every failure of the request into a report without
// one.
class CycleReportController {
 public:
  explicit CycleReportController(CycleSummaryApiClient& client) : client_(client) {}

  // Nothing without consent or without any data (no request is sent); otherwise the narrative, or nothing
  // when the request fails. Never throws; failures are neither shown nor logged.
  QCoro::Task<std::optional<CycleAiNarrative>> buildNarrativeOrNull(CategoryLabels labels, bool consentGranted,
                                                                    CycleReportDigest digest, bool korean);

 private:
  CycleSummaryApiClient& client_;
};

}  // namespace tarvo
