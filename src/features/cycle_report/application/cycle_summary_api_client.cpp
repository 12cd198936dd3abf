/*
 * Asks the backend function for a cycle's narrative and narrows what can go wrong to one exception
 * type, so a caller needs a single handler. The call, the check of the answer's shape and the
 * parsing run in that order.
 */
#include "features/cycle_report/application/cycle_summary_api_client.h"

namespace tarvo {

CycleSummaryUnavailable::CycleSummaryUnavailable(const QString& message)
    : std::runtime_error((QStringLiteral("CycleSummaryUnavailable: ") + message).toStdString()), message_(message) {}

Json CycleSummaryApiClient::requestData(const CategoryLabels& labels, const CycleReportDigest& digest, bool korean) {
  Json data = Json::object();
  data["locale"] = korean ? "ko" : "en";
  data["digest"] = digest.toAiPayload(labels);
  return data;
}

// The labels and the digest are taken by value, so the coroutine holds its own copies while it is
// suspended.
QCoro::Task<CycleAiNarrative> CycleSummaryApiClient::generate(CategoryLabels labels, CycleReportDigest digest,
                                                              bool korean) {
  std::optional<QString> failure;
  Json answer;
  try {
    QCoro::Task<Json> call = functions_.call(kFunctionName, requestData(labels, digest, korean), options_);
    answer = co_await std::move(call);
  } catch (const FirebaseFunctionsException& e) {
    failure = e.message().isEmpty() ? e.code() : e.message();
  } catch (const std::exception& e) {
    failure = QString::fromUtf8(e.what());
  }
  if (failure) throw CycleSummaryUnavailable(*failure);
  // A null, list or string answer stops here, before fromJson sees it.
  if (!answer.is_object()) throw CycleSummaryUnavailable(QStringLiteral("the answer is not a map"));
  try {
    co_return CycleAiNarrative::fromJson(answer);
  } catch (const std::exception& e) {
    throw CycleSummaryUnavailable(QString::fromUtf8(e.what()));
  }
}

}  // namespace tarvo
