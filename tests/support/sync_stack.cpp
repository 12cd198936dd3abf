/*
 * Builds one simulated device for the sync tests and compares what it stores locally with what the
 * cloud holds. The constructor places the application's providers over an authentication client,
 * document store clients, a database and preferences, with the files under one folder. A test
 * signs up or signs in first, then enters the planner, which opens the migration gate so that sync
 * starts, and settles before it compares. The two snapshot functions reduce rows and documents to
 * the same keys and fields, so that the difference function can match them one to one.
 */
#include "support/sync_stack.h"

#include "platform/secrets/secret_store.h"

#include "core/composition/planner_repository_provider.h"
#include "core/session/auth_providers.h"
#include "core/sync/local_reset.h"
#include "core/sync/migration_gate_ready_provider.h"
#include "core/sync/sync_provider.h"
#include "core/theme/theme_mode_provider.h"
#include "core/widget_bridge/widget_bridge_service.h"
#include "data/local/connection/app_database.h"
#include "data/services/cloud_document_layout.h"
#include "data/services/firestore_clients_provider.h"
#include "data/services/sync_service.h"
#include "platform/firebase/auth/rest_auth_client.h"
#include "platform/firebase/firestore_clients.h"
#include "support/async.h"
#include "support/backend_fixtures.h"
#include "support/emulator_clients.h"

#include <QDir>

namespace tarvo::testing {

namespace {

// A widget bridge that stores nothing and says nothing (this host has no widget).
class QuietWidgetBridge final : public HomeWidgetBridge {
 public:
  QCoro::Task<> saveWidgetData(QString, std::optional<QString>) override { co_return; }
  QCoro::Task<> setAppGroup(QString) override { co_return; }
  QCoro::Task<> updateWidget(QString, QString) override { co_return; }
};

// Parsing is told not to throw: malformed or empty text gives a discarded value, which is not an
// array, so it becomes [] and the rest of the snapshot is still taken.
Json listOf(const QString& text) {
  Json v = Json::parse(text.toStdString(), nullptr, false);
  return v.is_array() ? v : Json::array();
}

Json mapOf(const QString& text) {
  Json v = Json::parse(text.toStdString(), nullptr, false);
  return v.is_object() ? v : Json::object();
}

// A key the document lacks is written as null, so the result has the same set of keys whatever the
// document holds.
Json pick(const Json& doc, std::initializer_list<const char*> keys) {
  Json out = Json::object();
  for (const char* key : keys) out[key] = doc.contains(key) ? doc[key] : Json();
  return out;
}

}  // namespace

// temp_ is declared before folder_ in the class, so its path already exists when the initialiser
// list reads it.
SyncStack::SyncStack(const QString& projectId, const QString& folder, const QString& firestoreHost,
                     std::vector<ProviderOverride> overrides)
    : folder_(folder.isEmpty() ? temp_.path() : folder) {
  // SQLite does not create missing parent folders, so the folder has to exist before the database
  // is opened. mkpath() also succeeds on a folder that is already there, as when a device is
  // started anew.
  QDir().mkpath(folder_);
  RestAuthClient::Options options;
  options.apiKey = QStringLiteral("fake-api-key");
  // The authentication client keeps to the fixed local project; only the document clients below
  // take the caller's projectId.
  options.projectId = kLocalProjectId;
  options.emulatorHost = authEmulatorHost();
  // Each stack gets a new secret store, so a second stack on the same folder finds the earlier
  // files but no session, and has to sign in again.
  secrets_ = std::make_shared<InMemorySecretStore>();
  options.secretStore = secrets_;
  auth_ = std::make_shared<RestAuthClient>(std::move(options));
  clients_ = emulatorClients(auth_, projectId, QDir(folder_).filePath(QStringLiteral("queues")), firestoreHost);
  database_ = std::make_shared<AppDatabase>(QDir(folder_).filePath(QStringLiteral("tarvo_planner.sqlite")));
  preferences_ = std::make_shared<QSettingsPreferencesStore>(QDir(folder_).filePath(QStringLiteral("preferences.ini")));
  // The casts to the interface types matter: each override hands over a pointer to the interface,
  // not to the concrete class.
  std::vector<ProviderOverride> all{
      sharedPrefsProvider.overrideWithValue(preferences_),
      appDatabaseProvider.overrideWithValue(database_),
      firebaseAuthProvider.overrideWithValue(std::static_pointer_cast<AuthClient>(auth_)),
      firestoreClientsProvider.overrideWithValue(clients_),
      homeWidgetBridgeProvider.overrideWithValue(
          std::static_pointer_cast<HomeWidgetBridge>(std::make_shared<QuietWidgetBridge>())),
      syncNotifierOptionsProvider.overrideWithValue(
          SyncNotifier::Options{std::chrono::milliseconds(100), std::chrono::milliseconds(1000)}),
  };
  for (ProviderOverride& o : overrides) all.push_back(std::move(o));
  // The value read from syncProvider right after construction is discarded; the read is made for
  // its effect on the container, before anyone signs in.
  container_ = std::make_shared<ProviderContainer>(std::move(all));
  (void)container_->read(syncProvider);
}

// The container goes before the database closes, so that its providers do not outlive their store.
// reset() drops only this stack's reference, so a test has to release what containerPointer() gave
// it first. The close is awaited while the temporary folder still exists; temp_, declared first,
// is destroyed last.
SyncStack::~SyncStack() {
  container_.reset();
  await(database_->close());
}

void SyncStack::signUp(const QString& email, const QString& password) {
  (void)await(auth_->createUserWithEmailAndPassword(email, password));
}

void SyncStack::signIn(const QString& email, const QString& password) {
  (void)await(auth_->signInWithEmailAndPassword(email, password));
}

// Needs a signed-in user, since the uid becomes the owner of the local store.
void SyncStack::enterPlanner() {
  const QString id = uid();
  // The reset runs only when the store belongs to someone else. The same user coming back, also in
  // a new stack on the same folder, keeps the local rows.
  if (preferences_->getString(QStringLiteral("current_db_owner_uid")) != id) {
    await(resetLocalPlannerStateForUser(*database_, *preferences_, id, clients_));
  }
  await(setUserLocalFirst(preferences_, id));
  // The repository is invalidated after the local-first flag is stored and before the gate opens,
  // so that one chosen under the old flag is not used once sync starts.
  container_->invalidate(plannerRepositoryProvider);
  container_->setState(migrationGateReadyProvider, true);
  // An error ends the wait too, so entering with the backend unreachable does not wait for a sync
  // that cannot run. A test that needs a running sync checks syncState() afterwards.
  spinUntil([&] { return syncState().status == SyncStatus::syncing || syncState().status == SyncStatus::error; });
}

// Sync stops and the gate closes while the user is still signed in, so neither works on under a
// missing user. This method itself clears neither the rows nor the stored owner.
void SyncStack::signOut() {
  container_->read(syncServiceProvider)->stopRealtimeSync();
  container_->setState(migrationGateReadyProvider, false);
  await(auth_->signOut());
}

QString SyncStack::uid() const {
  const auto user = auth_->currentUser();
  return user ? user->uid : QString();
}

PlannerRepositoryInterface& SyncStack::repository() { return *container_->read(plannerRepositoryProvider); }

SyncState SyncStack::syncState() { return container_->read(syncProvider); }

SyncNotifier& SyncStack::notifier() { return *container_->notifier(syncProvider); }

SyncService& SyncStack::service() { return *container_->read(syncServiceProvider); }

void SyncStack::settle() {
  SyncService& sync = service();
  const QString id = uid();
  // One kind of work can cause the other: an accepted write may come back as a change to apply,
  // and an apply may leave something to push. One quiet moment is therefore not enough, and the
  // checks are repeated.
  for (int round = 0; round < 3; ++round) {
    spinUntil([&] { return sync.pendingPushCount() == 0 && sync.pendingApplyCount() == 0; });
    if (!id.isEmpty()) await(clients_->clientFor(id)->waitForPendingWrites());
  }
}

// Time block a1 gets the key "timeBlocks/a1". The prefixes are literals here but come from the
// cloudlayout names in cloudPlannerData(); if the two differ, every entry of that collection is
// reported as missing on both sides.
std::map<QString, Json> localPlannerData(AppDatabase& database) {
  return await(database.run([](SqlSession& s) {
    std::map<QString, Json> out;
    for (const auto& r : s.select<LocalTimeBlock>()) {
      out[QStringLiteral("timeBlocks/") + r.id] =
          Json{{"title", toStd(r.title)},        {"category", toStd(r.category)}, {"priority", r.priority},
               {"startAt", toStd(r.startAt)},    {"endAt", toStd(r.endAt)},       {"startAtMs", r.startAtMs},
               {"endAtMs", r.endAtMs},           {"status", toStd(r.status)},     {"createdAt", toStd(r.createdAt)},
               {"updatedAt", toStd(r.updatedAt)}};
    }
    for (const auto& r : s.select<LocalCycle>()) {
      // The two list columns hold JSON text and are parsed, so they compare by content and not by
      // spacing.
      out[QStringLiteral("cycles/") + r.id] =
          Json{{"cycleIndex", r.cycleIndex},       {"title", toStd(r.title)},
               {"startDate", toStd(r.startDate)},  {"endDate", toStd(r.endDate)},
               {"status", toStd(r.status)},        {"goal", toStd(r.goal)},
               {"goalTodos", listOf(r.goalTodos)}, {"habitItems", listOf(r.habitItems)},
               {"createdAt", toStd(r.createdAt)},  {"updatedAt", toStd(r.updatedAt)}};
    }
    for (const auto& r : s.select<LocalWeeklyTemplate>()) {
      out[QStringLiteral("weeklyTemplates/") + r.id] = Json{{"data", mapOf(r.data)}, {"updatedAt", toStd(r.updatedAt)}};
    }
    for (const auto& r : s.select<LocalSleepData>()) {
      out[QStringLiteral("sleep/") + r.id] =
          Json{{"date", toStd(r.date)}, {"hours", r.hours}, {"updatedAt", toStd(r.updatedAt)}};
    }
    for (const auto& r : s.select<LocalReview>()) {
      // This reserved id shares the table with the reviews and would otherwise be compared as one.
      if (r.id == QStringLiteral("__settings__")) continue;
      out[QStringLiteral("reviews/") + r.id] = Json{{"data", mapOf(r.data)}, {"updatedAt", toStd(r.updatedAt)}};
    }
    return out;
  }));
}

// Each collection is a separate awaited query, so the result is one consistent picture only if
// nothing writes meanwhile; call settle() on the devices first.
std::map<QString, Json> cloudPlannerData(firestore::FirestoreClient& owner, const QString& uid) {
  std::map<QString, Json> out;
  for (const QString& collection : cloudlayout::plannerCollections()) {
    const firestore::QuerySnapshot snapshot = await(owner.getCollection(cloudlayout::userCollection(uid, collection)));
    for (const auto& doc : snapshot.documents) {
      const Json& d = doc.data();
      Json value;
      if (collection == cloudlayout::kTimeBlocks) {
        value = pick(d, {"title", "category", "priority", "startAt", "endAt", "startAtMs", "endAtMs", "status",
                         "createdAt", "updatedAt"});
      } else if (collection == cloudlayout::kCycles) {
        value = pick(d, {"cycleIndex", "title", "startDate", "endDate", "status", "goal", "goalTodos", "habitItems",
                         "createdAt", "updatedAt"});
      } else if (collection == cloudlayout::kSleep) {
        value = pick(d, {"date", "hours", "updatedAt"});
      } else {
        // Here the whole document is the data, its own updatedAt included; that field is repeated
        // beside it to match the column of the local row.
        value = Json{{"data", d}, {"updatedAt", d.contains("updatedAt") ? d["updatedAt"] : Json()}};
      }
      out[collection + QLatin1Char('/') + doc.id()] = value;
    }
  }
  return out;
}

QString plannerDataDifference(const std::map<QString, Json>& a, const std::map<QString, Json>& b) {
  QStringList differences;
  for (const auto& [key, value] : a) {
    auto other = b.find(key);
    if (other == b.end()) {
      differences << key + QStringLiteral(" only in the first");
    } else if (!sameJson(value, other->second)) {
      differences << key + QStringLiteral(": ") + QString::fromStdString(value.dump()) + QStringLiteral(" vs ") +
                         QString::fromStdString(other->second.dump());
    }
  }
  // Shared keys were compared in the first pass, so this one looks only for keys missing from the
  // first map.
  for (const auto& [key, value] : b) {
    if (!a.count(key)) differences << key + QStringLiteral(" only in the second");
  }
  // The surplus is counted before the list is cut: 8 differences give the first 5 and "and 3
  // more".
  if (differences.size() > 5) {
    const qsizetype more = differences.size() - 5;
    differences = differences.mid(0, 5);
    differences << QStringLiteral("and %1 more").arg(more);
  }
  return differences.join(QStringLiteral("; "));
}

}  // namespace tarvo::testing
