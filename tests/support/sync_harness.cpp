/*
 * Sets up simulated devices against the Firestore emulator and changes the cloud behind their
 * backs. Owner requests go straight to the emulator's REST interface, while a SyncDevice joins one
 * database, one set of clients and one sync service under a common clock. A test starts a device
 * with downloadAndStart(), makes its changes, and ends with differenceFromCloud(), which settles
 * the devices before comparing their stores with the cloud. The waits run the event loop, so
 * network replies and timers go on being handled on the same thread.
 */
#include "support/sync_harness.h"

#include "data/services/cloud_document_layout.h"
#include "platform/firebase/firestore/firestore_error.h"
#include "support/emulator_clients.h"
#include "support/emulator_hosts.h"
#include "support/sync_stack.h"

#include <qcoro/qcoronetworkreply.h>

#include <QDir>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QUrl>

namespace tarvo::testing {

std::unique_ptr<firestore::FirestoreClient> ownerClient(const QString& projectId, const QString& host) {
  // The token callback ignores its argument and hands out the owner token each time, so no sign-in
  // is involved.
  return std::make_unique<firestore::FirestoreClient>(
      emulatorClientSettings(projectId, host),
      [](bool) -> QCoro::Task<std::optional<QString>> { co_return emulatorOwnerToken(); });
}

void ownerDeleteDocument(const QString& projectId, const QString& documentPath) {
  // One manager serves all calls and is never deleted, so no destructor of it runs after the
  // application object has gone.
  static QNetworkAccessManager* network = new QNetworkAccessManager();
  QNetworkRequest request(QUrl(QStringLiteral("http://%1/v1/projects/%2/databases/(default)/documents/%3")
                                   .arg(firestoreEmulatorHost(), projectId, documentPath)));
  request.setRawHeader("Authorization", "Bearer owner");
  QNetworkReply* reply = network->sendCustomRequest(request, "DELETE");
  await(qCoro(reply).waitForFinished());
  // deleteLater() only schedules the deletion, so the error and body can still be read below.
  reply->deleteLater();
  if (reply->error() != QNetworkReply::NoError) {
    throw std::runtime_error("emulator delete failed: " + reply->readAll().toStdString());
  }
}

// The request carries no update mask, so fields of an existing document that are absent from
// `fields` are removed; a document that does not exist is created.
void ownerPatchDocument(const QString& projectId, const QString& documentPath, const Json& fields,
                        const QString& host) {
  static QNetworkAccessManager* network = new QNetworkAccessManager();
  QNetworkRequest request(QUrl(QStringLiteral("http://%1/v1/projects/%2/databases/(default)/documents/%3")
                                   .arg(host.isEmpty() ? firestoreEmulatorHost() : host, projectId, documentPath)));
  request.setRawHeader("Authorization", "Bearer owner");
  request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
  QNetworkReply* reply =
      network->sendCustomRequest(request, "PATCH", QByteArray::fromStdString(Json{{"fields", fields}}.dump()));
  await(qCoro(reply).waitForFinished());
  reply->deleteLater();
  if (reply->error() != QNetworkReply::NoError) {
    throw std::runtime_error("emulator patch failed: " + reply->readAll().toStdString());
  }
}

namespace {

// One request to the emulator's REST interface as its owner; the reply's body (JSON), or an exception.
Json ownerRequest(const QString& url, const QByteArray& verb, const QByteArray& body = QByteArray()) {
  static QNetworkAccessManager* network = new QNetworkAccessManager();
  QNetworkRequest request{QUrl(url)};
  request.setRawHeader("Authorization", "Bearer owner");
  if (!body.isEmpty()) request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
  QNetworkReply* reply = network->sendCustomRequest(request, verb, body);
  await(qCoro(reply).waitForFinished());
  reply->deleteLater();
  const QByteArray answer = reply->readAll();
  if (reply->error() != QNetworkReply::NoError) {
    throw std::runtime_error("emulator request failed: " + url.toStdString() + ": " + answer.toStdString());
  }
  // An empty body becomes an empty object. Text that is not JSON gives a discarded value instead
  // of a parse exception.
  return answer.isEmpty() ? Json::object() : Json::parse(answer.toStdString(), nullptr, false);
}

}  // namespace

HeldDocuments::HeldDocuments(const QString& projectId, const QStringList& documentPaths, const QString& host)
    : base_(QStringLiteral("http://%1/v1/projects/%2/databases/(default)/documents")
                .arg(host.isEmpty() ? firestoreEmulatorHost() : host, projectId)) {
  // Takes the locks in two requests: the first begins a read-write transaction, the second reads
  // the documents inside it. Beginning alone would lock nothing, as the store learns the documents
  // only from the read.
  const Json begun =
      ownerRequest(base_ + QStringLiteral(":beginTransaction"), "POST",
                   QByteArray::fromStdString(Json{{"options", Json{{"readWrite", Json::object()}}}}.dump()));
  transaction_ = QString::fromStdString(begun.value("transaction", std::string()));
  if (transaction_.isEmpty()) throw std::runtime_error("the emulator began no transaction: " + begun.dump());
  Json names = Json::array();
  // batchGet wants full resource names, not URLs: for project "p" the path "a/b" becomes
  // "projects/p/databases/(default)/documents/a/b".
  const QString prefix = QStringLiteral("projects/%1/databases/(default)/documents/").arg(projectId);
  for (const QString& path : documentPaths) names.push_back(toStd(prefix + path));
  (void)ownerRequest(
      base_ + QStringLiteral(":batchGet"), "POST",
      QByteArray::fromStdString(Json{{"documents", names}, {"transaction", toStd(transaction_)}}.dump()));
}

HeldDocuments::~HeldDocuments() { release(); }

void HeldDocuments::release() {
  if (transaction_.isEmpty()) return;
  // The id is cleared before the request goes out, so a second release(), or the destructor after
  // an explicit one, returns at once instead of rolling back an ended transaction.
  const QString transaction = std::exchange(transaction_, QString());
  (void)ownerRequest(base_ + QStringLiteral(":rollback"), "POST",
                     QByteArray::fromStdString(Json{{"transaction", toStd(transaction)}}.dump()));
}

Json fullBlockDocument(const QString& id, const QString& title, qint64 startMs) {
  // 15 minutes are 900000 ms, so startMs 0 gives endAtMs 900000. The text stamps are derived from
  // the same two numbers, which keeps both forms of each time in agreement.
  const qint64 endMs = startMs + 15 * 60 * 1000;
  return Json{{"blockId", toStd(id)},
              {"title", toStd(title)},
              {"category", "growth"},
              {"priority", 2},
              {"startAt", toStd(cloudlayout::utcStamp(QDateTime::fromMSecsSinceEpoch(startMs, Qt::UTC)))},
              {"endAt", toStd(cloudlayout::utcStamp(QDateTime::fromMSecsSinceEpoch(endMs, Qt::UTC)))},
              {"startAtMs", startMs},
              {"endAtMs", endMs},
              {"status", "planned"},
              {"createdAt", "2026-03-30T00:00:00.000Z"},
              {"updatedAt", "2026-03-30T00:00:00.000Z"}};
}

Json fullSleepDocument(const QDate& day, double hours) {
  return Json{{"date", toStd(cloudlayout::dateKey(day))}, {"hours", hours}, {"updatedAt", "2026-03-30T00:00:00.000Z"}};
}

// dir_ is declared before folder_, so its path is ready when no folder is given. The clock, when
// given, is held by plain pointer and has to outlive the device.
SyncDevice::SyncDevice(const QString& projectId, std::shared_ptr<FakeAuthClient> authClient, const Clock* clock,
                       SyncService::Options options, const QString& host, const QString& folder, bool followServerTime)
    : auth(std::move(authClient)),
      folder_(folder.isEmpty() ? dir_.path() : folder),
      clock_(clock ? clock : &systemClock()) {
  auth->setTokenProject(projectId);
  const QDir here(folder_);
  // The queue files sit beside the database in folder_, so a device made again over that folder
  // finds both its rows and its unsent writes.
  clients = emulatorClients(auth, projectId, here.filePath(QStringLiteral("queues")), host);
  if (followServerTime) {
    // The given clock is the test's; it outlives the device.
    serverClock = std::make_shared<ServerClock>(std::shared_ptr<const Clock>(std::shared_ptr<void>(), clock_));
    // The callback holds the clock weakly: it does not keep the clock alive, and a report that
    // arrives after the clock has gone is dropped.
    std::weak_ptr<ServerClock> weak = serverClock;
    serverTimeWatch_ =
        clients->watchServerTime([weak](const QDateTime& serverTime, std::chrono::milliseconds roundTrip) {
          if (auto c = weak.lock()) c->noteServerTime(serverTime, roundTrip);
        });
    // Has to happen before the repository and the service are made, since both are handed *clock_
    // and would otherwise stamp with the uncorrected time.
    clock_ = serverClock.get();
  }
  db = std::make_shared<AppDatabase>(here.filePath(QStringLiteral("tarvo_planner.sqlite")));
  local = std::make_shared<LocalPlannerRepository>(*db, *clock_);
  service = std::make_shared<SyncService>(db, clients, *clock_, options);
}

SyncDevice::~SyncDevice() {
  // Listeners stop before the database closes, so that no incoming snapshot is applied to a closed
  // store.
  service->stopRealtimeSync();
  await(db->close());
}

std::shared_ptr<SyncedPlannerRepository> SyncDevice::synced(const QString& uid) const {
  // Each call makes a new repository, but all of them share this device's store and service.
  return std::make_shared<SyncedPlannerRepository>(local, service, uid);
}

void SyncDevice::downloadAndStart(const QString& uid) {
  for (;;) {
    try {
      (void)await(service->downloadFirestoreToLocal(uid, {}));
      break;
    } catch (const firestore::FirestoreError& e) {
      // Only these two codes mean that no answer came. Any other error, such as a refused
      // permission, is thrown at once, since trying again would only hide it until the deadline.
      const bool unanswered =
          e.code() == firestore::ErrorCode::Unavailable || e.code() == firestore::ErrorCode::DeadlineExceeded;
      if (!unanswered || msUntilTestDeadline() == 0) throw;
    }
    // The condition never holds, so this is a 200 ms pause that keeps the event loop running,
    // which a reconnect needs in order to make progress.
    spinUntil([] { return false; }, 200);
  }
  // Reached only after a complete download, so the listeners start from a filled store.
  service->startRealtimeSync(uid);
  // A change another device makes while the store still sets a listener up may never reach it.
  spinUntil([this] { return service->realtimeListenersReady(); });
}

void SyncDevice::settle(const QString& uid) {
  auto client = clients->clientFor(uid);
  // One pass may not be enough: an accepted write can come back through a listener as something to
  // apply, and that work can queue another push. Three rounds let such follow-up work drain.
  for (int round = 0; round < 3; ++round) {
    // Both counts have to be zero in the same check, as either kind of work can start the other.
    spinUntil([&] { return service->pendingPushCount() == 0 && service->pendingApplyCount() == 0; });
    await(client->waitForPendingWrites());
  }
}

QString differenceFromCloud(firestore::FirestoreClient& owner, const QString& uid,
                            std::initializer_list<SyncDevice*> devices) {
  // All devices settle before the cloud is read, so the single copy compared below contains the
  // pushes of each. Reading it between two devices would miss what the later one still had to
  // send.
  for (SyncDevice* device : devices) device->settle(uid);
  const auto cloud = cloudPlannerData(owner, uid);
  for (SyncDevice* device : devices) {
    QString difference = plannerDataDifference(localPlannerData(*device->db), cloud);
    // Stops at the first device that differs, so the text describes that device alone, in the
    // order the caller listed them.
    if (!difference.isEmpty()) return difference;
  }
  return QString();
}

}  // namespace tarvo::testing
