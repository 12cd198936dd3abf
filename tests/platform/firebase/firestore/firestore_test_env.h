#pragma once

// Helpers of the document store client's tests against the Firestore emulator.

#include "platform/firebase/firestore/firestore_client.h"
#include "support/async.h"
#include "support/emulator_hosts.h"

#include <qcoro/qcoronetworkreply.h>

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QUrl>

#include <memory>
#include <stdexcept>

namespace tarvo::firestore::testenv {

// The project of these tests in the shared emulator; no other area uses it.
inline const QString kProject = QStringLiteral("demo-tarvo-firestore-client");

// A user id nobody else uses, so each test case has its own documents.
inline QString freshUid(const QString& prefix = QStringLiteral("u")) { return prefix + generateDocumentId(); }

inline TokenSource fixedToken(const QString& token) {
  return [token](bool) -> QCoro::Task<std::optional<QString>> { co_return token; };
}

inline TokenSource userToken(const QString& uid) { return fixedToken(testing::emulatorIdToken(uid, kProject)); }
inline TokenSource ownerToken() { return fixedToken(testing::emulatorOwnerToken()); }

// Settings for a client of the emulator at `host` (the shared one unless given), with short back-offs so
// that tests of reconnects move along.
inline ClientSettings emulatorSettings(const QString& host = QString()) {
  ClientSettings s;
  s.projectId = kProject;
  s.emulatorHost = host.isEmpty() ? testing::firestoreEmulatorHost() : host;
  s.retryBackoff = Backoff{std::chrono::milliseconds(100), 1.5, std::chrono::milliseconds(1000)};
  s.readTimeout = std::chrono::seconds(20);
  s.commitTimeout = std::chrono::seconds(20);
  return s;
}

inline std::unique_ptr<FirestoreClient> ownerClient(const QString& host = QString()) {
  return std::make_unique<FirestoreClient>(emulatorSettings(host), ownerToken());
}

inline std::unique_ptr<FirestoreClient> userClient(const QString& uid, const QString& host = QString()) {
  return std::make_unique<FirestoreClient>(emulatorSettings(host), userToken(uid));
}

// Calls the emulator's REST interface as its owner (past the security rules), for what the client itself
// does not do: deleting documents and storing value types the planner never writes.
inline Json ownerRest(const QByteArray& verb, const QString& documentPath, const Json& body = Json()) {
  static QNetworkAccessManager* network = new QNetworkAccessManager();
  QNetworkRequest request(QUrl(QStringLiteral("http://%1/v1/projects/%2/databases/(default)/documents/%3")
                                   .arg(testing::firestoreEmulatorHost(), kProject, documentPath)));
  request.setRawHeader("Authorization", "Bearer owner");
  request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
  QNetworkReply* reply = body.is_null()
                             ? network->sendCustomRequest(request, verb)
                             : network->sendCustomRequest(request, verb, QByteArray::fromStdString(body.dump()));
  testing::await(qCoro(reply).waitForFinished());
  reply->deleteLater();
  const QByteArray answer = reply->readAll();
  if (reply->error() != QNetworkReply::NoError) {
    throw std::runtime_error("emulator REST call failed: " + answer.toStdString());
  }
  return answer.isEmpty() ? Json() : Json::parse(answer.toStdString());
}

inline void ownerDelete(const DocumentReference& document) { ownerRest("DELETE", document.path()); }

// The fields of one document as the emulator holds them (owner read, past the rules).
inline Json storedData(FirestoreClient& owner, const DocumentReference& document) {
  DocumentSnapshot s = testing::await(owner.getDocument(document));
  return s.exists() ? s.data() : Json();
}

}  // namespace tarvo::firestore::testenv
