// The migration gate on the real QML scene over a real SQLite file, against the Firestore emulator (through
// a proxy that can cut the connection): the copy's progress, home or the pending-deletion screen, the flags
// after the next frame, the repair screen after a copy that failed half-way (the local store exactly as
// before) and its Retry, the blank-local check, a demo account, a local-first user starting offline, and a
// returning user who reaches home before the cloud answers (a deletion requested elsewhere found behind it).

#include "core/composition/planner_repository_provider.h"
#include "core/session/account_deletion_pending_provider.h"
#include "core/session/auth_providers.h"
#include "core/sync/local_reset.h"
#include "core/sync/migration_gate_ready_provider.h"
#include "core/sync/migration_service.h"
#include "core/theme/theme_mode_provider.h"
#include "data/services/cloud_document_layout.h"
#include "data/services/firestore_clients_provider.h"
#include "features/auth/presentation/migration_gate_page_state.h"
#include "support/emulator_clients.h"
#include "support/emulator_hosts.h"
#include "support/log_capture.h"
#include "support/qt_printers.h"
#include "support/sync_harness.h"
#include "support/sync_stack.h"
#include "support/tcp_proxy.h"
#include "support/ui_harness.h"

#include <gtest/gtest.h>

#include <QImage>

namespace tarvo {
namespace {

using namespace firestore;
using testing::await;
using testing::FakeAuthClient;

const QString kProject = QStringLiteral("demo-tarvo-migration-gate");
const QString kStamp = QStringLiteral("2026-03-30T00:00:00.000Z");
const QString kOwnerKey = QStringLiteral("current_db_owner_uid");

struct GateOptions {
  QString uid = QStringLiteral("g") + generateDocumentId();
  QString locale = QStringLiteral("en");
  bool dark = false;
};

class Gate {
 public:
  explicit Gate(GateOptions options = {})
      : uid(options.uid), ui(harnessOptions(options.locale, options.dark, auth, clients)) {
    auth->setTokenProject(kProject);
  }

  // Opens the gate for the user (as the authentication gate does for a signed-in user).
  void open() {
    auth->signIn(FakeAuthClient::user(uid, uid + QStringLiteral("@example.org")));
    page = ui.loadPage(QStringLiteral("MigrationGatePage"));
    ASSERT_TRUE(page);
    state = page->findChild<MigrationGatePageState*>();
    ASSERT_TRUE(state);
  }
  QString view() const { return state ? state->view() : QStringLiteral("<no gate>"); }
  bool waitForView(const QString& wanted, int timeoutMs = 30000) {
    return ui.waitFor([&] { return view() == wanted && !state->running(); }, timeoutMs);
  }
  QString text(const QString& name) {
    QQuickItem* item = ui.find(name);
    return item ? item->property("text").toString() : QStringLiteral("<missing %1>").arg(name);
  }

  void put(const QString& collection, const QString& id, Json data) {
    await(owner->set(cloudlayout::userCollection(uid, collection).document(id), std::move(data)));
  }
  // Cloud data in all five collections: fields missing, a tombstone, a sleep day whose "dayKey" and "date"
  // differ.
  void putPlannerData() {
    await(owner->set(cloudlayout::userDocument(uid), Json{{"uid", toStd(uid)}}));
    put(cloudlayout::kCycles, "cycle_1", Json{{"cycleIndex", 1}, {"goal", "run"}, {"updatedAt", toStd(kStamp)}});
    put(cloudlayout::kWeeklyTemplates, "2026-03-30", Json{{"note", "calm"}, {"createdAt", toStd(kStamp)}});
    put(cloudlayout::kTimeBlocks, "b1",
        Json{{"title", "deep work"}, {"startAt", "2026-03-30T09:00:00.000Z"}, {"endAt", "2026-03-30T10:00:00.000Z"}});
    put(cloudlayout::kTimeBlocks, "gone", testing::fullBlockDocument("gone", "old", 1774861200000LL));
    await(owner->merge(cloudlayout::timeBlockDocument(uid, "gone"), Json{{"status", "deleted"}}));
    put(cloudlayout::kSleep, "2026-03-31", Json{{"dayKey", "2026-03-31"}, {"date", "2026-04-01"}, {"hours", 6.5}});
    put(cloudlayout::kReviews, "2026-03-30", Json{{"answers", {{"q1", "fine"}}}});
  }
  // The store already belongs to the user and holds a row of its own (as after a new account's seed).
  void ownStoreWithARow() {
    ui.preferences().setString(kOwnerKey, uid);
    await(ui.database().upsert(LocalSleepCompanion::insert("2026-01-01", "2026-01-01", kStamp)));
  }
  std::map<QString, Json> local() { return testing::localPlannerData(ui.database()); }
  std::optional<bool> flag(const QString& key) { return ui.preferences().getBool(key); }
  bool gateReady() { return ui.container().read(migrationGateReadyProvider); }

  const QString uid;
  std::shared_ptr<FakeAuthClient> auth = std::make_shared<FakeAuthClient>();
  std::shared_ptr<testing::TcpProxy> proxy = std::make_shared<testing::TcpProxy>(testing::firestoreEmulatorHost());
  std::shared_ptr<FirestoreClients> clients = testing::emulatorClients(auth, kProject, QString(), proxy->address());
  testing::UiHarness ui;
  std::unique_ptr<FirestoreClient> owner = testing::ownerClient(kProject);
  QQuickItem* page = nullptr;
  MigrationGatePageState* state = nullptr;

 private:
  static testing::UiHarnessOptions harnessOptions(QString locale, bool dark,
                                                  const std::shared_ptr<FakeAuthClient>& auth,
                                                  const std::shared_ptr<FirestoreClients>& clients) {
    testing::UiHarnessOptions options;
    options.locale = std::move(locale);
    options.dark = dark;
    options.uid = std::nullopt;
    options.overrides = {
        firebaseAuthProvider.overrideWithValue(std::shared_ptr<AuthClient>(auth)),
        firestoreClientsProvider.overrideWithValue(clients),
        // Reads fail within seconds once the connection is cut.
        migrationServiceProvider.overrideWith([](Ref& ref) {
          return std::make_shared<MigrationService>(ref.watch(appDatabaseProvider), ref.watch(sharedPrefsProvider),
                                                    ref.watch(firestoreClientsProvider), systemClock(),
                                                    MigrationService::Options{std::chrono::seconds(3)});
        }),
    };
    return options;
  }
};

TEST(MigrationGateUiTest, ANewDeviceCopiesTheCloudDataWithProgressThenOpensHomeAndSetsTheFlagsAfterAFrame) {
  Gate gate;
  gate.putPlannerData();
  // Another user's store: reset before the copy.
  gate.ui.preferences().setString(kOwnerKey, QStringLiteral("someone-else"));
  await(gate.ui.database().upsert(LocalSleepCompanion::insert("2025-01-01", "2025-01-01", kStamp)));

  QStringList captions;
  double barAtThird = -1;
  bool readyWhenDone = true;
  gate.open();
  QObject::connect(gate.state, &MigrationGatePageState::changed, gate.page, [&] {
    if (gate.state->view() != QStringLiteral("progress")) {
      if (gate.state->view() == QStringLiteral("home")) readyWhenDone = gate.gateReady();
      return;
    }
    const QString caption = gate.text("migrationProgressCaption");
    if (gate.state->hasProgress() && (captions.isEmpty() || captions.last() != caption)) captions << caption;
    if (caption == QStringLiteral("Time Blocks (3/5)")) {
      barAtThird = gate.ui.find("migrationProgressBar")->property("value").toDouble();
    }
  });
  EXPECT_EQ(gate.view(), "progress");
  EXPECT_TRUE(gate.ui.find("migrationBusy")) << "an indeterminate indicator before the first step";
  EXPECT_EQ(gate.text("migrationTitle"), "Migrating data...");

  ASSERT_TRUE(gate.waitForView("home")) << gate.view().toStdString();
  EXPECT_EQ(captions, QStringList({"Cycles (1/5)", "Weekly Templates (2/5)", "Time Blocks (3/5)", "Sleep (4/5)",
                                   "Reviews (5/5)"}));
  EXPECT_DOUBLE_EQ(barAtThird, 0.6);
  EXPECT_FALSE(readyWhenDone) << "the flags wait for the frame that shows home";
  ASSERT_TRUE(gate.ui.waitFor([&] { return gate.gateReady(); }));
  EXPECT_FALSE(gate.ui.container().read(accountDeletionPendingProvider));
  EXPECT_TRUE(gate.ui.screen().warningTexts().isEmpty()) << gate.ui.screen().warningTexts().join('\n').toStdString();
  QQuickItem* destination = gate.ui.find("migrationGateDestination");
  ASSERT_TRUE(destination);
  EXPECT_TRUE(destination->property("source").toString().endsWith("HomePage.qml"));
  EXPECT_EQ(destination->property("status").toInt(), 1) << "home loaded";

  EXPECT_EQ(gate.ui.preferences().getString(kOwnerKey), gate.uid);
  EXPECT_EQ(gate.flag(localFirstKeyForUid(gate.uid)), true);
  EXPECT_EQ(gate.flag(migrationCompleteKeyForUid(gate.uid)), true);
  const auto rows = gate.local();
  EXPECT_EQ(rows.size(), 6u) << "the other user's row is gone, the six documents are in";
  EXPECT_TRUE(rows.count("timeBlocks/gone"));
  EXPECT_TRUE(rows.count("sleep/2026-03-31"));
}

// Documents the planner cannot apply (a start that does not parse, a field of another type, a value the
// client does not read) are left out of the copy: the gate opens on everything else.
TEST(MigrationGateUiTest, DocumentsThatCannotBeCopiedDoNotStopTheGate) {
  Gate gate;
  gate.putPlannerData();
  gate.put(cloudlayout::kTimeBlocks, "bad", Json{{"startAt", "next tuesday"}});
  gate.put(cloudlayout::kTimeBlocks, "typed", Json{{"title", 5}});
  testing::ownerPatchDocument(kProject, cloudlayout::sleepDocument(gate.uid, QDate(2026, 4, 2)).path(),
                              Json{{"where", Json{{"geoPointValue", Json{{"latitude", 1}, {"longitude", 2}}}}}});
  testing::LogCapture log;
  gate.open();
  ASSERT_TRUE(gate.waitForView("home")) << gate.view().toStdString() << " " << gate.text("repairBody").toStdString();
  ASSERT_TRUE(gate.ui.waitFor([&] { return gate.gateReady(); }));
  EXPECT_EQ(gate.flag(localFirstKeyForUid(gate.uid)), true);
  EXPECT_EQ(gate.flag(migrationCompleteKeyForUid(gate.uid)), true);
  EXPECT_EQ(gate.local().size(), 6u) << "the six good documents";
  EXPECT_EQ(log.linesStartingWith("Migration: document skipped ").size(), 3);
}

// A copy that fails half-way leaves the local store exactly as it was (the row of the user's own seed
// included), sets no flag and shows the repair screen; once the cause is gone, Retry copies everything.
TEST(MigrationGateUiTest, ACopyFailingHalfWayLeavesTheStoreAsItWasAndRetryCopiesEverything) {
  struct Case {
    const char* name;
    // Breaks the copy: before the gate opens (`breakBefore`) or once the second collection is in.
    std::function<void(Gate&)> breakBefore;
    bool cutDuringThird;
    std::function<void(Gate&)> mend;
  };
  const std::vector<Case> cases{
      {"a row the local store refuses",
       [](Gate& g) {
         await(g.ui.database().run([](SqlSession& s) {
           s.execute(
               QStringLiteral("CREATE TRIGGER refuse BEFORE INSERT ON local_reviews "
                              "WHEN NEW.id = '2026-03-30' BEGIN SELECT RAISE(ABORT, 'refused'); END"));
         }));
       },
       false,
       [](Gate& g) {
         await(g.ui.database().run([](SqlSession& s) { s.execute(QStringLiteral("DROP TRIGGER refuse")); }));
       }},
      {"the connection cut during the third collection", [](Gate&) {}, true, [](Gate& g) { g.proxy->restore(); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Gate gate;
    gate.putPlannerData();
    gate.ownStoreWithARow();
    c.breakBefore(gate);
    const auto before = gate.local();
    gate.open();
    if (c.cutDuringThird) {
      auto cutOnce = std::make_shared<bool>(false);
      QObject::connect(gate.state, &MigrationGatePageState::changed, gate.page, [&gate, cutOnce] {
        if (*cutOnce || !gate.state->progressCaption().endsWith("(2/5)")) return;
        *cutOnce = true;
        gate.proxy->cut();
      });
    }

    ASSERT_TRUE(gate.waitForView("repair")) << gate.view().toStdString();
    EXPECT_EQ(testing::plannerDataDifference(gate.local(), before), QString());
    EXPECT_FALSE(gate.flag(migrationCompleteKeyForUid(gate.uid)).has_value());
    EXPECT_FALSE(gate.flag(localFirstKeyForUid(gate.uid)).has_value());
    EXPECT_EQ(gate.text("repairTitle"), "Cloud Data Repair Needed");
    EXPECT_TRUE(gate.text("repairBody").startsWith(MigrationGatePageState::downloadFailedMessage("").chopped(3)))
        << gate.text("repairBody").toStdString();
    EXPECT_TRUE(gate.text("repairBody").endsWith(")"));
    gate.ui.runFor(100);
    EXPECT_FALSE(gate.gateReady());

    c.mend(gate);
    // The views in the order the gate showed them: a retry that fails at once (the connection is still
    // coming back) can pass through the progress view and back to repair before the click returns.
    QStringList shown;
    const QObject watching;  // ends the connection before `shown` goes
    QObject::connect(gate.state, &MigrationGatePageState::changed, &watching, [&] {
      if (shown.isEmpty() || shown.last() != gate.view()) shown << gate.view();
    });
    // Retry again while the connection comes back.
    ASSERT_TRUE(gate.ui.waitFor(
        [&] {
          if (gate.view() == "repair" && !gate.state->running()) {
            shown.clear();
            gate.ui.click(gate.ui.find("repairRetryButton"));
            EXPECT_EQ(shown.value(0), "progress") << "the progress view returns at once; shown: "
                                                  << shown.join(", ").toStdString();
            gate.ui.runFor(500);  // the next press is not a double click
          }
          return gate.view() == "home";
        },
        30000));
    ASSERT_TRUE(gate.ui.waitFor([&] { return gate.gateReady(); }));
    EXPECT_EQ(gate.local().size(), 7u) << "the six documents and the row of the user's own";
    EXPECT_EQ(gate.flag(localFirstKeyForUid(gate.uid)), true);
  }
}

// A local-first user whose copy is complete but whose store is blank while the cloud holds documents: the
// repair screen (in Korean its own fixed text), the migration flag removed, so that Retry copies again.
TEST(MigrationGateUiTest, ABlankStoreOfACopiedUserIsSentToRepairAndRetryCopiesAgain) {
  for (const QString& locale : {QStringLiteral("ko"), QStringLiteral("en")}) {
    SCOPED_TRACE(locale.toStdString());
    Gate gate({.locale = locale});
    gate.putPlannerData();
    gate.ui.preferences().setString(kOwnerKey, gate.uid);
    gate.ui.preferences().setBool(localFirstKeyForUid(gate.uid), true);
    gate.ui.preferences().setBool(migrationCompleteKeyForUid(gate.uid), true);
    gate.open();
    ASSERT_TRUE(gate.waitForView("repair"));
    EXPECT_FALSE(gate.flag(migrationCompleteKeyForUid(gate.uid)).has_value());
    if (locale == "ko") {
      EXPECT_EQ(gate.text("repairTitle"), "클라우드 데이터 복구 필요");
      EXPECT_EQ(gate.text("repairBody"),
                "서버에 데이터가 있지만 이 기기 로컬 저장소가 아직 비어 있습니다. 빈 플래너를 열기 전에 다시 "
                "동기화해야 합니다.");
    } else {
      EXPECT_EQ(gate.text("repairBody"), MigrationGatePageState::blankLocalMessage());
    }
    gate.ui.click(gate.ui.find("repairRetryButton"));
    ASSERT_TRUE(gate.waitForView("home"));
    EXPECT_EQ(gate.local().size(), 6u);
  }
}

// The Retry button is drawn filled, in both themes, as the window renders it (the test platform's software
// scene graph included): its fill is the theme's primary colour, not the page behind it.
TEST(MigrationGateUiTest, TheRetryButtonIsDrawnFilledInTheLightAndTheDarkTheme) {
  for (const bool dark : {false, true}) {
    SCOPED_TRACE(dark ? "dark" : "light");
    Gate gate({.dark = dark});
    gate.putPlannerData();
    gate.ui.preferences().setString(kOwnerKey, gate.uid);
    gate.ui.preferences().setBool(localFirstKeyForUid(gate.uid), true);
    gate.ui.preferences().setBool(migrationCompleteKeyForUid(gate.uid), true);
    gate.open();
    ASSERT_TRUE(gate.waitForView("repair"));
    QQuickItem* button = gate.ui.find("repairRetryButton");
    ASSERT_TRUE(button);
    auto* fill = button->property("background").value<QQuickItem*>();
    ASSERT_TRUE(fill);
    const QColor primary = fill->property("color").value<QColor>();
    gate.ui.settle();
    const QImage frame = gate.ui.view().grabWindow();
    if (const QString dir = qEnvironmentVariable("TARVO_SCREENSHOT_DIR"); !dir.isEmpty())
      frame.save(QStringLiteral("%1/gate-repair-button-%2.png").arg(dir, dark ? "dark" : "light"));
    const qreal ratio = frame.devicePixelRatio();
    auto pixel = [&](QPointF windowPos) { return frame.pixelColor((windowPos * ratio).toPoint()); };
    const QColor page = pixel(QPointF(4, 4));
    // Inside the fill, left of the icon and away from the rounded corners.
    const QColor inside = pixel(gate.ui.toWindow(fill, QPointF(4, fill->height() / 2)));
    auto distance = [](QColor a, QColor b) {
      return std::abs(a.red() - b.red()) + std::abs(a.green() - b.green()) + std::abs(a.blue() - b.blue());
    };
    EXPECT_GT(distance(inside, page), 60) << inside.name().toStdString() << " on " << page.name().toStdString();
    EXPECT_LE(distance(inside, primary), 6) << inside.name().toStdString() << " for " << primary.name().toStdString();
  }
}

// The pending-deletion check: a pending request leads to its screen (flag stored, provider set after the
// frame); a stored flag whose request is no longer pending is removed and the gate goes on.
TEST(MigrationGateUiTest, APendingDeletionRequestLeadsToItsScreen) {
  struct Case {
    const char* name;
    bool storedFlag;
    const char* status;
    QString view;
  };
  const std::vector<Case> cases{
      {"request pending", false, "pending", QStringLiteral("pendingDeletion")},
      {"stored flag, request pending", true, "pending", QStringLiteral("pendingDeletion")},
      {"stored flag, request cancelled", true, "cancelled", QStringLiteral("home")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Gate gate;
    await(gate.owner->set(cloudlayout::deletionRequestDocument(gate.uid), Json{{"status", c.status}}));
    if (c.storedFlag) gate.ui.preferences().setBool(deletionPendingKeyForUid(gate.uid), true);
    gate.open();
    ASSERT_TRUE(gate.waitForView(c.view)) << gate.view().toStdString();
    ASSERT_TRUE(gate.ui.waitFor([&] { return gate.gateReady(); }));
    const bool pending = c.view == "pendingDeletion";
    EXPECT_EQ(gate.ui.container().read(accountDeletionPendingProvider), pending);
    EXPECT_EQ(gate.flag(deletionPendingKeyForUid(gate.uid)), pending ? std::optional<bool>(true) : std::nullopt);
    EXPECT_TRUE(gate.ui.find("migrationGateDestination")
                    ->property("source")
                    .toString()
                    .endsWith(pending ? "PendingDeletionScreen.qml" : "HomePage.qml"));
  }
}

// A demo account passes at once: the previous owner's store is not reset.
TEST(MigrationGateUiTest, ADemoAccountPassesWithoutTouchingTheStore) {
  Gate gate({.uid = QStringLiteral("tarvoDemo01Developer00000000")});
  gate.ui.preferences().setString(kOwnerKey, QStringLiteral("owner"));
  await(gate.ui.database().upsert(LocalSleepCompanion::insert("2026-01-01", "2026-01-01", kStamp)));
  const auto before = gate.local();
  gate.open();
  ASSERT_TRUE(gate.waitForView("home"));
  ASSERT_TRUE(gate.ui.waitFor([&] { return gate.gateReady(); }));
  EXPECT_EQ(gate.ui.preferences().getString(kOwnerKey), "owner");
  EXPECT_EQ(testing::plannerDataDifference(gate.local(), before), QString());
  EXPECT_FALSE(gate.flag(localFirstKeyForUid(gate.uid)).has_value());
}

// A local-first user starting with the cloud unreachable opens home on its own rows.
TEST(MigrationGateUiTest, ALocalFirstUserStartingOfflineReachesHomeWithItsRows) {
  Gate gate;
  gate.ownStoreWithARow();
  gate.ui.preferences().setBool(localFirstKeyForUid(gate.uid), true);
  gate.ui.preferences().setBool(migrationCompleteKeyForUid(gate.uid), true);
  const auto before = gate.local();
  gate.proxy->cut();
  gate.open();
  ASSERT_TRUE(gate.waitForView("home", 60000)) << gate.view().toStdString();
  EXPECT_EQ(testing::plannerDataDifference(gate.local(), before), QString());
  EXPECT_EQ(gate.flag(migrationCompleteKeyForUid(gate.uid)), true);
}

// A returning user (the store is the user's copy and holds rows) reaches home while the cloud has not
// answered a single request: the diagnostics and the pending-deletion check run behind the home screen,
// and their failure changes nothing.
TEST(MigrationGateUiTest, AReturningUserReachesHomeBeforeTheCloudAnswers) {
  Gate gate;
  gate.ownStoreWithARow();
  gate.ui.preferences().setBool(localFirstKeyForUid(gate.uid), true);
  gate.ui.preferences().setBool(migrationCompleteKeyForUid(gate.uid), true);
  const auto before = gate.local();
  testing::LogCapture logs;
  gate.proxy->stall();
  gate.open();
  ASSERT_TRUE(gate.waitForView("home")) << gate.view().toStdString();
  ASSERT_TRUE(gate.ui.waitFor([&] { return gate.gateReady(); }));
  EXPECT_TRUE(logs.linesStartingWith(QStringLiteral("[SyncDiagnostics]")).isEmpty())
      << "home waited for the cloud counts";
  EXPECT_TRUE(logs.linesStartingWith(QStringLiteral("[MigrationGate]")).isEmpty())
      << "home waited for the pending-deletion check";
  EXPECT_FALSE(gate.ui.container().read(accountDeletionPendingProvider));

  // The cloud goes away for good: the checks behind home fail and home stays.
  gate.proxy->cut();
  ASSERT_TRUE(gate.ui.waitFor(
      [&] {
        return !logs.linesStartingWith(QStringLiteral("[MigrationGate] Pending deletion check failed (non-blocking): "))
                    .isEmpty();
      },
      60000));
  EXPECT_EQ(logs.linesStartingWith(QStringLiteral("[SyncDiagnostics] reason=migration_gate_start")).size(), 1);
  EXPECT_EQ(gate.view(), "home");
  EXPECT_FALSE(gate.flag(deletionPendingKeyForUid(gate.uid)).has_value());
  EXPECT_FALSE(gate.ui.container().read(accountDeletionPendingProvider));
  EXPECT_EQ(testing::plannerDataDifference(gate.local(), before), QString());
}

// Only a store that this device already holds for the user opens home before the cloud is asked; any other
// stored state runs the steps in order and waits for the cloud's answer (here: a pending deletion, whose
// screen is shown without home first).
TEST(MigrationGateUiTest, HomeOpensFirstOnlyForAStoreThatIsTheUsersCopy) {
  struct Case {
    const char* name;
    bool ownStore, localRow, localFirst, copied, storedDeletionFlag;
    bool homeFirst;
  };
  const std::vector<Case> cases{
      {"the user's copy", true, true, true, true, false, true},
      {"another owner's store", false, true, true, true, false, false},
      {"the user's store, empty", true, false, true, true, false, false},
      {"not marked local-first", true, true, false, true, false, false},
      {"copy not done", true, true, true, false, false, false},
      {"a deletion already known", true, true, true, true, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Gate gate;
    await(gate.owner->set(cloudlayout::deletionRequestDocument(gate.uid), Json{{"status", "pending"}}));
    if (c.ownStore) gate.ui.preferences().setString(kOwnerKey, gate.uid);
    if (c.localRow) await(gate.ui.database().upsert(LocalSleepCompanion::insert("2026-01-01", "2026-01-01", kStamp)));
    if (c.localFirst) gate.ui.preferences().setBool(localFirstKeyForUid(gate.uid), true);
    if (c.copied) gate.ui.preferences().setBool(migrationCompleteKeyForUid(gate.uid), true);
    if (c.storedDeletionFlag) gate.ui.preferences().setBool(deletionPendingKeyForUid(gate.uid), true);
    gate.open();
    QStringList views{gate.view()};
    QObject::connect(gate.state, &MigrationGatePageState::changed, gate.state, [&] {
      if (views.last() != gate.view()) views << gate.view();
    });
    ASSERT_TRUE(gate.ui.waitFor([&] { return gate.view() == "pendingDeletion"; }, 30000))
        << views.join(' ').toStdString();
    EXPECT_EQ(views.contains("home"), c.homeFirst) << views.join(' ').toStdString();
    // The flags follow the next frame: deletion pending (the sync stops on it), and the gate passed.
    ASSERT_TRUE(gate.ui.waitFor([&] { return gate.ui.container().read(accountDeletionPendingProvider); }));
    EXPECT_TRUE(gate.gateReady());
    EXPECT_EQ(gate.flag(deletionPendingKeyForUid(gate.uid)), true);
    EXPECT_TRUE(
        gate.ui.find("migrationGateDestination")->property("source").toString().endsWith("PendingDeletionScreen.qml"));
  }
}

}  // namespace
}  // namespace tarvo
