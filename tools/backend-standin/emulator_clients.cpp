/*
 * Drives the Firebase Authentication and Cloud Firestore emulators over HTTP with coroutines. Both
 * clients build a URL from host and project id, pass it to sendRest and read the status and JSON
 * that come back. Documents go out through toFields as typed values and come back through
 * fromFields as plain JSON, with paths turned into full resource names and back. Most refusals
 * become an EmulatorError; token checks, provider sign-in and the provider listing report them in
 * their result instead. The network manager is held by reference, so it must outlive both clients
 * and their running requests.
 */
#include "emulator_clients.h"

#include "platform/firebase/auth/id_token.h"

#include <qcoro/qcoronetworkreply.h>

#include <QCryptographicHash>
#include <QDateTime>
#include <QNetworkReply>
#include <QUrlQuery>

#include <memory>

namespace tarvo::standin {

// Verb, URL and body are taken by value so that they live in the coroutine frame across the wait,
// even when the caller passed temporaries. An HTTP error status such as 404 or 500 is returned
// like any other; an exception here means that no HTTP status arrived at all.
QCoro::Task<RestReply> sendRest(QNetworkAccessManager& network, QByteArray verb, QUrl url, std::optional<Json> body,
                                bool owner) {
  QNetworkRequest request(url);
  // The timeout is in milliseconds: a transfer that moves no data for 30 seconds is aborted
  // instead of suspending the caller for good.
  request.setTransferTimeout(30000);
  if (owner) request.setRawHeader("Authorization", "Bearer owner");
  QByteArray payload;
  if (body) {
    request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArray("application/json"));
    payload = QByteArray::fromStdString(body->dump());
  }
  // The coroutine can resume from inside the reply's own finished signal, where a direct delete
  // would destroy the object that is still emitting. deleteLater puts it off to the event loop,
  // also when an exception leaves this function.
  std::unique_ptr<QNetworkReply, void (*)(QNetworkReply*)> reply(network.sendCustomRequest(request, verb, payload),
                                                                 [](QNetworkReply* r) { r->deleteLater(); });
  QNetworkReply* raw = reply.get();
  co_await raw;
  RestReply out;
  // Without an HTTP response the attribute is an invalid variant and toInt() gives 0, which the
  // check below takes as "no answer".
  out.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
  out.body = reply->readAll();
  if (out.status == 0) {
    throw EmulatorError(QStringLiteral("%1 %2: %3").arg(QString::fromLatin1(verb), url.path(), reply->errorString()));
  }
  // Parsing with exceptions off marks a bad body as discarded. It is turned into null because
  // contains() is simply false on null, so callers can probe the reply without a separate check.
  out.json = Json::parse(out.body.constBegin(), out.body.constEnd(), nullptr, false);
  if (out.json.is_discarded()) out.json = nullptr;
  co_return out;
}

namespace {

// Gives an empty string when the value is no object, the key is absent or its value is not a
// string. Callers therefore test only for emptiness.
QString text(const Json& object, const char* key) {
  if (!object.is_object() || !object.contains(key) || !object.at(key).is_string()) return {};
  return toQ(object.at(key).get<std::string>());
}

// Takes the message out of an {"error": {"message": ...}} body. A body of another shape, such as
// plain text, is quoted up to its first 200 bytes.
QString errorMessage(const RestReply& reply) {
  if (reply.json.is_object() && reply.json.contains("error") && reply.json.at("error").is_object()) {
    return text(reply.json.at("error"), "message");
  }
  return QString::fromUtf8(reply.body.left(200));
}

}  // namespace

// ---- Authentication ---------------------------------------------------------------------------------

AuthEmulator::AuthEmulator(QNetworkAccessManager& network, QString host, QString projectId)
    : network_(network), host_(std::move(host)), projectId_(std::move(projectId)) {}

// Methods called the way an app calls them: with a key parameter and without the owner token.
QUrl AuthEmulator::clientUrl(const QString& method) const {
  return QUrl(QStringLiteral("http://%1/identitytoolkit.googleapis.com/v1/%2?key=standin").arg(host_, method));
}

// Methods that name the project in the path. They are sent with the owner token, as they act on
// accounts without a user's own credentials.
QUrl AuthEmulator::adminUrl(const QString& method) const {
  return QUrl(
      QStringLiteral("http://%1/identitytoolkit.googleapis.com/v1/projects/%2/%3").arg(host_, projectId_, method));
}

// The local claim checks come first, so a foreign or expired token costs no request. A token that
// fails a check gives no user; an emulator that cannot be reached still throws from sendRest.
QCoro::Task<std::optional<VerifiedUser>> AuthEmulator::verifyIdToken(QString idToken) {
  // The emulator does not sign its tokens, so the checks that a signature would back are made here:
  // issued for this project, by the token service, and not expired.
  const std::optional<Json> payload = decodeJwtPayload(idToken);
  if (!payload) co_return std::nullopt;
  const qint64 now = QDateTime::currentSecsSinceEpoch();
  const bool forProject = text(*payload, "aud") == projectId_ &&
                          text(*payload, "iss") == QStringLiteral("https://securetoken.google.com/") + projectId_;
  // A token that expires in this very second is already refused: at 1000, an "exp" of 1000 fails
  // and 1001 passes.
  const bool current =
      payload->contains("exp") && payload->at("exp").is_number() && payload->at("exp").get<qint64>() > now;
  if (!forProject || !current) co_return std::nullopt;
  // The lookup catches what the claims cannot show: a token stays unexpired after its account has
  // been deleted.
  const RestReply reply = co_await sendRest(network_, "POST", clientUrl(QStringLiteral("accounts:lookup")),
                                            Json{{"idToken", toStd(idToken)}}, false);
  if (!reply.ok() || !reply.json.contains("users") || !reply.json.at("users").is_array() ||
      reply.json.at("users").empty()) {
    co_return std::nullopt;
  }
  const Json& user = reply.json.at("users").at(0);
  VerifiedUser verified;
  verified.uid = text(user, "localId");
  // The account found must be the one the token names, and an answer without an id counts as no
  // user.
  if (verified.uid.isEmpty() || verified.uid != text(*payload, "user_id")) co_return std::nullopt;
  const QString email = text(user, "email");
  // An account without an address leaves the optional unset instead of holding an empty string.
  if (!email.isEmpty()) verified.email = email;
  co_return verified;
}

// Creates first and then updates in every case, so a new and an existing account end up with the
// same profile and claims, and the call can be repeated.
QCoro::Task<> AuthEmulator::upsertAccount(QString uid, QString email, QString displayName, Json claims) {
  const Json account = {
      {"localId", toStd(uid)}, {"email", toStd(email)}, {"displayName", toStd(displayName)}, {"emailVerified", true}};
  const RestReply created = co_await sendRest(network_, "POST", adminUrl(QStringLiteral("accounts")), account, true);
  // An id that is already taken is the expected answer on a repeated run. Only the start is
  // compared because text may follow the code in the message.
  if (!created.ok() && !errorMessage(created).startsWith(QStringLiteral("DUPLICATE_LOCAL_ID"))) {
    throw EmulatorError(QStringLiteral("creating demo account %1 failed: %2").arg(uid, errorMessage(created)));
  }
  // The whole profile is sent again because the create request changed nothing if the account
  // existed. The claims travel as a string that contains JSON, hence dump() and not a nested
  // object.
  Json update = account;
  update["customAttributes"] = claims.dump();
  const RestReply updated =
      co_await sendRest(network_, "POST", adminUrl(QStringLiteral("accounts:update")), update, true);
  if (!updated.ok()) {
    throw EmulatorError(QStringLiteral("updating demo account %1 failed: %2").arg(uid, errorMessage(updated)));
  }
}

QCoro::Task<IdpSignIn> AuthEmulator::signInWithProvider(QString providerId, QString email, QString displayName) {
  // The emulator takes a plain JSON object as the provider's ID token. The subject is stable per provider
  // and address, so the same person always gets the same account.
  const QByteArray subject =
      QCryptographicHash::hash((providerId + QLatin1Char('|') + email.toLower()).toUtf8(), QCryptographicHash::Sha256)
          .toHex()
          .left(21);
  // The address is lower-cased here as it is in the hash above, so spelling it with capitals gives
  // neither another subject nor another address.
  Json claims = {{"sub", subject.toStdString()}, {"email", toStd(email.toLower())}, {"email_verified", true}};
  if (!displayName.isEmpty()) claims["name"] = toStd(displayName);
  // The post body is form-encoded text inside the JSON request. Without percent-encoding, an "&"
  // or "+" in a display name would split the token or change it.
  const QByteArray postBody = "id_token=" + QUrl::toPercentEncoding(QString::fromStdString(claims.dump())) +
                              "&providerId=" + QUrl::toPercentEncoding(providerId);
  const Json body = {{"requestUri", "http://localhost"},
                     {"postBody", postBody.toStdString()},
                     {"returnSecureToken", true},
                     {"returnIdpCredential", true}};
  const RestReply reply =
      co_await sendRest(network_, "POST", clientUrl(QStringLiteral("accounts:signInWithIdp")), body, false);
  IdpSignIn result;
  if (!reply.ok()) {
    // Keeps the code before the first space and puts it in the client library's style:
    // "INVALID_IDP_RESPONSE : details" becomes "invalid-idp-response".
    result.errorCode =
        errorMessage(reply).section(QLatin1Char(' '), 0, 0).toLower().replace(QLatin1Char('_'), QLatin1Char('-'));
    co_return result;
  }
  // This case comes with a success status: the address belongs to an account with another sign-in
  // method, so nobody has been signed in.
  if (reply.json.value("needConfirmation", false)) {
    result.errorCode = QStringLiteral("account-exists-with-different-credential");
    co_return result;
  }
  result.uid = text(reply.json, "localId");
  result.isNewUser = reply.json.value("isNewUser", false);
  // A success without an account id is reported as an error, so a result without an error code has
  // a uid.
  if (result.uid.isEmpty()) result.errorCode = QStringLiteral("internal-error");
  co_return result;
}

// Fetches the project's accounts and filters them here. A refused query gives an empty list, the
// same as no match.
QCoro::Task<QStringList> AuthEmulator::emailsWithProvider(QString providerId) {
  const RestReply reply = co_await sendRest(network_, "POST", adminUrl(QStringLiteral("accounts:query")),
                                            Json{{"returnUserInfo", true}}, true);
  QStringList emails;
  if (!reply.ok() || !reply.json.contains("userInfo") || !reply.json.at("userInfo").is_array()) co_return emails;
  for (const Json& user : reply.json.at("userInfo")) {
    if (!user.contains("providerUserInfo") || !user.at("providerUserInfo").is_array()) continue;
    for (const Json& p : user.at("providerUserInfo")) {
      if (text(p, "providerId") == providerId && !text(user, "email").isEmpty()) {
        emails << text(user, "email");
        // One matching entry is enough; going on could add the same account again.
        break;
      }
    }
  }
  emails.sort();
  emails.removeDuplicates();
  co_return emails;
}

QCoro::Task<> AuthEmulator::deleteAccount(QString uid) {
  const RestReply reply = co_await sendRest(network_, "POST", adminUrl(QStringLiteral("accounts:delete")),
                                            Json{{"localId", toStd(uid)}}, true);
  // A missing account is accepted, so a deletion that is run again does not fail.
  if (!reply.ok() && !errorMessage(reply).startsWith(QStringLiteral("USER_NOT_FOUND"))) {
    throw EmulatorError(QStringLiteral("deleting account %1 failed: %2").arg(uid, errorMessage(reply)));
  }
}

// ---- Cloud Firestore --------------------------------------------------------------------------------

FirestoreEmulator::FirestoreEmulator(QNetworkAccessManager& network, QString host, QString projectId)
    : network_(network), host_(std::move(host)), projectId_(std::move(projectId)) {}

// The name used inside request bodies and replies, without host: "users/u1" in project "p" gives
// "projects/p/databases/(default)/documents/users/u1". An empty path gives the prefix with its
// closing slash, which listDocuments relies on.
QString FirestoreEmulator::documentName(const QString& path) const {
  return QStringLiteral("projects/%1/databases/(default)/documents/%2").arg(projectId_, path);
}

// The path is appended as it stands, so callers bring the separator: "/users/u1" for a document,
// ":commit" for an action on the root.
QUrl FirestoreEmulator::url(const QString& path) const {
  return QUrl(QStringLiteral("http://%1/v1/projects/%2/databases/(default)/documents%3").arg(host_, projectId_, path));
}

// Wraps a value in an object whose key names its type; arrays and objects recurse, the latter
// through toFields.
Json FirestoreEmulator::toValue(const Json& value) {
  if (value.is_null()) return {{"nullValue", nullptr}};
  if (value.is_boolean()) return {{"booleanValue", value.get<bool>()}};
  // Must come before is_number(), which is true for integers as well. The REST format carries
  // 64-bit integers as strings: 5 becomes {"integerValue": "5"}, while 5.0 becomes a doubleValue.
  if (value.is_number_integer()) return {{"integerValue", std::to_string(value.get<qint64>())}};
  if (value.is_number()) return {{"doubleValue", value.get<double>()}};
  if (value.is_string()) return {{"stringValue", value.get<std::string>()}};
  if (value.is_array()) {
    Json values = Json::array();
    for (const Json& v : value) values.push_back(toValue(v));
    return {{"arrayValue", {{"values", values}}}};
  }
  return {{"mapValue", {{"fields", toFields(value)}}}};
}

Json FirestoreEmulator::toFields(const Json& object) {
  Json fields = Json::object();
  for (auto it = object.begin(); it != object.end(); ++it) fields[it.key()] = toValue(it.value());
  return fields;
}

// The reverse of toValue, except that a timestamp comes back as its text, which toValue would
// write as a string. A null and the types not listed here become null.
Json FirestoreEmulator::fromValue(const Json& value) {
  if (value.contains("stringValue")) return value.at("stringValue");
  if (value.contains("integerValue")) return std::stoll(value.at("integerValue").get<std::string>());
  if (value.contains("doubleValue")) return value.at("doubleValue");
  if (value.contains("booleanValue")) return value.at("booleanValue");
  if (value.contains("timestampValue")) return value.at("timestampValue");
  // An empty map or array may arrive without its inner member, so the defaults here and below
  // stand for "empty".
  if (value.contains("mapValue")) return fromFields(value.at("mapValue").value("fields", Json::object()));
  if (value.contains("arrayValue")) {
    Json list = Json::array();
    for (const Json& v : value.at("arrayValue").value("values", Json::array())) list.push_back(fromValue(v));
    return list;
  }
  return nullptr;
}

Json FirestoreEmulator::fromFields(const Json& fields) {
  Json object = Json::object();
  for (auto it = fields.begin(); it != fields.end(); ++it) object[it.key()] = fromValue(it.value());
  return object;
}

// The writes go out in one request that the store applies as a whole: when this throws on a
// refusal, none of them has been made.
QCoro::Task<> FirestoreEmulator::commit(QList<DocumentWrite> writes) {
  Json list = Json::array();
  for (const DocumentWrite& w : writes) {
    if (w.fields) {
      list.push_back({{"update", {{"name", toStd(documentName(w.path))}, {"fields", toFields(*w.fields)}}}});
    } else {
      list.push_back({{"delete", toStd(documentName(w.path))}});
    }
  }
  const RestReply reply =
      co_await sendRest(network_, "POST", url(QStringLiteral(":commit")), Json{{"writes", list}}, true);
  if (!reply.ok()) throw EmulatorError(QStringLiteral("document commit failed: ") + errorMessage(reply));
}

QCoro::Task<std::optional<Json>> FirestoreEmulator::get(QString path) {
  const RestReply reply = co_await sendRest(network_, "GET", url(QLatin1Char('/') + path), std::nullopt, true);
  // Absence is a normal result here, unlike the other refusals. A document that exists without
  // fields gives an empty object instead.
  if (reply.status == 404) co_return std::nullopt;
  if (!reply.ok()) throw EmulatorError(QStringLiteral("document read failed: ") + errorMessage(reply));
  co_return fromFields(reply.json.value("fields", Json::object()));
}

QCoro::Task<QList<std::pair<QString, Json>>> FirestoreEmulator::listDocuments(QString collectionPath, bool withFields,
                                                                              bool withMissing) {
  QList<std::pair<QString, Json>> documents;
  // Built from an empty path, so it ends in a slash and cutting it off leaves paths such as
  // "users/u1/timeBlocks/a", which can go straight back into get() or commit().
  const QString prefix = documentName(QString());
  QString pageToken;
  do {
    QUrl listUrl = url(QLatin1Char('/') + collectionPath);
    QUrlQuery query;
    query.addQueryItem(QStringLiteral("pageSize"), QStringLiteral("1000"));
    // Asking for a field that the documents do not have brings back their names without contents,
    // which keeps counting and deleting cheap.
    if (!withFields) query.addQueryItem(QStringLiteral("mask.fieldPaths"), QStringLiteral("noSuchField"));
    if (withMissing) query.addQueryItem(QStringLiteral("showMissing"), QStringLiteral("true"));
    if (!pageToken.isEmpty()) query.addQueryItem(QStringLiteral("pageToken"), pageToken);
    listUrl.setQuery(query);
    const RestReply reply = co_await sendRest(network_, "GET", listUrl, std::nullopt, true);
    if (!reply.ok()) throw EmulatorError(QStringLiteral("document listing failed: ") + errorMessage(reply));
    if (reply.json.contains("documents") && reply.json.at("documents").is_array()) {
      for (const Json& doc : reply.json.at("documents")) {
        const QString name = text(doc, "name");
        if (!name.startsWith(prefix)) continue;
        documents.append({name.mid(prefix.size()), fromFields(doc.value("fields", Json::object()))});
      }
    }
    // The last page has no token, so text() gives an empty string and the loop ends.
    pageToken = text(reply.json, "nextPageToken");
  } while (!pageToken.isEmpty());
  co_return documents;
}

// Walks through every page of names; parents that exist only through their sub-collections are not
// counted.
QCoro::Task<int> FirestoreEmulator::count(QString collectionPath) {
  const auto documents = co_await listDocuments(collectionPath, false, false);
  co_return int(documents.size());
}

QCoro::Task<QList<std::pair<QString, Json>>> FirestoreEmulator::list(QString collectionPath) {
  co_return co_await listDocuments(collectionPath, true, false);
}

// Pages like listDocuments, but this is a POST, so the page size and token go into the body.
QCoro::Task<QStringList> FirestoreEmulator::collectionIds(QString documentPath) {
  QStringList ids;
  QString pageToken;
  do {
    Json body = {{"pageSize", 1000}};
    if (!pageToken.isEmpty()) body["pageToken"] = toStd(pageToken);
    const RestReply reply = co_await sendRest(
        network_, "POST", url(QLatin1Char('/') + documentPath + QStringLiteral(":listCollectionIds")), body, true);
    if (!reply.ok()) throw EmulatorError(QStringLiteral("collection listing failed: ") + errorMessage(reply));
    if (reply.json.contains("collectionIds") && reply.json.at("collectionIds").is_array()) {
      for (const Json& id : reply.json.at("collectionIds")) {
        if (id.is_string()) ids << toQ(id.get<std::string>());
      }
    }
    pageToken = text(reply.json, "nextPageToken");
  } while (!pageToken.isEmpty());
  co_return ids;
}

// Appends a document after everything below it: "users/u1" with the blocks a and b gives a, b,
// then "users/u1". Missing documents are listed too, since otherwise the sub-collections below
// them would not be reached. The list must stay alive until the outermost call has finished.
QCoro::Task<> FirestoreEmulator::collectTree(QString documentPath, QStringList* paths) {
  const QStringList collections = co_await collectionIds(documentPath);
  for (const QString& collection : collections) {
    const auto documents = co_await listDocuments(documentPath + QLatin1Char('/') + collection, false, true);
    for (const auto& [path, fields] : documents) co_await collectTree(path, paths);
  }
  paths->append(documentPath);
}

// The paths are all gathered before the first delete, so no listing runs over a collection that is
// shrinking. The given document is counted even if it never existed, so the result is at least 1.
QCoro::Task<int> FirestoreEmulator::deleteTree(QString documentPath) {
  QStringList paths;
  co_await collectTree(documentPath, &paths);
  // Children first, so that a run cut short leaves no document without its parent's path being found.
  QList<DocumentWrite> batch;
  for (const QString& path : paths) {
    batch << DocumentWrite{path, std::nullopt};
    // Keeps each commit to 400 deletes: 900 paths go out as 400, 400 and 100. The exchange hands
    // over the full batch and leaves an empty one to fill.
    if (batch.size() == 400) co_await commit(std::exchange(batch, {}));
  }
  // With an exact multiple of 400 nothing is left over, and no empty commit is sent.
  if (!batch.isEmpty()) co_await commit(batch);
  co_return int(paths.size());
}

}  // namespace tarvo::standin
