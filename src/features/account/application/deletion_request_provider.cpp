/*
 * Follows the signed-in user's deletion request document and publishes its state as snapshots. The
 * provider builds a notifier, picks the case by authentication state and, with a user, attaches a
 * listener whose events go to documentChanged or failed. deletionRequestFromDocument decides
 * whether a document counts as a pending request, and what it throws becomes the snapshot's error.
 * The notifier owns the listener registration.
 */
#include "features/account/application/deletion_request_provider.h"

#include "core/session/auth_providers.h"
#include "data/services/firestore_clients_provider.h"
#include "data/utils/iso8601.h"
#include "platform/firebase/firestore/firestore_client.h"
#include "platform/firebase/firestore_clients.h"
#include "platform/log.h"
#include "platform/runtime/error_hook.h"

#include <stdexcept>

namespace tarvo {

namespace {

// Absent and null both mean no value, while another type throws, so a malformed field is not
// mistaken for a missing one.
std::optional<QString> optionalText(const Json& data, const char* key) {
  const auto it = data.find(key);
  if (it == data.end() || it->is_null()) return std::nullopt;
  if (!it->is_string()) throw std::invalid_argument(std::string("\"") + key + "\" is not text");
  return toQ(it->get<std::string>());
}

QDateTime dateTime(const QString& text, const char* key) {
  const std::optional<QDateTime> parsed = parseIso8601(text);
  if (!parsed) throw std::invalid_argument(std::string("\"") + key + "\" is not an ISO-8601 time");
  return *parsed;
}

}  // namespace

std::optional<DeletionRequestState> deletionRequestFromDocument(const std::optional<Json>& data) {
  if (!data) return std::nullopt;
  if (!data->is_object()) throw std::invalid_argument("the request is not a map");
  // The status is settled before the times are read, so a malformed time in a request that is not
  // pending raises no error. A missing status reads as "unknown" and gives nothing.
  if (optionalText(*data, "status").value_or(QStringLiteral("unknown")) != QStringLiteral("pending")) {
    return std::nullopt;
  }
  const std::optional<QString> scheduled = optionalText(*data, "scheduledDeleteAt");
  const std::optional<QString> deadline = optionalText(*data, "canCancelUntil");
  // A missing time means no request, whereas a time that is present but unreadable throws from
  // dateTime below.
  if (!scheduled || !deadline) return std::nullopt;
  DeletionRequestState state;
  state.status = QStringLiteral("pending");
  state.uid = optionalText(*data, "uid");
  state.email = optionalText(*data, "email");
  state.scheduledDeleteAt = dateTime(*scheduled, "scheduledDeleteAt");
  state.canCancelUntil = dateTime(*deadline, "canCancelUntil");
  return state;
}

QString formatDeletionDate(const QDateTime& time) {
  // Takes the date in the time's own zone, without conversion: 2026-03-30T23:30:00Z held as UTC
  // gives 2026-03-30 whatever the local zone.
  const QDate date = time.date();
  return QStringLiteral("%1-%2-%3")
      .arg(date.year())
      .arg(date.month(), 2, 10, QLatin1Char('0'))
      .arg(date.day(), 2, 10, QLatin1Char('0'));
}

DeletionRequestNotifier::DeletionRequestNotifier() : StateNotifier<DeletionRequestSnapshot>({}) {}

DeletionRequestNotifier::~DeletionRequestNotifier() = default;

void DeletionRequestNotifier::documentChanged(const std::optional<Json>& data) {
  // Starts from a fresh snapshot, so an earlier request or error does not linger.
  DeletionRequestSnapshot next;
  next.loading = false;
  try {
    next.request = deletionRequestFromDocument(data);
  } catch (const std::exception& e) {
    next.error = QString::fromUtf8(e.what());
  }
  publish(std::move(next));
}

void DeletionRequestNotifier::failed(const QString& error) {
  DeletionRequestSnapshot next;
  next.loading = false;
  next.error = error;
  publish(std::move(next));
}

void DeletionRequestNotifier::keep(std::unique_ptr<firestore::ListenerRegistration> registration) {
  // Assigning destroys the registration held before, if there was one.
  registration_ = std::move(registration);
}

const NotifierProvider<DeletionRequestNotifier> deletionRequestProvider(
    QStringLiteral("deletionRequestProvider"), [](Ref& ref) {
      auto notifier = std::make_shared<DeletionRequestNotifier>();
      const AuthState auth = ref.watch(authStateProvider);
      // Authentication is not known yet: the notifier keeps its initial snapshot, and the watch
      // above causes a rebuild once the state changes.
      if (!auth.hasValue) return notifier;
      if (!auth.user) {
        notifier->settle(DeletionRequestSnapshot{false, std::nullopt, {}});
        return notifier;
      }
      try {
        const std::shared_ptr<FirestoreClients> clients = ref.watch(firestoreClientsProvider);
        if (!clients) throw std::runtime_error("the backend has not started");
        const std::shared_ptr<firestore::FirestoreClient> client = clients->clientFor(auth.user->uid);
        // The notifier holds the registration, so a strong pointer in its callbacks could form a
        // cycle that keeps both alive.
        std::weak_ptr<DeletionRequestNotifier> weak = notifier;
        notifier->keep(std::make_unique<firestore::ListenerRegistration>(client->listen(
            client->document(QStringLiteral("deletionRequests/") + auth.user->uid),
            [weak](const firestore::QuerySnapshot& snapshot) {
              const auto self = weak.lock();
              if (!self) return;
              if (snapshot.documents.empty() || !snapshot.documents.front().exists()) {
                self->documentChanged(std::nullopt);
                return;
              }
              // documentChanged catches parse errors itself; this also covers data(), which is
              // evaluated before that call.
              try {
                self->documentChanged(snapshot.documents.front().data());
              } catch (const std::exception& e) {
                self->failed(QString::fromUtf8(e.what()));
              }
            },
            [weak](const firestore::FirestoreError& error) {
              logLine(QStringLiteral("deletionRequestProvider: listener error: ") + QString::fromUtf8(error.what()));
              if (const auto self = weak.lock()) self->failed(QString::fromUtf8(error.what()));
            })));
      } catch (const std::exception& e) {
        // A listener that could not be set up shows as an error snapshot instead of an exception
        // from the provider.
        notifier->failed(QString::fromUtf8(e.what()));
      }
      return notifier;
    });

}  // namespace tarvo
