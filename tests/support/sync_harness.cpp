#include "support/sync_harness.h"

#include "support/emulator_clients.h"
#include "support/emulator_hosts.h"

#include <qcoro/qcoronetworkreply.h>

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QUrl>

namespace tarvo::testing {

std::unique_ptr<firestore::FirestoreClient> ownerClient(const QString& projectId, const QString& host) {
  return std::make_unique<firestore::FirestoreClient>(
      emulatorClientSettings(projectId, host),
      [](bool) -> QCoro::Task<std::optional<QString>> { co_return emulatorOwnerToken(); });
}

void ownerDeleteDocument(const QString& projectId, const QString& documentPath) {
  static QNetworkAccessManager* network = new QNetworkAccessManager();
  QNetworkRequest request(QUrl(QStringLiteral("http://%1/v1/projects/%2/databases/(default)/documents/%3")
                                   .arg(firestoreEmulatorHost(), projectId, documentPath)));
  request.setRawHeader("Authorization", "Bearer owner");
  QNetworkReply* reply = network->sendCustomRequest(request, "DELETE");
  await(qCoro(reply).waitForFinished());
  reply->deleteLater();
  if (reply->error() != QNetworkReply::NoError) {
    throw std::runtime_error("emulator delete failed: " + reply->readAll().toStdString());
  }
}

SyncDevice::SyncDevice(const QString& projectId, std::shared_ptr<FakeAuthClient> authClient, const Clock* clock,
                       SyncService::Options options, const QString& host)
    : auth(std::move(authClient)), clock_(clock ? clock : &systemClock()) {
  auth->setTokenProject(projectId);
  clients = emulatorClients(auth, projectId, dir_.filePath(QStringLiteral("queues")), host);
  db = std::make_shared<AppDatabase>(dir_.filePath(QStringLiteral("tarvo_planner.sqlite")));
  local = std::make_shared<LocalPlannerRepository>(*db, *clock_);
  service = std::make_shared<SyncService>(db, clients, *clock_, options);
}

SyncDevice::~SyncDevice() {
  service->stopRealtimeSync();
  await(db->close());
}

std::shared_ptr<SyncedPlannerRepository> SyncDevice::synced(const QString& uid) const {
  return std::make_shared<SyncedPlannerRepository>(local, service, uid);
}

void SyncDevice::downloadAndStart(const QString& uid) {
  (void)await(service->downloadFirestoreToLocal(uid, {}));
  service->startRealtimeSync(uid);
}

void SyncDevice::settle(const QString& uid) {
  auto client = clients->clientFor(uid);
  for (int round = 0; round < 3; ++round) {
    spinUntil([&] { return service->pendingPushCount() == 0 && service->pendingApplyCount() == 0; }, 20000);
    await(client->waitForPendingWrites());
  }
}

}  // namespace tarvo::testing
