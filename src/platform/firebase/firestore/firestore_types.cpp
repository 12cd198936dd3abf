/*
 * Holds the path checks, marker conversions and builders behind the store's value types.
 * References check their whole path on construction, so walking up or down with parent(),
 * collection() and document() checks again at each step. Markers are recognised by their exact
 * shape, and the merge path walk depends on that to know where to stop. Snapshots share one state
 * that does not change after construction, query builders return altered copies, and batch calls
 * append to the batch itself.
 */
#include "platform/firebase/firestore/firestore_types.h"

#include <QRandomGenerator>
#include <QRegularExpression>

#include <stdexcept>

namespace tarvo::firestore {

namespace {

constexpr const char* kTimestampKey = "$timestamp";
constexpr const char* kDeleteKey = "$delete";

// Counts segments to tell the two kinds of path apart: "a/b" has 2 and is a document, "a/b/c" has
// 3 and is a collection. An empty path splits into one empty segment and is refused, as is a
// leading, trailing or doubled slash.
QStringList splitPath(const QString& path, bool wantEven) {
  const QStringList segments = path.split(QLatin1Char('/'));
  for (const QString& s : segments) {
    if (s.isEmpty()) throw std::invalid_argument("document store path with an empty segment: " + path.toStdString());
  }
  if ((segments.size() % 2 == 0) != wantEven) {
    throw std::invalid_argument(std::string(wantEven ? "not a document path: " : "not a collection path: ") +
                                path.toStdString());
  }
  return segments;
}

// The slash has to be refused here, as the constructors' parity check would miss it: "a/b/c"
// appended to "users" makes 4 segments, a well-formed path to a different, deeper document.
void checkId(const QString& id) {
  if (id.isEmpty() || id.contains(QLatin1Char('/'))) {
    throw std::invalid_argument("invalid document store id: " + id.toStdString());
  }
}

// Without a slash lastIndexOf gives -1, so mid(0) returns the whole path.
QString lastSegment(const QString& path) { return path.mid(path.lastIndexOf(QLatin1Char('/')) + 1); }

QString withoutLastSegment(const QString& path) {
  const int slash = path.lastIndexOf(QLatin1Char('/'));
  return slash < 0 ? QString() : path.left(slash);
}

// prefix is one list shared by the whole recursion: each key is appended before its value is
// visited and removed afterwards, so it comes back unchanged. {"a": {"b": 1, "c": [2]}, "d": {}}
// gives a/b and a/c, and nothing for d.
void collectLeaves(const Json& map, QStringList& prefix, std::vector<QStringList>& out) {
  for (auto it = map.begin(); it != map.end(); ++it) {
    prefix.append(QString::fromStdString(it.key()));
    const Json& value = it.value();
    // Markers are objects too; without these two tests the walk would enter them and name paths
    // such as "$timestamp", "seconds".
    if (value.is_object() && !isTimestamp(value) && !isDeleteField(value)) {
      collectLeaves(value, prefix, out);
    } else {
      out.push_back(prefix);
    }
    prefix.removeLast();
  }
}

}  // namespace

Timestamp Timestamp::fromDateTime(const QDateTime& time) {
  const qint64 ms = time.toMSecsSinceEpoch();
  qint64 seconds = ms / 1000;
  qint64 rest = ms % 1000;
  // Division truncates toward zero, so times before 1970 leave a negative rest, while nanos must
  // count forward. -1500 ms gives -1 s and -500 ms, which becomes -2 s and 500,000,000 ns.
  if (rest < 0) {
    rest += 1000;
    seconds -= 1;
  }
  return Timestamp{seconds, static_cast<qint32>(rest * 1000000)};
}

QDateTime Timestamp::toDateTime() const {
  return QDateTime::fromMSecsSinceEpoch(seconds * 1000 + nanos / 1000000, Qt::UTC);
}

Json Timestamp::toJson() const {
  Json inner = Json::object();
  inner["seconds"] = seconds;
  inner["nanos"] = nanos;
  Json marker = Json::object();
  marker[kTimestampKey] = std::move(inner);
  return marker;
}

// Accepts the exact shape only: an extra key, a floating-point number or nanos outside 0 to
// 999999999 yields nothing, and the value then counts as an ordinary map.
std::optional<Timestamp> Timestamp::fromJson(const Json& value) {
  if (!value.is_object() || value.size() != 1 || !value.contains(kTimestampKey)) return std::nullopt;
  const Json& inner = value[kTimestampKey];
  if (!inner.is_object() || inner.size() != 2 || !inner.contains("seconds") || !inner.contains("nanos")) {
    return std::nullopt;
  }
  const Json& s = inner["seconds"];
  const Json& n = inner["nanos"];
  if (!s.is_number_integer() || !n.is_number_integer()) return std::nullopt;
  // Checked while still unsigned, because a larger number would turn negative as qint64 and pass
  // for a time before 1970.
  if (s.is_number_unsigned() && s.get<std::uint64_t>() > static_cast<std::uint64_t>(INT64_MAX)) return std::nullopt;
  if (n.is_number_unsigned() && n.get<std::uint64_t>() > 999999999ULL) return std::nullopt;
  const qint64 nanos = n.get<qint64>();
  if (nanos < 0 || nanos > 999999999) return std::nullopt;
  return Timestamp{s.get<qint64>(), static_cast<qint32>(nanos)};
}

bool isTimestamp(const Json& value) { return Timestamp::fromJson(value).has_value(); }

Json deleteField() {
  Json marker = Json::object();
  marker[kDeleteKey] = true;
  return marker;
}

bool isDeleteField(const Json& value) {
  return value.is_object() && value.size() == 1 && value.contains(kDeleteKey) && value[kDeleteKey] == true;
}

// Quoting keeps a dot inside a key from reading as a separator: the segments "a.b" and "c" become
// `a.b`.c, not three segments.
QString encodeFieldPath(const QStringList& segments) {
  static const QRegularExpression simple(QStringLiteral("^[A-Za-z_][A-Za-z0-9_]*$"));
  QStringList out;
  out.reserve(segments.size());
  for (const QString& s : segments) {
    if (simple.match(s).hasMatch()) {
      out.append(s);
    } else {
      QString escaped = s;
      // Backslashes go first; the other way round, those added for backquotes would be doubled as
      // well.
      escaped.replace(QLatin1Char('\\'), QStringLiteral("\\\\"));
      escaped.replace(QLatin1Char('`'), QStringLiteral("\\`"));
      out.append(QLatin1Char('`') + escaped + QLatin1Char('`'));
    }
  }
  return out.join(QLatin1Char('.'));
}

std::vector<QStringList> mergeFieldPaths(const Json& data) {
  if (!data.is_object()) {
    throw FirestoreError(ErrorCode::InvalidArgument, QStringLiteral("document data must be a map"));
  }
  std::vector<QStringList> out;
  QStringList prefix;
  collectLeaves(data, prefix, out);
  return out;
}

QString generateDocumentId() {
  static const char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  // sizeof also counts the literal's terminating zero, which must not be drawn. bounded() excludes
  // its limit, so indexes run from 0 to 61.
  constexpr int alphabetSize = sizeof(alphabet) - 1;  // 62
  QString id;
  id.reserve(20);
  QRandomGenerator* random = QRandomGenerator::system();
  while (id.size() < 20) {
    id.append(QLatin1Char(alphabet[random->bounded(alphabetSize)]));
  }
  return id;
}

// Only the exception of splitPath matters here; its segments are dropped.
DocumentReference::DocumentReference(const QString& path) : path_(path) { splitPath(path, true); }

QString DocumentReference::id() const { return lastSegment(path_); }

// An invalid reference has no parent: its empty path makes the CollectionReference constructor
// throw.
CollectionReference DocumentReference::parent() const { return CollectionReference(withoutLastSegment(path_)); }

CollectionReference DocumentReference::collection(const QString& collectionId) const {
  checkId(collectionId);
  return CollectionReference(path_ + QLatin1Char('/') + collectionId);
}

CollectionReference::CollectionReference(const QString& path) : path_(path) { splitPath(path, false); }

QString CollectionReference::id() const { return lastSegment(path_); }

// A top-level collection leaves an empty parent path, which the checking constructor would refuse,
// hence the default-constructed reference.
DocumentReference CollectionReference::parent() const {
  const QString parentPath = withoutLastSegment(path_);
  return parentPath.isEmpty() ? DocumentReference() : DocumentReference(parentPath);
}

DocumentReference CollectionReference::document(const QString& documentId) const {
  checkId(documentId);
  return DocumentReference(path_ + QLatin1Char('/') + documentId);
}

DocumentReference CollectionReference::newDocument() const { return document(generateDocumentId()); }

// Works on a copy, so a base query can be reused for several variants; the result must be kept,
// since the original stays as it was.
Query Query::where(const QString& field, FilterOp op, Json value) const {
  Query q = *this;
  q.filters_.push_back(Filter{field, op, std::move(value)});
  return q;
}

Query Query::orderBy(const QString& field, Direction direction) const {
  Query q = *this;
  q.orders_.push_back(Order{field, direction});
  return q;
}

// Takes one of three forms: missing (no stamps), existing with data, or existing with error and an
// empty data object.
struct DocumentSnapshot::State {
  DocumentReference reference;
  bool exists = false;
  Json data = Json::object();
  std::optional<FirestoreError> error;
  std::optional<Timestamp> createTime;
  std::optional<Timestamp> updateTime;
};

namespace {
// The accessors return references, so a snapshot without state needs objects that outlive the
// call.
const DocumentReference& emptyReference() {
  static const DocumentReference ref;
  return ref;
}
const Json& emptyObject() {
  static const Json object = Json::object();
  return object;
}
}  // namespace

DocumentSnapshot::DocumentSnapshot(DocumentReference reference) {
  auto s = std::make_shared<State>();
  s->reference = std::move(reference);
  state_ = std::move(s);
}

DocumentSnapshot::DocumentSnapshot(DocumentReference reference, Json data, Timestamp createTime, Timestamp updateTime) {
  auto s = std::make_shared<State>();
  s->reference = std::move(reference);
  s->exists = true;
  s->data = std::move(data);
  s->createTime = createTime;
  s->updateTime = updateTime;
  state_ = std::move(s);
}

// The stamps are kept although the fields are unreadable, so two versions can still be compared by
// update time without calling data().
DocumentSnapshot::DocumentSnapshot(DocumentReference reference, FirestoreError error, Timestamp createTime,
                                   Timestamp updateTime) {
  auto s = std::make_shared<State>();
  s->reference = std::move(reference);
  s->exists = true;
  s->error = std::move(error);
  s->createTime = createTime;
  s->updateTime = updateTime;
  state_ = std::move(s);
}

const DocumentReference& DocumentSnapshot::reference() const { return state_ ? state_->reference : emptyReference(); }

bool DocumentSnapshot::exists() const { return state_ && state_->exists; }

const Json& DocumentSnapshot::data() const {
  if (!state_) return emptyObject();
  // Throws a copy; the shared state keeps its error, and each later call throws again.
  if (state_->error) throw *state_->error;
  return state_->data;
}

bool DocumentSnapshot::hasUnsupportedValue() const { return state_ && state_->error.has_value(); }

std::optional<Timestamp> DocumentSnapshot::createTime() const { return state_ ? state_->createTime : std::nullopt; }

std::optional<Timestamp> DocumentSnapshot::updateTime() const { return state_ ? state_->updateTime : std::nullopt; }

// Operations keep the order of the calls, and a second write to the same document is added beside
// the first, not combined with it.
WriteBatch& WriteBatch::set(const DocumentReference& document, Json data) {
  operations_.push_back(WriteOperation{WriteKind::Set, document, std::move(data)});
  return *this;
}

WriteBatch& WriteBatch::merge(const DocumentReference& document, Json data) {
  operations_.push_back(WriteOperation{WriteKind::Merge, document, std::move(data)});
  return *this;
}

WriteBatch& WriteBatch::create(const DocumentReference& document, Json data) {
  operations_.push_back(WriteOperation{WriteKind::Create, document, std::move(data)});
  return *this;
}

}  // namespace tarvo::firestore
