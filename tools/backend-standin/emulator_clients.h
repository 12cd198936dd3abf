#pragma once

#include "platform/json.h"

#include <qcoro/qcorotask.h>

#include <QList>
#include <QNetworkAccessManager>
#include <QString>
#include <QUrl>

#include <optional>
#include <stdexcept>

namespace tarvo::standin {

// A backend emulator refused a request or could not be reached.
class EmulatorError : public std::runtime_error {
 public:
  explicit EmulatorError(const QString& message) : std::runtime_error(message.toStdString()) {}
};

struct RestReply {
  int status = 0;
  QByteArray body;
  Json json;  // null when the body is not JSON
  bool ok() const { return status >= 200 && status < 300; }
};

// Sends one request and waits for the answer. With `owner` the request carries the emulators'
// administrator bearer token.
QCoro::Task<RestReply> sendRest(QNetworkAccessManager& network, QByteArray verb, QUrl url, std::optional<Json> body,
                                bool owner);

struct VerifiedUser {
  QString uid;
  std::optional<QString> email;
};

struct IdpSignIn {
  QString uid;
  bool isNewUser = false;
  QString errorCode;  // set when the emulator refused the sign-in ("account-exists-with-different-credential", ...)
};

// The Firebase Authentication emulator, as the backend uses it.
class AuthEmulator {
 public:
  AuthEmulator(QNetworkAccessManager& network, QString host, QString projectId);

  // The account of a valid, unexpired ID token of this project, or none.
  QCoro::Task<std::optional<VerifiedUser>> verifyIdToken(QString idToken);
  // Creates the account with that id, or updates it; sets its custom claims.
  QCoro::Task<> upsertAccount(QString uid, QString email, QString displayName, Json claims);
  // Signs a person in with an identity provider, creating the account when needed.
  QCoro::Task<IdpSignIn> signInWithProvider(QString providerId, QString email, QString displayName);
  // The e-mail addresses of the accounts that have an entry of that provider.
  QCoro::Task<QStringList> emailsWithProvider(QString providerId);
  // Deletes the account; an account that is already gone counts as deleted.
  QCoro::Task<> deleteAccount(QString uid);

 private:
  QUrl clientUrl(const QString& method) const;
  QUrl adminUrl(const QString& method) const;

  QNetworkAccessManager& network_;
  QString host_;
  QString projectId_;
};

// A write of a document batch: set the whole document, or delete it.
struct DocumentWrite {
  QString path;                // "users/uid/timeBlocks/id"
  std::optional<Json> fields;  // none = delete
};

// The Cloud Firestore emulator over its REST interface, as the project owner (past the security rules).
class FirestoreEmulator {
 public:
  FirestoreEmulator(QNetworkAccessManager& network, QString host, QString projectId);

  // Writes the batch in one commit (whole documents replaced).
  QCoro::Task<> commit(QList<DocumentWrite> writes);
  // The document's fields as plain JSON, or none when it does not exist.
  QCoro::Task<std::optional<Json>> get(QString path);
  // The number of documents in a collection ("users/uid/timeBlocks").
  QCoro::Task<int> count(QString collectionPath);
  // The documents of a collection: their paths and fields.
  QCoro::Task<QList<std::pair<QString, Json>>> list(QString collectionPath);
  // Deletes the document and every document below it (its sub-collections, theirs, ...), including
  // documents that exist only as the parents of sub-collections. Returns how many were deleted.
  QCoro::Task<int> deleteTree(QString documentPath);

  // Plain JSON to the store's typed values and back.
  static Json toValue(const Json& value);
  static Json fromValue(const Json& value);
  static Json toFields(const Json& object);
  static Json fromFields(const Json& fields);

 private:
  QString documentName(const QString& path) const;
  QUrl url(const QString& path) const;
  // The documents of a collection (paths, and fields when asked), with those that exist only as parents of
  // sub-collections when asked.
  QCoro::Task<QList<std::pair<QString, Json>>> listDocuments(QString collectionPath, bool withFields, bool withMissing);
  QCoro::Task<QStringList> collectionIds(QString documentPath);
  QCoro::Task<> collectTree(QString documentPath, QStringList* paths);

  QNetworkAccessManager& network_;
  QString host_;
  QString projectId_;
};

}  // namespace tarvo::standin
