/*
 * Writes a block's fields into a fresh JSON object, with both the planned times and the record's
 * own timestamps as text and priority as a number.
 */
#include "data/models/time_block_document.h"

#include "data/utils/iso8601.h"

namespace tarvo {

Json TimeBlockDocument::toMap() const {
  Json m = Json::object();
  m["blockId"] = toStd(blockId);
  m["title"] = toStd(title);
  m["category"] = toStd(category);
  m["priority"] = priority;
  m["startAt"] = toStd(toIso8601(startAt));
  m["endAt"] = toStd(toIso8601(endAt));
  m["status"] = toStd(status);
  m["createdAt"] = toStd(toIso8601(createdAt));
  m["updatedAt"] = toStd(toIso8601(updatedAt));
  return m;
}

}  // namespace tarvo
