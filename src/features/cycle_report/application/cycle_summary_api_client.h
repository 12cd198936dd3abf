#pragma once

#include "features/cycle_report/application/cycle_ai_narrative.h"
#include "features/cycle_report/domain/cycle_report_digest.h"
#include "platform/firebase/functions/callable_client.h"

#include <qcoro/qcorotask.h>

#include <QString>

#include <stdexcept>

namespace tarvo {

// The narrative could not be had: its text is "CycleSummaryUnavailable: " + the message.
class CycleSummaryUnavailable : public std::runtime_error {
 public:
  explicit CycleSummaryUnavailable(const QString& message);
  const QString& message() const { return message_; }

 private:
  QString message_;
};

// Asks the backend function "generateCycleSummary" for a cycle's narrative.
class CycleSummaryApiClient {
 public:
  static inline const QString kFunctionName = QStringLiteral("generateCycleSummary");

  explicit CycleSummaryApiClient(CallableClient& functions, CallableOptions options = {})
      : functions_(functions), options_(options) {}

  // Sends {"locale": "ko" | "en", "digest": the digest's summary with these labels}. Every failure is a
  // CycleSummaryUnavailable: a function error with its message (its code when it sent none), any other
  // error with its text.
  QCoro::Task<CycleAiNarrative> generate(CategoryLabels labels, CycleReportDigest digest, bool korean);

  // The request data of a call.
  static Json requestData(const CategoryLabels& labels, const CycleReportDigest& digest, bool korean);

 private:
  CallableClient& functions_;
  CallableOptions options_;
};

}  // namespace tarvo
