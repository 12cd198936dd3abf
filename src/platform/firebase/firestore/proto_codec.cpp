/*
 * Turns JSON values, writes and queries into Firestore protobuf messages, turns stored documents
 * back into snapshots, and orders values and snapshots locally. Encoding and decoding are
 * recursive walks; both treat a map whose single key is a marker name as reserved, so data written
 * here cannot come back looking like a marker. A merge is screened for misplaced delete markers,
 * its field mask is taken from the full data, and the markers are then dropped before encoding.
 * Ordering starts from a type rank and looks at contents only when ranks match. The functions
 * share no changing state, and failures leave as FirestoreError, except that snapshotFromDocument
 * keeps a field decoding error inside the snapshot.
 */
#include "platform/firebase/firestore/proto_codec.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace tarvo::firestore::detail {

namespace {

// Being noreturn, it lets callers go straight on after a failed check without a return or break.
[[noreturn]] void invalid(const QString& message) { throw FirestoreError(ErrorCode::InvalidArgument, message); }

// Looks at the shape only, not at what the key holds: {"$timestamp": 5} matches, while
// {"$timestamp": 5, "x": 1} has two keys and is an ordinary map.
bool isReservedMarkerShape(const Json& object) {
  return object.is_object() && object.size() == 1 && (object.contains("$timestamp") || object.contains("$delete"));
}

// Writes one value into `out` and recurses for lists and maps. `insideList` is true only for
// direct elements of a list, and it is what refuses nested lists.
void encodeValueAt(const Json& value, v1::Value* out, bool insideList) {
  switch (value.type()) {
    case Json::value_t::null: out->set_null_value(google::protobuf::NULL_VALUE); return;
    case Json::value_t::boolean: out->set_boolean_value(value.get<bool>()); return;
    case Json::value_t::number_integer: out->set_integer_value(value.get<std::int64_t>()); return;
    case Json::value_t::number_unsigned: {
      const auto u = value.get<std::uint64_t>();
      // The message holds signed integers only, so the range is checked before the cast:
      // 9223372036854775807 passes, while 9223372036854775808 would turn negative and is refused.
      if (u > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
        invalid(QStringLiteral("integer out of the store's 64-bit range"));
      }
      out->set_integer_value(static_cast<std::int64_t>(u));
      return;
    }
    case Json::value_t::number_float: out->set_double_value(value.get<double>()); return;
    case Json::value_t::string: out->set_string_value(value.get_ref<const std::string&>()); return;
    case Json::value_t::array: {
      // [[1]] is refused here, but [{"a": [1]}] is accepted because the map between the two lists
      // passes false for its fields.
      if (insideList) invalid(QStringLiteral("a list cannot be stored directly inside a list"));
      // Calling the mutable accessor before the loop selects the list kind even when there are no
      // elements; an empty list would otherwise be left as a value with no type.
      auto* array = out->mutable_array_value();
      for (const Json& element : value) encodeValueAt(element, array->add_values(), true);
      return;
    }
    case Json::value_t::object: {
      // Marker shapes are settled before the ordinary map path. A readable timestamp becomes a
      // native timestamp value; everything else of this shape throws, since decodeValueAt would
      // refuse the same map when reading it back.
      if (isReservedMarkerShape(value)) {
        if (auto ts = Timestamp::fromJson(value)) {
          out->mutable_timestamp_value()->set_seconds(ts->seconds);
          out->mutable_timestamp_value()->set_nanos(ts->nanos);
          return;
        }
        if (isDeleteField(value))
          invalid(QStringLiteral("the field-delete marker is allowed only as a field of a merge"));
        invalid(QStringLiteral("a map with the single key \"$timestamp\" or \"$delete\" is reserved for markers"));
      }
      // As with lists, taking the field map first makes an empty map a stored map rather than an
      // unset value.
      auto* fields = out->mutable_map_value()->mutable_fields();
      for (auto it = value.begin(); it != value.end(); ++it) encodeValueAt(it.value(), &(*fields)[it.key()], false);
      return;
    }
    // These kinds have no counterpart in the message, so they leave the switch and reach the throw
    // below.
    case Json::value_t::binary:
    case Json::value_t::discarded: break;
  }
  invalid(QStringLiteral("a value of this kind cannot be stored"));
}

// Names the kinds that decodeValueAt does not read, for its error text. Kinds it does read have no
// entry and would give "unknown".
const char* kindName(v1::Value::ValueTypeCase c) {
  switch (c) {
    case v1::Value::kBytesValue: return "bytes";
    case v1::Value::kReferenceValue: return "reference";
    case v1::Value::kGeoPointValue: return "geographical point";
    case v1::Value::VALUE_TYPE_NOT_SET: return "empty";
    default: return "unknown";
  }
}

// Fields of a merge with every delete marker left out (their paths are in the mask, so the store removes
// them). Markers inside lists are refused.
Json withoutDeleteMarkers(const Json& map) {
  Json out = Json::object();
  for (auto it = map.begin(); it != map.end(); ++it) {
    const Json& v = it.value();
    // Dropping a marker can leave its parent empty: {"a": 1, "b": {"c": <delete>}} becomes {"a":
    // 1, "b": {}}.
    if (isDeleteField(v)) continue;
    // Timestamps and other marker shapes are copied whole instead of being entered, so
    // encodeValueAt still sees their single key and can convert or refuse them.
    if (v.is_object() && !isTimestamp(v) && !isReservedMarkerShape(v)) {
      out[it.key()] = withoutDeleteMarkers(v);
    } else {
      out[it.key()] = v;
    }
  }
  return out;
}

// Despite the parameter's name, the permission is not limited to the top level: maps pass it on
// unchanged, so a marker may sit at any depth of nested maps. Entering a list clears it for
// everything below, including maps within that list.
void refuseDeleteMarkers(const Json& value, bool topLevelMergeField) {
  if (isDeleteField(value)) {
    if (!topLevelMergeField) invalid(QStringLiteral("the field-delete marker is allowed only as a field of a merge"));
    return;
  }
  if (value.is_array()) {
    for (const Json& e : value) refuseDeleteMarkers(e, false);
  } else if (value.is_object()) {
    for (auto it = value.begin(); it != value.end(); ++it) refuseDeleteMarkers(it.value(), topLevelMergeField);
  }
}

// The document's own map is written field by field, so the marker-shape check in encodeValueAt
// applies to its values and not to the map itself.
void encodeFieldsInto(const Json& map, google::protobuf::Map<std::string, v1::Value>* fields) {
  for (auto it = map.begin(); it != map.end(); ++it) encodeValueAt(it.value(), &(*fields)[it.key()], false);
}

// Only the order of the ranks matters, but compareValues switches on these same numbers, so the
// two must change together. All number kinds share a rank, which lets 1 and 1.5 be compared by
// value.
int typeRank(const Json& v) {
  switch (v.type()) {
    case Json::value_t::null: return 0;
    case Json::value_t::boolean: return 1;
    case Json::value_t::number_integer:
    case Json::value_t::number_unsigned:
    case Json::value_t::number_float: return 2;
    case Json::value_t::string: return 4;
    case Json::value_t::array: return 8;
    case Json::value_t::object: return isTimestamp(v) ? 3 : 9;
    default: return 10;
  }
}

// Needs only operator< and returns exactly -1, 0 or 1, so callers can reverse a result by negating
// it.
template <typename T>
int cmp(const T& a, const T& b) {
  return a < b ? -1 : (b < a ? 1 : 0);
}

int compareNumbers(const Json& a, const Json& b) {
  // is_number_integer() is also true for unsigned numbers, so this branch covers each signed and
  // unsigned pairing without going through double and losing digits of large integers.
  const bool ai = a.is_number_integer();
  const bool bi = b.is_number_integer();
  if (ai && bi) {
    // Stored integers fit in 64 bits; unsigned JSON numbers above that are never written.
    if (a.is_number_unsigned() || b.is_number_unsigned()) {
      if (a.is_number_unsigned() && b.is_number_unsigned()) return cmp(a.get<std::uint64_t>(), b.get<std::uint64_t>());
      // A negative signed side is decided before the cast, which would make -1 the largest
      // unsigned number. Thus unsigned 5 against -1 gives 1.
      if (a.is_number_unsigned())
        return b.get<std::int64_t>() < 0
                   ? 1
                   : cmp(a.get<std::uint64_t>(), static_cast<std::uint64_t>(b.get<std::int64_t>()));
      return a.get<std::int64_t>() < 0 ? -1
                                       : cmp(static_cast<std::uint64_t>(a.get<std::int64_t>()), b.get<std::uint64_t>());
    }
    return cmp(a.get<std::int64_t>(), b.get<std::int64_t>());
  }
  // With a float on either side both are read as double, so 1 and 1.0 tie. NaN has to be handled
  // before cmp, which would call it equal to every number because both of its < tests would be
  // false.
  const double x = a.get<double>();
  const double y = b.get<double>();
  // NaN sorts before every other number.
  if (std::isnan(x) || std::isnan(y)) return std::isnan(x) ? (std::isnan(y) ? 0 : -1) : 1;
  return cmp(x, y);
}

}  // namespace

// documentsRoot_ is built from databaseName_, which works because the class declares databaseName_
// first. Project "p" and database "d" give the root "projects/p/databases/d/documents".
DatabasePath::DatabasePath(const QString& projectId, const QString& databaseId)
    : databaseName_("projects/" + projectId.toStdString() + "/databases/" + databaseId.toStdString()),
      documentsRoot_(databaseName_ + "/documents") {}

std::string DatabasePath::documentName(const DocumentReference& ref) const {
  return documentsRoot_ + "/" + ref.path().toStdString();
}

DocumentReference DatabasePath::referenceFromName(const std::string& name) const {
  // The trailing slash is part of the test, so the root itself or a name that merely continues the
  // word "documents" does not pass. A name shorter than the prefix compares as different and is
  // refused too.
  const std::string prefix = documentsRoot_ + "/";
  if (name.compare(0, prefix.size(), prefix) != 0) {
    throw FirestoreError(ErrorCode::Internal, QStringLiteral("document name outside the database"));
  }
  // A bad path in a name from the store is not the caller's mistake, so the constructor's
  // invalid_argument is turned into an Internal error.
  try {
    return DocumentReference(QString::fromStdString(name.substr(prefix.size())));
  } catch (const std::invalid_argument&) {
    throw FirestoreError(ErrorCode::Internal, QStringLiteral("malformed document name"));
  }
}

void encodeValue(const Json& value, v1::Value* out) { encodeValueAt(value, out, false); }

namespace {

// `path` is the dotted path of the field being read (empty for a value not inside a document); errors name
// it, never the value.
Json decodeValueAt(const v1::Value& value, const std::string& path);

// An empty path gives no prefix, so errors for a bare value from decodeValue do not mention a
// field.
QString fieldPrefix(const std::string& path) {
  if (path.empty()) return {};
  return QStringLiteral("field \"") + QString::fromStdString(path) + QStringLiteral("\": ");
}

// A protobuf map has no fixed iteration order. Visiting keys in sorted order makes the same field
// be reported each time when several cannot be read. The pointers refer to keys inside `fields`,
// which is not changed meanwhile.
Json decodeFieldsAt(const google::protobuf::Map<std::string, v1::Value>& fields, const std::string& path) {
  std::vector<const std::string*> keys;
  keys.reserve(fields.size());
  for (const auto& [key, unused] : fields) keys.push_back(&key);
  std::sort(keys.begin(), keys.end(), [](const std::string* a, const std::string* b) { return *a < *b; });
  Json out = Json::object();
  for (const std::string* key : keys) {
    // The path grows by one name per map level: key "b" under "a" is reported as "a.b".
    out[*key] = decodeValueAt(fields.at(*key), path.empty() ? *key : path + "." + *key);
  }
  return out;
}

Json decodeValueAt(const v1::Value& value, const std::string& path) {
  switch (value.value_type_case()) {
    case v1::Value::kNullValue: return nullptr;
    case v1::Value::kBooleanValue: return value.boolean_value();
    case v1::Value::kIntegerValue: return static_cast<std::int64_t>(value.integer_value());
    case v1::Value::kDoubleValue: return value.double_value();
    case v1::Value::kStringValue: return value.string_value();
    case v1::Value::kTimestampValue:
      return Timestamp{value.timestamp_value().seconds(), value.timestamp_value().nanos()}.toJson();
    case v1::Value::kArrayValue: {
      Json array = Json::array();
      // Elements keep the path of the list itself, so an unreadable element is reported under the
      // list's field, without an index.
      for (const v1::Value& element : value.array_value().values()) array.push_back(decodeValueAt(element, path));
      return array;
    }
    case v1::Value::kMapValue: {
      const auto& fields = value.map_value().fields();
      // Returned as JSON, such a map could not be told apart from a real marker, so it is refused.
      // The same key beside another one is decoded as ordinary data.
      if (fields.size() == 1 && (fields.contains("$timestamp") || fields.contains("$delete"))) {
        throw FirestoreError(ErrorCode::UnsupportedValue,
                             fieldPrefix(path) + QStringLiteral("a stored map has the single key of a client marker"));
      }
      return decodeFieldsAt(fields, path);
    }
    default:
      throw FirestoreError(ErrorCode::UnsupportedValue,
                           fieldPrefix(path) + QStringLiteral("a stored value of type %1 is not read by this client")
                                                   .arg(QLatin1String(kindName(value.value_type_case()))));
  }
}

}  // namespace

Json decodeValue(const v1::Value& value) { return decodeValueAt(value, {}); }

Json decodeFields(const google::protobuf::Map<std::string, v1::Value>& fields) { return decodeFieldsAt(fields, {}); }

// A name outside this database throws out of this function, because without a reference there is
// no snapshot to build. Times absent from the message read as zero seconds and nanos.
DocumentSnapshot snapshotFromDocument(const DatabasePath& db, const v1::Document& document) {
  DocumentReference ref = db.referenceFromName(document.name());
  const Timestamp created{document.create_time().seconds(), document.create_time().nanos()};
  const Timestamp updated{document.update_time().seconds(), document.update_time().nanos()};
  // Decoded before the reference is handed over: a value this client does not read leaves the snapshot its
  // reference (its path and id) all the same.
  Json data;
  try {
    data = decodeFields(document.fields());
  } catch (const FirestoreError& error) {
    return DocumentSnapshot(std::move(ref), error, created, updated);
  }
  return DocumentSnapshot(std::move(ref), std::move(data), created, updated);
}

// The first two checks run before `out` is touched. Later ones can throw once the name or some
// fields are set, so after an exception `out` may be partly filled.
void encodeWrite(const DatabasePath& db, const WriteOperation& operation, v1::Write* out) {
  if (!operation.document.isValid()) invalid(QStringLiteral("a write needs a document reference"));
  if (!operation.data.is_object()) invalid(QStringLiteral("document data must be a map"));
  auto* document = out->mutable_update();
  document->set_name(db.documentName(operation.document));
  switch (operation.kind) {
    case WriteKind::Set:
    case WriteKind::Create:
      // Markers are refused at any depth here. With no update mask the store replaces the whole
      // document, so there is no field-level removal for a marker to express.
      refuseDeleteMarkers(operation.data, false);
      encodeFieldsInto(operation.data, document->mutable_fields());
      // This precondition is the whole difference from Set: the commit fails if the document
      // already exists.
      if (operation.kind == WriteKind::Create) out->mutable_current_document()->set_exists(false);
      return;
    case WriteKind::Merge: {
      refuseDeleteMarkers(operation.data, true);
      // Requesting the mask makes it present even when no path is added, which keeps an empty
      // merge distinct from a Set that replaces the document.
      auto* mask = out->mutable_update_mask();
      // The paths come from the data with its markers still in place. Taken from the stripped
      // copy, they would lack the deleted fields, and the store would leave those fields
      // untouched.
      for (const QStringList& path : mergeFieldPaths(operation.data)) {
        mask->add_field_paths(encodeFieldPath(path).toStdString());
      }
      encodeFieldsInto(withoutDeleteMarkers(operation.data), document->mutable_fields());
      return;
    }
  }
}

std::string queryParent(const DatabasePath& db, const Query& query) {
  const DocumentReference parent = query.collection().parent();
  // A top-level collection has no parent document, so its query runs directly under the documents
  // root.
  return parent.isValid() ? db.documentName(parent) : db.documentsRoot();
}

void encodeQuery(const Query& query, v1::StructuredQuery* out) {
  if (!query.collection().isValid()) invalid(QStringLiteral("a query needs a collection"));
  out->add_from()->set_collection_id(query.collection().id().toStdString());
  auto fillFilter = [](const Query::Filter& f, v1::StructuredQuery::FieldFilter* ff) {
    // The field is passed as a single path segment, matching comesBefore, which looks it up as one
    // key of the document's data.
    ff->mutable_field()->set_field_path(encodeFieldPath({f.field}).toStdString());
    switch (f.op) {
      case FilterOp::EqualTo: ff->set_op(v1::StructuredQuery::FieldFilter::EQUAL); break;
      case FilterOp::GreaterThanOrEqual: ff->set_op(v1::StructuredQuery::FieldFilter::GREATER_THAN_OR_EQUAL); break;
      case FilterOp::LessThan: ff->set_op(v1::StructuredQuery::FieldFilter::LESS_THAN); break;
    }
    encodeValue(f.value, ff->mutable_value());
  };
  const auto& filters = query.filters();
  // No filter leaves `where` unset, one is sent bare, and two or more are joined under a single
  // AND.
  if (filters.size() == 1) {
    fillFilter(filters.front(), out->mutable_where()->mutable_field_filter());
  } else if (filters.size() > 1) {
    auto* composite = out->mutable_where()->mutable_composite_filter();
    composite->set_op(v1::StructuredQuery::CompositeFilter::AND);
    for (const auto& f : filters) fillFilter(f, composite->add_filters()->mutable_field_filter());
  }
  // Orders are added in priority order; a later one only decides ties left by those before it.
  for (const auto& o : query.orders()) {
    auto* order = out->add_order_by();
    order->mutable_field()->set_field_path(encodeFieldPath({o.field}).toStdString());
    order->set_direction(o.direction == Direction::Ascending ? v1::StructuredQuery::ASCENDING
                                                             : v1::StructuredQuery::DESCENDING);
  }
}

int compareValues(const Json& a, const Json& b) {
  const int ra = typeRank(a);
  const int rb = typeRank(b);
  // Different types are settled by rank alone: true against 0 gives -1, as booleans rank 1 and
  // numbers 2.
  if (ra != rb) return cmp(ra, rb);
  switch (ra) {
    case 0: return 0;
    case 1: return cmp(a.get<bool>(), b.get<bool>());
    case 2: return compareNumbers(a, b);
    case 3: {
      // Dereferenced without a check, relying on typeRank giving 3 only to values isTimestamp
      // accepts; fromJson must accept those same values.
      const Timestamp x = *Timestamp::fromJson(a);
      const Timestamp y = *Timestamp::fromJson(b);
      return x < y ? -1 : (y < x ? 1 : 0);
    }
    // std::string compares bytes as unsigned, so text sorts by its UTF-8 encoding and not by any
    // locale.
    case 4: return cmp(a.get_ref<const std::string&>(), b.get_ref<const std::string&>());
    case 8: {
      const size_t n = std::min(a.size(), b.size());
      for (size_t i = 0; i < n; ++i) {
        // The first differing element decides, and length only breaks a tie: [1, 9] comes before
        // [2], and [1] before [1, 0].
        if (int c = compareValues(a[i], b[i])) return c;
      }
      return cmp(a.size(), b.size());
    }
    case 9: {
      std::vector<std::string> ka, kb;
      for (auto it = a.begin(); it != a.end(); ++it) ka.push_back(it.key());
      for (auto it = b.begin(); it != b.end(); ++it) kb.push_back(it.key());
      std::sort(ka.begin(), ka.end());
      std::sort(kb.begin(), kb.end());
      const size_t n = std::min(ka.size(), kb.size());
      for (size_t i = 0; i < n; ++i) {
        // Keys are compared in sorted order, each before its value, so {"a": 2} precedes {"b": 1}
        // whatever the values. When all shared positions tie, the map with fewer keys comes first.
        // The lookups below use keys taken from these same maps, so they cannot miss.
        if (int c = cmp(ka[i], kb[i])) return c;
        if (int c = compareValues(a[ka[i]], b[kb[i]])) return c;
      }
      return cmp(ka.size(), kb.size());
    }
    default: return 0;
  }
}

// A strict ordering: a snapshot never comes before itself, as sorting algorithms require of a
// predicate.
bool comesBefore(const Query& query, const DocumentSnapshot& a, const DocumentSnapshot& b) {
  static const Json missing;  // null: documents without the field sort first
  auto fieldOf = [](const DocumentSnapshot& s, const QString& field) -> const Json& {
    // Checked before data() is used. Such a snapshot counts as lacking every field, so it sorts
    // with documents that miss the ordered field or hold null there.
    if (s.hasUnsupportedValue()) return missing;
    const Json& data = s.data();
    auto it = data.find(field.toStdString());
    return it == data.end() ? missing : *it;
  };
  Direction last = Direction::Ascending;
  std::vector<Query::Order> orders = query.orders();
  // An inequality filter orders by its field first when no order names it, as the store does.
  for (const auto& f : query.filters()) {
    // Equality filters do not affect the order, and the loop stops at the first other filter. With
    // age >= 18 and an order by name, the effective orders are age ascending, then name.
    if (f.op == FilterOp::EqualTo) continue;
    const bool named =
        std::any_of(orders.begin(), orders.end(), [&](const Query::Order& o) { return o.field == f.field; });
    if (!named) orders.insert(orders.begin(), Query::Order{f.field, Direction::Ascending});
    break;
  }
  for (const auto& o : orders) {
    int c = compareValues(fieldOf(a, o.field), fieldOf(b, o.field));
    if (o.direction == Direction::Descending) c = -c;
    if (c != 0) return c < 0;
    // Reached only on a tie, so after the loop this holds the direction of the final order, or
    // Ascending when there are none.
    last = o.direction;
  }
  // Ties by document path, in the direction of the last order. Paths compare segment by segment.
  const QStringList pa = a.reference().path().split(QLatin1Char('/'));
  const QStringList pb = b.reference().path().split(QLatin1Char('/'));
  int c = 0;
  // Whole strings would sort differently, since '-' is below '/': "a-x/b" would precede "a/b",
  // while by segment "a" precedes "a-x".
  for (int i = 0; i < std::min(pa.size(), pb.size()) && c == 0; ++i) {
    // Converting to UTF-8 gives byte order; comparing QString directly would use UTF-16 units,
    // which order some characters differently.
    c = cmp(pa[i].toStdString(), pb[i].toStdString());
  }
  if (c == 0) c = cmp(pa.size(), pb.size());
  if (last == Direction::Descending) c = -c;
  return c < 0;
}

}  // namespace tarvo::firestore::detail
