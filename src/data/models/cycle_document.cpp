/*
 * Writes a cycle's fields into a fresh JSON object, with text converted to standard strings and
 * dates formatted as text, while cycleIndex stays a number.
 */
#include "data/models/cycle_document.h"

#include "data/utils/iso8601.h"

namespace tarvo {

Json CycleDocument::toMap() const {
  Json m = Json::object();
  m["cycleId"] = toStd(cycleId);
  m["title"] = toStd(title);
  m["cycleIndex"] = cycleIndex;
  m["startDate"] = toStd(toIso8601(startDate));
  m["endDate"] = toStd(toIso8601(endDate));
  m["status"] = toStd(status);
  m["createdAt"] = toStd(toIso8601(createdAt));
  m["updatedAt"] = toStd(toIso8601(updatedAt));
  return m;
}

}  // namespace tarvo
