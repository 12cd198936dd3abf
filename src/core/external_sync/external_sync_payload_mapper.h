#pragma once

#include "data/models/planner_time_block.h"

#include <QDateTime>
#include <QString>

#include <optional>

namespace tarvo {

// The calendar event that stands for one time block, before it is written.
struct ExternalCalendarEventDraft {
  QString blockId;
  QString summary;      // the title trimmed, "Untitled" when empty, at most 500 UTF-16 code units
  QString description;  // who made it, the block id, the category label and the trimmed notes
  QDateTime start;
  QDateTime end;
  QString category;  // as stored, any text
  QString status;    // as stored
  std::optional<QString> colorId;

  bool operator==(const ExternalCalendarEventDraft&) const = default;
};

// Google Calendar's event colour for a category key; none for a key outside the planner's own set.
std::optional<QString> googleColorIdForCategory(const QString& category);
// The English name of a category key written into event descriptions ("Other" for any unknown key).
QString categoryLabel(const QString& category);
// An instant as UTC ISO-8601 text with milliseconds and a trailing "Z" (2026-03-02T00:15:00.000Z).
QString eventTimeText(const QDateTime& t);

// Turns time blocks into Google Calendar events and hashes what was written, so an unchanged block is
// not sent again. Stateless; stored hashes depend on the exact procedure, so it must not change.
class ExternalSyncPayloadMapper {
 public:
  // The private extended property that carries the block id on every event written.
  static inline const QString kBlockIdProperty = QStringLiteral("tarvoPlannerBlockId");

  ExternalCalendarEventDraft mapTimeBlockToDraft(const PlannerTimeBlock& block) const;
  // The event resource as compact JSON text: summary, description, start, end, extendedProperties and,
  // for a known category, colorId.
  QString toGoogleEventJson(const ExternalCalendarEventDraft& draft) const;
  // SHA-256 (64 lower-case hex digits) of the compact JSON of summary, description, colorId, start, end,
  // status and category. The block id is not part of it.
  QString computePayloadHash(const ExternalCalendarEventDraft& draft) const;
  // The text that computePayloadHash digests.
  QString hashedPayloadText(const ExternalCalendarEventDraft& draft) const;
};

}  // namespace tarvo
