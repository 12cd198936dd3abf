#pragma once

#include "platform/preferences.h"

#include <qcoro/qcorotask.h>

#include <QString>

namespace tarvo {

// Whether the user agreed to send a summary of the cycle for the narrative. One answer per installation,
// shared by every account on the machine; asked once, then kept.
class CycleReportConsentStore {
 public:
  static inline const QString kDecidedKey = QStringLiteral("cycle_report_ai_consent_decided");
  static inline const QString kGrantedKey = QStringLiteral("cycle_report_ai_consent_granted");

  explicit CycleReportConsentStore(PreferencesStore& prefs) : prefs_(prefs) {}

  // The user has answered (absent = no).
  bool hasDecided() const;
  // The answer was consent (absent = no).
  bool isGranted() const;
  // Records the answer: decided, then granted. A failing write fails the call.
  QCoro::Task<> setGranted(bool granted);

 private:
  PreferencesStore& prefs_;
};

}  // namespace tarvo
