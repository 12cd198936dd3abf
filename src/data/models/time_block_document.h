#pragma once

#include "platform/json.h"

#include <QDateTime>
#include <QString>

namespace tarvo {

// The time-block document that the cloud seed writes for a new account.
struct TimeBlockDocument {
  QString blockId;
  QString title;
  QString category;
  int priority = 2;
  QDateTime startAt;
  QDateTime endAt;
  QString status;
  QDateTime createdAt;
  QDateTime updatedAt;

  // {"blockId", "title", "category", "priority", "startAt", "endAt", "status", "createdAt", "updatedAt"};
  // times as ISO-8601 text (UTC form for UTC values, local form otherwise). A new map on every call.
  Json toMap() const;

  bool operator==(const TimeBlockDocument&) const = default;
};

}  // namespace tarvo
