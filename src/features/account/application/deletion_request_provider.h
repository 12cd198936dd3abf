#pragma once

#include "platform/json.h"
#include "platform/providers/provider_container.h"

#include <QDateTime>
#include <QString>

#include <exception>
#include <memory>
#include <optional>

namespace tarvo {

namespace firestore {
class ListenerRegistration;
}

// A scheduled deletion of the signed-in account, read from "deletionRequests/<uid>".
struct DeletionRequestState {
  QString status;  // always "pending"
  QDateTime scheduledDeleteAt;
  QDateTime canCancelUntil;
  std::optional<QString> uid;
  std::optional<QString> email;
  bool operator==(const DeletionRequestState&) const = default;
};

// The request in a request document: none for a missing document (`data` none), a status other than
// "pending" ("unknown" when absent) or a missing time. Throws std::invalid_argument for a field of the
// wrong type or a time that is not ISO-8601 text.
std::optional<DeletionRequestState> deletionRequestFromDocument(const std::optional<Json>& data);

// A request time as the screens show it: the year (no padding), "-", two-digit month, "-", two-digit day,
// of the value as it was parsed (a UTC time gives its UTC date; never moved to local time).
QString formatDeletionDate(const QDateTime& time);

// What the screens see of the request: loading until the first snapshot, then the request (or none), or
// the error that stopped the listener or the reading of a snapshot.
struct DeletionRequestSnapshot {
  bool loading = true;
  std::optional<DeletionRequestState> request;
  QString error;
  bool operator==(const DeletionRequestSnapshot&) const = default;
};

// Follows the request document of the user signed in when it was built (one event per snapshot);
// nobody signed in: no request at once.
class DeletionRequestNotifier final : public StateNotifier<DeletionRequestSnapshot> {
 public:
  DeletionRequestNotifier();
  ~DeletionRequestNotifier() override;
  // Takes the document's fields (none: the document does not exist).
  void documentChanged(const std::optional<Json>& data);
  void failed(const QString& error);
  void keep(std::unique_ptr<firestore::ListenerRegistration> registration);
  void settle(DeletionRequestSnapshot snapshot) { publish(std::move(snapshot)); }

 private:
  std::unique_ptr<firestore::ListenerRegistration> registration_;
};

// Rebuilt at every sign-in and sign-out; sign-out also drops it.
extern const NotifierProvider<DeletionRequestNotifier> deletionRequestProvider;

}  // namespace tarvo
