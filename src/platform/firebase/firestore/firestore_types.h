#pragma once

#include "platform/firebase/firestore/firestore_error.h"
#include "platform/json.h"

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <compare>
#include <memory>
#include <optional>
#include <vector>

// Value types of the document store client: references, queries, snapshots, writes and the JSON form of
// stored values.
//
// Stored values convert to and from tarvo::Json:
//   text <-> string, integer (64-bit) <-> integer, real <-> floating-point number, boolean <-> boolean,
//   null <-> null, map <-> object, list <-> array,
//   timestamp <-> the marker object {"$timestamp": {"seconds": <integer>, "nanos": <0..999999999>}}
//   (see Timestamp). The field-delete marker is {"$delete": true} (see deleteField()).
// The store does not keep the order of map keys: maps read back with their keys sorted (by their UTF-8
// bytes, the store's own order), at every level.
// A map whose only key is "$timestamp" or "$delete" is always read as a marker, so such a map can be neither
// written nor read as plain data (reading one fails with ErrorCode::UnsupportedValue). Values of the other
// stored types (bytes, references, geographical points) make reading the document's data fail with
// ErrorCode::UnsupportedValue as well. Lists directly inside lists cannot be stored.
namespace tarvo::firestore {

// A point in time as the store keeps it: seconds since 1970-01-01T00:00:00Z and nanoseconds.
struct Timestamp {
  qint64 seconds = 0;
  qint32 nanos = 0;

  // Qt keeps milliseconds, so nanos is a multiple of 1,000,000.
  static Timestamp fromDateTime(const QDateTime& time);
  // UTC date-time; sub-millisecond digits are dropped (rounded toward the past).
  QDateTime toDateTime() const;

  Json toJson() const;
  // The timestamp a marker object holds; nothing for any other value.
  static std::optional<Timestamp> fromJson(const Json& value);

  auto operator<=>(const Timestamp&) const = default;
};

bool isTimestamp(const Json& value);

// The field-delete marker: in a merge, the field at its path is removed from the stored document.
Json deleteField();
bool isDeleteField(const Json& value);

// The dotted form of a field path as the protocol writes it: plain segments as they are, every other
// segment in backquotes with "`" and "\" escaped ("settings.`categoryLabel-x`").
QString encodeFieldPath(const QStringList& segments);

// The field paths a merge of `data` writes: every leaf of the map, descending into nested maps (so stored
// keys of a nested map that `data` does not name stay), while lists, timestamps, delete markers and all
// other values are leaves that replace the stored value. An empty nested map names nothing. Throws
// FirestoreError(InvalidArgument) when `data` is not an object.
std::vector<QStringList> mergeFieldPaths(const Json& data);

// Twenty letters and digits from a secure random source, as the store's own clients generate them.
QString generateDocumentId();

class CollectionReference;

// The path of one document relative to the database root, such as "users/<uid>/timeBlocks/<id>". Paths have
// an even number of non-empty segments without "/"; constructors throw std::invalid_argument otherwise.
class DocumentReference {
 public:
  DocumentReference() = default;
  explicit DocumentReference(const QString& path);

  bool isValid() const { return !path_.isEmpty(); }
  const QString& path() const { return path_; }
  QString id() const;
  CollectionReference parent() const;
  CollectionReference collection(const QString& collectionId) const;

  bool operator==(const DocumentReference&) const = default;

 private:
  QString path_;
};

// The path of one collection relative to the database root ("users", "users/<uid>/cycles").
class CollectionReference {
 public:
  CollectionReference() = default;
  explicit CollectionReference(const QString& path);

  bool isValid() const { return !path_.isEmpty(); }
  const QString& path() const { return path_; }
  QString id() const;
  // The document the collection lives under; an invalid reference for a top-level collection.
  DocumentReference parent() const;
  DocumentReference document(const QString& documentId) const;
  // A reference with a newly generated id (generateDocumentId()).
  DocumentReference newDocument() const;

  bool operator==(const CollectionReference&) const = default;

 private:
  QString path_;
};

enum class FilterOp { EqualTo, GreaterThanOrEqual, LessThan };
enum class Direction { Ascending, Descending };

// A query over one collection: filters on top-level fields, all of which must hold, and an order. Without
// filters and order it reads the whole collection, ordered by document id.
class Query {
 public:
  struct Filter {
    QString field;
    FilterOp op;
    Json value;
  };
  struct Order {
    QString field;
    Direction direction;
  };

  Query() = default;
  explicit Query(CollectionReference collection) : collection_(std::move(collection)) {}

  Query where(const QString& field, FilterOp op, Json value) const;
  Query orderBy(const QString& field, Direction direction = Direction::Ascending) const;

  const CollectionReference& collection() const { return collection_; }
  const std::vector<Filter>& filters() const { return filters_; }
  const std::vector<Order>& orders() const { return orders_; }

 private:
  CollectionReference collection_;
  std::vector<Filter> filters_;
  std::vector<Order> orders_;
};

// One document as read: its reference, whether it exists, its fields and its stamps. Copies share the data.
class DocumentSnapshot {
 public:
  DocumentSnapshot() = default;
  // A document that does not exist.
  explicit DocumentSnapshot(DocumentReference reference);
  // An existing document with its fields converted.
  DocumentSnapshot(DocumentReference reference, Json data, Timestamp createTime, Timestamp updateTime);
  // An existing document whose fields could not be converted; data() throws `error`.
  DocumentSnapshot(DocumentReference reference, FirestoreError error, Timestamp createTime, Timestamp updateTime);

  const DocumentReference& reference() const;
  QString id() const { return reference().id(); }
  bool exists() const;
  // The fields (an empty object for a missing document). Throws FirestoreError(UnsupportedValue) when the
  // document holds a value of a type the planner does not read.
  const Json& data() const;
  // Whether data() would throw.
  bool hasUnsupportedValue() const;
  std::optional<Timestamp> createTime() const;
  std::optional<Timestamp> updateTime() const;

 private:
  struct State;
  std::shared_ptr<const State> state_;
};

enum class ChangeType { Added, Modified, Removed };

struct DocumentChange {
  ChangeType type;
  // For a removal: the document as last delivered.
  DocumentSnapshot document;
};

// The result of a query read, and each snapshot a listener receives: the documents in the query's order
// and, for listeners, what changed since the previous snapshot (the first one reports every document as
// added). A listener on one document receives zero or one document.
struct QuerySnapshot {
  std::vector<DocumentSnapshot> documents;
  std::vector<DocumentChange> changes;
};

enum class WriteKind {
  // Replaces the whole document (creating it when missing).
  Set,
  // Writes the leaf paths of the data (mergeFieldPaths) into the stored document, creating it when missing;
  // delete markers remove their fields.
  Merge,
  // Writes the whole document only when none exists; fails with AlreadyExists otherwise.
  Create,
};

struct WriteOperation {
  WriteKind kind;
  DocumentReference document;
  Json data;
};

// How the data of a guarded batch was stamped, as the batch was made. The queue keeps it with the batch, and
// the write guard is told (a stamp may need setting right before the batch is judged).
struct StampClock {
  // Stamped by the device's own clock before the client had the service's time to compare it with; kept
  // until one of the guard's passes has judged the batch.
  bool unverified = false;
  // The stamping clock's reading less the machine's time since boot (bootTime), in milliseconds, and the
  // boot it counts from. With the time since boot when the batch is judged, it tells how far that clock
  // was from the service's time when the batch was made, however the clock was set since. None: not known
  // (the machine has restarted since, or the batch was queued without it).
  std::optional<qint64> lessBootTimeMs;
  QString bootId;

  bool operator==(const StampClock&) const = default;
};

// Writes committed together: all of them or none.
//
// A guarded batch may wait long in the queue (no network, its user signed out) while others change its
// documents. So when it is sent, the client first reads its documents and asks its write guard
// (ClientSettings::writeGuard) about each: a write the guard refuses (the stored document wins) is left
// out, and the others are committed on the condition that their documents are still as read (the document
// read again and judged again when one changed in between).
class WriteBatch {
 public:
  static constexpr int kMaxWrites = 500;

  WriteBatch& set(const DocumentReference& document, Json data);
  WriteBatch& merge(const DocumentReference& document, Json data);
  WriteBatch& create(const DocumentReference& document, Json data);
  WriteBatch& setGuarded(bool guarded = true) {
    guarded_ = guarded;
    return *this;
  }
  // For a guarded batch: its data was stamped by the device's own clock before the client had the service's
  // time to compare that clock with. The write guard is told, until one of its passes has judged the batch.
  WriteBatch& setClockUnverified(bool unverified = true) {
    stampClock_.unverified = unverified;
    return *this;
  }
  // For a guarded batch: the reading of the clock that stamped its data less the machine's time since boot,
  // and the boot (StampClock::lessBootTimeMs).
  WriteBatch& setStampClockAgainstBoot(qint64 lessBootTimeMs, QString bootId) {
    stampClock_.lessBootTimeMs = lessBootTimeMs;
    stampClock_.bootId = std::move(bootId);
    return *this;
  }

  int size() const { return static_cast<int>(operations_.size()); }
  bool isEmpty() const { return operations_.empty(); }
  bool isGuarded() const { return guarded_; }
  const StampClock& stampClock() const { return stampClock_; }
  const std::vector<WriteOperation>& operations() const { return operations_; }

 private:
  std::vector<WriteOperation> operations_;
  bool guarded_ = false;
  StampClock stampClock_;
};

}  // namespace tarvo::firestore
