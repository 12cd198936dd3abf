#pragma once

// Conversion between the client's value types and the protocol messages. Internal to the client: only the
// client's own sources include the generated protocol headers.

#include "platform/firebase/firestore/firestore_types.h"

#include "google/firestore/v1/document.pb.h"
#include "google/firestore/v1/query.pb.h"
#include "google/firestore/v1/write.pb.h"

#include <string>

namespace tarvo::firestore::detail {

namespace v1 = google::firestore::v1;

// Names of one database: "projects/<p>/databases/<d>" and its documents root.
class DatabasePath {
 public:
  DatabasePath(const QString& projectId, const QString& databaseId);

  const std::string& databaseName() const { return databaseName_; }
  const std::string& documentsRoot() const { return documentsRoot_; }
  std::string documentName(const DocumentReference& ref) const;
  // The reference of a full document name of this database; throws FirestoreError(Internal) otherwise.
  DocumentReference referenceFromName(const std::string& name) const;

 private:
  std::string databaseName_;
  std::string documentsRoot_;
};

// Throws FirestoreError(InvalidArgument) for values the store cannot hold (see firestore_types.h).
void encodeValue(const Json& value, v1::Value* out);
// Throws FirestoreError(UnsupportedValue) for values of a type the planner does not read; inside a
// document's fields its message begins with the field's dotted path: field "a.b": ...
Json decodeValue(const v1::Value& value);
Json decodeFields(const google::protobuf::Map<std::string, v1::Value>& fields);

DocumentSnapshot snapshotFromDocument(const DatabasePath& db, const v1::Document& document);

// One write of a commit. Throws FirestoreError(InvalidArgument) for data that cannot be written that way.
void encodeWrite(const DatabasePath& db, const WriteOperation& operation, v1::Write* out);

// The parent resource and structured query of a query.
std::string queryParent(const DatabasePath& db, const Query& query);
void encodeQuery(const Query& query, v1::StructuredQuery* out);

// The store's ordering of values (null < booleans < numbers < timestamps < text < lists < maps), as used to
// keep listener results in query order. Returns <0, 0 or >0.
int compareValues(const Json& a, const Json& b);
// Whether `a` comes before `b` in the query's order (explicit orders, then the document path).
bool comesBefore(const Query& query, const DocumentSnapshot& a, const DocumentSnapshot& b);

}  // namespace tarvo::firestore::detail
