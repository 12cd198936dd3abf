#pragma once

#include "platform/json.h"

#include <QDateTime>
#include <QString>

namespace tarvo {

// The cycle document that the cloud seed writes for a new account.
struct CycleDocument {
  QString cycleId;
  QString title;
  int cycleIndex = 1;
  QDateTime startDate;
  QDateTime endDate;
  QString status;
  QDateTime createdAt;
  QDateTime updatedAt;

  // {"cycleId", "title", "cycleIndex", "startDate", "endDate", "status", "createdAt", "updatedAt"}; dates and
  // times as ISO-8601 text (UTC form for UTC values, local form otherwise). A new map on every call.
  Json toMap() const;

  bool operator==(const CycleDocument&) const = default;
};

}  // namespace tarvo
