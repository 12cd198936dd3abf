#pragma once

#include <QString>

#include <stdexcept>

namespace tarvo::firestore {

// The status codes of the document store's protocol, plus one of our own for values of a type the planner
// does not read.
enum class ErrorCode {
  Cancelled = 1,
  Unknown = 2,
  InvalidArgument = 3,
  DeadlineExceeded = 4,
  NotFound = 5,
  AlreadyExists = 6,
  PermissionDenied = 7,
  ResourceExhausted = 8,
  FailedPrecondition = 9,
  Aborted = 10,
  OutOfRange = 11,
  Unimplemented = 12,
  Internal = 13,
  Unavailable = 14,
  DataLoss = 15,
  Unauthenticated = 16,
  // A stored value of a type that the planner never writes (bytes, references, geographical points) or a
  // map that looks like one of our markers; reading that document's data fails with it.
  UnsupportedValue = 100,
};

// An error of the document store client. Its text form is "[cloud_firestore/" + code name + "] " + message,
// with kebab-case code names ("permission-denied", "unavailable", "unsupported-value", ...). The message
// is the service's own text; it never holds a token or a header.
class FirestoreError : public std::runtime_error {
 public:
  FirestoreError(ErrorCode code, const QString& message);

  ErrorCode code() const { return code_; }
  const QString& message() const { return message_; }

  static QString codeName(ErrorCode code);

 private:
  ErrorCode code_;
  QString message_;
};

}  // namespace tarvo::firestore
