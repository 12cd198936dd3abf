/*
 * Converts a time block into an event draft, and a draft into two separate JSON texts: the event
 * sent to Google and the text whose digest shows whether the block has changed. Both texts come
 * from the same draft and share the time format, but differ in their fields. Category colours and
 * labels come from one fixed table, and they feed into the digest as well as the event.
 */
#include "core/external_sync/external_sync_payload_mapper.h"

#include "core/external_sync/compact_json.h"

#include "data/utils/iso8601.h"

#include <QCryptographicHash>

#include <array>
#include <utility>

namespace tarvo {

namespace {

constexpr qsizetype kMaxSummaryLength = 500;

struct CategoryEntry {
  const char* key;
  const char* colorId;
  const char* label;
};

// Several keys may share a colour and label, as the three sleep keys do. Editing a colour or label
// changes the digest of each block in that category, so those blocks no longer match their stored
// hashes. The array size must be kept in step with the entries.
constexpr std::array<CategoryEntry, 11> kCategories{{
    {"impact_direct", "6", "Direct Impact"},
    {"impact_indirect", "3", "Indirect Impact"},
    {"growth", "7", "Growth"},
    {"life", "2", "Life"},
    {"relationship", "9", "Relationship"},
    {"dream", "4", "Dream"},
    {"dark_gray", "8", "Dark Gray"},
    {"brown_mocha", "5", "Brown Mocha"},
    {"sleep", "1", "Sleep"},
    {"_managed_sleep_", "1", "Sleep"},
    {"_auto_sleep_", "1", "Sleep"},
}};

// Matches the whole key, case included. The result points into the static table and stays valid;
// null means an unknown key.
const CategoryEntry* findCategory(const QString& category) {
  for (const CategoryEntry& e : kCategories) {
    if (category == QLatin1String(e.key)) return &e;
  }
  return nullptr;
}

QString sanitizeSummary(const QString& title) {
  const QString trimmed = title.trimmed();
  if (trimmed.isEmpty()) return QStringLiteral("Untitled");
  // Trimming comes before the cut, so leading spaces do not use up the limit. The cut counts
  // UTF-16 units and can split a surrogate pair; CompactJsonWriter then writes the remaining half
  // as an escape.
  return trimmed.left(kMaxSummaryLength);
}

// The text is part of the digest, so changing any wording here changes the hash of every block.
// Notes holding only white space add nothing, not even the blank line.
QString buildDescription(const PlannerTimeBlock& block) {
  QString text = QStringLiteral("Created by Tarvo Planner\nPlanner item: time_block:") + block.id +
                 QStringLiteral("\nCategory: ") + categoryLabel(block.category);
  if (block.notes) {
    const QString notes = block.notes->trimmed();
    if (!notes.isEmpty()) text += QStringLiteral("\n\n") + notes;
  }
  return text;
}

// Must be called inside an open object; it adds one complete member. The zone is given as UTC to
// agree with the text from eventTimeText.
void writeEventTime(CompactJsonWriter& w, const QString& name, const QDateTime& t) {
  w.key(name).beginObject();
  w.key(QStringLiteral("dateTime")).string(eventTimeText(t));
  w.key(QStringLiteral("timeZone")).string(QStringLiteral("UTC"));
  w.endObject();
}

}  // namespace

std::optional<QString> googleColorIdForCategory(const QString& category) {
  const CategoryEntry* e = findCategory(category);
  if (!e) return std::nullopt;
  return QString::fromLatin1(e->colorId);
}

QString categoryLabel(const QString& category) {
  const CategoryEntry* e = findCategory(category);
  return e ? QString::fromLatin1(e->label) : QStringLiteral("Other");
}

QString eventTimeText(const QDateTime& t) { return toIsoUtc(t); }

// The category is kept as stored even when unknown: such a block gets the label "Other" in its
// description and no colour, while its raw key still reaches the event's private properties and
// the digest.
ExternalCalendarEventDraft ExternalSyncPayloadMapper::mapTimeBlockToDraft(const PlannerTimeBlock& block) const {
  ExternalCalendarEventDraft d;
  d.blockId = block.id;
  d.summary = sanitizeSummary(block.title);
  d.description = buildDescription(block);
  d.start = block.startAt;
  d.end = block.endAt;
  d.category = block.category;
  d.status = block.status;
  d.colorId = googleColorIdForCategory(block.category);
  return d;
}

QString ExternalSyncPayloadMapper::toGoogleEventJson(const ExternalCalendarEventDraft& draft) const {
  CompactJsonWriter w;
  w.beginObject();
  w.key(QStringLiteral("summary")).string(draft.summary);
  w.key(QStringLiteral("description")).string(draft.description);
  writeEventTime(w, QStringLiteral("start"), draft.start);
  writeEventTime(w, QStringLiteral("end"), draft.end);
  w.key(QStringLiteral("extendedProperties")).beginObject();
  w.key(QStringLiteral("private")).beginObject();
  w.key(kBlockIdProperty).string(draft.blockId);
  w.key(QStringLiteral("tarvoPlannerCategory")).string(draft.category);
  // Closes `private` and then `extendedProperties`, so that colorId lands at the top level of the
  // event.
  w.endObject().endObject();
  // Left out entirely when there is no colour, whereas the hashed text writes null in that case.
  if (draft.colorId) w.key(QStringLiteral("colorId")).string(*draft.colorId);
  w.endObject();
  return w.text();
}

// Not the text that is sent: `status` appears only here, so a change of status alone gives a new
// hash although the event JSON stays the same. Key order, the null for a missing colour and the
// escaping all affect the digest and must stay fixed.
QString ExternalSyncPayloadMapper::hashedPayloadText(const ExternalCalendarEventDraft& draft) const {
  CompactJsonWriter w;
  w.beginObject();
  w.key(QStringLiteral("summary")).string(draft.summary);
  w.key(QStringLiteral("description")).string(draft.description);
  w.key(QStringLiteral("colorId")).optionalString(draft.colorId);
  w.key(QStringLiteral("start")).string(eventTimeText(draft.start));
  w.key(QStringLiteral("end")).string(eventTimeText(draft.end));
  w.key(QStringLiteral("status")).string(draft.status);
  w.key(QStringLiteral("category")).string(draft.category);
  w.endObject();
  return w.text();
}

// Unpaired surrogates are already escaped as ASCII by the writer, so the UTF-8 conversion has none
// to replace and texts differing only in them keep different hashes.
QString ExternalSyncPayloadMapper::computePayloadHash(const ExternalCalendarEventDraft& draft) const {
  return QString::fromLatin1(
      QCryptographicHash::hash(hashedPayloadText(draft).toUtf8(), QCryptographicHash::Sha256).toHex());
}

}  // namespace tarvo
