/*
 * Stores the consent answer as two separate flags, so that a refusal can be told apart from a
 * question not yet answered.
 */
#include "features/cycle_report/application/cycle_report_consent_store.h"

namespace tarvo {

bool CycleReportConsentStore::hasDecided() const { return prefs_.getBool(kDecidedKey).value_or(false); }

bool CycleReportConsentStore::isGranted() const { return prefs_.getBool(kGrantedKey).value_or(false); }

QCoro::Task<> CycleReportConsentStore::setGranted(bool granted) {
  prefs_.setBool(kDecidedKey, true);
  prefs_.setBool(kGrantedKey, granted);
  co_return;
}

}  // namespace tarvo
