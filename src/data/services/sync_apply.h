#pragma once

// The rule by which a cloud document replaces a local row (or not), and the code that applies documents to
// the local tables inside one piece of work on the database worker. The sync service's listeners and its
// download both apply documents through here.
//
// Conflicts: the later "updatedAt" wins; stamps are compared as instants to the microsecond (UTC stamps,
// offsets and local texts alike), never as text; equal instants keep the local row; a stamp that does not
// parse is older than any that does; a document without a stamp carries "now". For time blocks a cloud
// tombstone replaces a live local block whatever the stamps, while a live document over a deleted row
// follows the stamps. A template whose content equals the row's (compared as JSON values) is kept too. A
// cycle row that is still the untouched default gives way to the cloud's cycle (isUnchangedDefaultCycle).
// A block's "startAtMs"/"endAtMs" that disagree with its "startAt"/"endAt" follow the text.
//
// A clock running ahead: a local stamp more than kFutureStampLimitMs after `now` (the device's time
// corrected to the store's, see ServerClock) was made by a clock that ran ahead, so it never counts as the
// newer side: the cloud's document replaces such a row instead of the row being pushed back over it.

#include "data/services/cloud_document_layout.h"
#include "platform/json.h"

#include <QString>

#include <optional>
#include <vector>

namespace tarvo {

class SqlSession;

namespace syncapply {

// The instant of a stamp in microseconds since the epoch, or none when the text does not parse. Text
// without a zone is local time.
std::optional<qint64> stampMicros(const QString& text);
// Negative, zero or positive as `a` is earlier than, the same instant as, or later than `b`.
int compareStamps(const QString& a, const QString& b);

// How far a local stamp may lie ahead of the store's time and still win over the cloud's document.
inline constexpr qint64 kFutureStampLimitMs = 2 * 60 * 1000;
// The stamp lies more than kFutureStampLimitMs after `now`.
bool isAheadOf(const QString& stamp, const QString& now);

// The same rule seen from the other side, for a write of a local row that may have waited long in a queue
// (no network, its user signed out, or handed over when another user took the device): whether the cloud's
// document `cloud` of `collection` wins over the fields `written` that the write gives, so the write is left
// out (the local row takes the cloud's document through the listeners or the next download). `now` is the
// store's time. The stamps decide, tombstones included (a later edit brings a deleted block back, a later
// deletion stays): a stamp that lies ahead of `now` (isAheadOf) loses, the write's first, and otherwise the
// cloud wins when its stamp is later than the write's. Equal stamps, a write without a stamp and other
// collections: the write goes.
bool cloudDocumentWins(const QString& collection, const Json& cloud, const Json& written, const QString& now);

// The stamps of a write that a device made before it had heard the store's time, set right when the write
// goes out, so they tell when the edit was really made and the write is judged by the usual rule. They move
// by `offsetMs` (the store's time less the clock that stamped them, as that clock was when the write was
// made, learnt as the write goes; SyncService::offsetWhenStamped): each of "updatedAt" and "createdAt" the
// write gives that lies ahead of `now` (isAheadOf: a clock that ran ahead); and when `clockUnverified` (the
// write was stamped by the device's clock not yet compared with the store's) and the offset exceeds
// ServerClock::kToleranceMs, "updatedAt" whatever its direction (a clock behind too), with "createdAt" when
// it is the same stamp (made by the same edit). A stamp that would still lie ahead is kept, and loses as
// before. Gives the fields with their new stamps (an empty map when none moves); writes of other collections
// keep their fields.
Json stampsSetRight(const QString& collection, const Json& written, const QString& now, qint64 offsetMs,
                    bool clockUnverified = false);

// Gives the local row of the planner document `collection`/`id` the stamps a write of it was set right to
// (`replaced`, from stampsSetRight over `written`): each stamp column that still holds the stamp the write
// was made with; a row edited since keeps its own.
void restampRow(SqlSession& session, const QString& collection, const QString& id, const Json& written,
                const Json& replaced);

// One cloud document on its way to the local store.
struct IncomingDocument {
  QString collection;  // one of the five planner collections
  QString id;
  std::optional<Json> data;  // none: the document was removed in the cloud
  QString readError;         // not empty: the document could not be read; it is skipped
  // Set when this device pushed the document and the push's stamp is the document's (or the push had
  // none): the document is this device's echo and skipped, unless the local row has since taken another
  // stamp.
  bool echoCandidate = false;
};

// A cycle row exactly as ensureCycleExists makes it and never changed since (creation and change stamps
// equal, no goal, empty lists, "planned"). Such a row gives way to the cloud's cycle whatever the stamps:
// a default made on one device never wipes a cycle that another device filled.
bool isUnchangedDefaultCycle(const LocalCycle& row);

enum class ApplyOutcome {
  Written,      // the local row was inserted, replaced or deleted
  Kept,         // the local row stays (tie, same content, or newer local tombstone)
  KeptNewer,    // the local row stays because it is strictly newer: the cloud should get it back
  SkippedEcho,  // this device's own push came back
  // The document cannot be applied: a field of another type, a number that is not finite or outside the
  // records' range, or a value this client does not read. Nothing written; the error names the field,
  // never its value.
  Skipped,
  Failed,  // the local store failed (set by the caller when a piece of work fails); nothing written
};

struct ApplyResult {
  ApplyOutcome outcome = ApplyOutcome::Failed;
  QString error;  // for Skipped and Failed
  // For KeptNewer: the local row as its cloud document.
  std::optional<cloudlayout::CloudWrite> localDocument;
};

// Applies one document inside the caller's piece of work (a transaction). `now` is the UTC stamp written
// where the document has no value, and the store's time that local stamps are held against. A document
// that cannot be applied gives a Skipped result before anything is written; storage errors are thrown.
ApplyResult apply(SqlSession& session, const QString& uid, const IncomingDocument& document, const QString& now);

// Applies documents one after the other inside the caller's piece of work; storage errors are thrown (the
// caller rolls back and applies the documents one by one instead).
std::vector<ApplyResult> applyAll(SqlSession& session, const QString& uid,
                                  const std::vector<IncomingDocument>& documents, const QString& now);

}  // namespace syncapply
}  // namespace tarvo
