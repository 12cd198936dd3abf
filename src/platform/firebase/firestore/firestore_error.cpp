/*
 * Turns an error code and a service message into one exception. textFor joins the code's name and
 * the message, and the constructor passes the result to std::runtime_error, so a generic handler
 * reads the full text from what() while code() and message() keep the parts apart.
 */
#include "platform/firebase/firestore/firestore_error.h"

namespace tarvo::firestore {

namespace {
std::string textFor(ErrorCode code, const QString& message) {
  return (QStringLiteral("[cloud_firestore/") + FirestoreError::codeName(code) + QStringLiteral("] ") + message)
      .toStdString();
}
}  // namespace

// The base is initialised before the members, so textFor gets the parameters and not code_ or
// message_, which do not exist yet.
FirestoreError::FirestoreError(ErrorCode code, const QString& message)
    : std::runtime_error(textFor(code, message)), code_(code), message_(message) {}

QString FirestoreError::codeName(ErrorCode code) {
  switch (code) {
    case ErrorCode::Cancelled: return QStringLiteral("cancelled");
    case ErrorCode::Unknown: return QStringLiteral("unknown");
    case ErrorCode::InvalidArgument: return QStringLiteral("invalid-argument");
    case ErrorCode::DeadlineExceeded: return QStringLiteral("deadline-exceeded");
    case ErrorCode::NotFound: return QStringLiteral("not-found");
    case ErrorCode::AlreadyExists: return QStringLiteral("already-exists");
    case ErrorCode::PermissionDenied: return QStringLiteral("permission-denied");
    case ErrorCode::ResourceExhausted: return QStringLiteral("resource-exhausted");
    case ErrorCode::FailedPrecondition: return QStringLiteral("failed-precondition");
    case ErrorCode::Aborted: return QStringLiteral("aborted");
    case ErrorCode::OutOfRange: return QStringLiteral("out-of-range");
    case ErrorCode::Unimplemented: return QStringLiteral("unimplemented");
    case ErrorCode::Internal: return QStringLiteral("internal");
    case ErrorCode::Unavailable: return QStringLiteral("unavailable");
    case ErrorCode::DataLoss: return QStringLiteral("data-loss");
    case ErrorCode::Unauthenticated: return QStringLiteral("unauthenticated");
    case ErrorCode::UnsupportedValue: return QStringLiteral("unsupported-value");
  }
  // Reached only by a number that is no enumerator, such as 42 cast to ErrorCode; it then reads
  // like Unknown.
  return QStringLiteral("unknown");
}

}  // namespace tarvo::firestore
