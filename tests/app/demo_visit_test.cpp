// A visitor's whole way through the demo on the application as the host starts it, against the local
// backend (Authentication and Firestore emulators, the backend stand-in, the test keyring): the landing
// page, wheeled down to the persona cards; a card's button; the welcome; home in demo mode with the banner;
// the way out through the banner's button and its confirmation, ending signed out on "/login". And a user
// of this device, whose planner lives in the local store, visiting a demo: every write the screens try is
// refused or dropped, the store and the persona's documents stay as they were, the demo session survives a
// restart, every way out ends on "/login", and the user finds their rows again. No log line carries a token.

#include "core/composition/planner_repository_provider.h"
#include "core/pages/app_scope.h"
#include "core/pages/page_state.h"
#include "core/session/auth_providers.h"
#include "core/theme/theme_mode_provider.h"
#include "core/widgets/message_bar.h"
#include "data/local/connection/app_database.h"
#include "features/auth/services/auth_service.h"
#include "features/cycle/presentation/cycle_page_state.h"
#include "features/daily/presentation/daily_page_state.h"
#include "features/demo/presentation/demo_shell.h"
#include "features/review/presentation/review_page_state.h"
#include "features/weekly/presentation/weekly_page_state.h"
#include "platform/firebase/auth/auth_client.h"
#include "platform/firebase/firestore/firestore_client.h"
#include "platform/router/app_router.h"
#include "support/async.h"
#include "support/backend_fixtures.h"
#include "support/emulator_hosts.h"
#include "support/log_capture.h"
#include "support/screen_harness.h"
#include "support/sqlite_file.h"
#include "tarvo_test_paths.h"

#include "support/qt_printers.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickView>
#include <QTemporaryDir>
#include <QTest>
#include <QWheelEvent>

namespace tarvo {
namespace {

using testing::itemsNamed;
using testing::spinUntil;

// A fresh HOME whose only settings are the local backend's.
class LocalBackendHome {
 public:
  LocalBackendHome() {
    set("HOME", home_.path());
    set("XDG_CONFIG_HOME", home_.path() + "/config");
    set("XDG_DATA_HOME", home_.path() + "/data");
    const QString config = home_.path() + "/backend.json";
    QFile file(config);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(QStringLiteral(R"({"firebase": {"projectId": "%1", "apiKey": "demo-api-key",)"
                              R"( "appId": "1:000000000000:ios:0000000000000000"}})")
                   .arg(testing::kLocalProjectId)
                   .toUtf8());
    file.close();
    set("TARVO_BACKEND_CONFIG", config);
    set("FIREBASE_AUTH_EMULATOR_HOST", testing::authEmulatorHost());
    set("FIRESTORE_EMULATOR_HOST", testing::firestoreEmulatorHost());
    set("TARVO_BACKEND_STANDIN_HOST", testing::backendStandinHost());
    for (const char* name : {"TARVO_FIREBASE_API_KEY", "TARVO_FIREBASE_APP_ID", "TARVO_FIREBASE_PROJECT_ID"}) {
      saved_.emplace_back(name, qgetenv(name));
      qunsetenv(name);
    }
  }
  QString path() const { return home_.path(); }
  ~LocalBackendHome() {
    for (const auto& [name, value] : saved_) {
      if (value.isNull())
        qunsetenv(name.constData());
      else
        qputenv(name.constData(), value);
    }
  }

 private:
  void set(const char* name, const QString& value) {
    saved_.emplace_back(name, qgetenv(name));
    qputenv(name, value.toUtf8());
  }

  QTemporaryDir home_;
  std::vector<std::pair<QByteArray, QByteArray>> saved_;
};

// Every row of every table of the local store, as "table|column values", sorted.
QStringList storeRows(const QString& path) {
  testing::SqliteFile file(path);
  QStringList out;
  for (const QString& table : file.tableNames()) {
    for (const QStringList& row : file.rows(QStringLiteral("SELECT * FROM \"%1\"").arg(table)))
      out << table + QLatin1Char('|') + row.join(QLatin1Char('|'));
  }
  out.sort();
  return out;
}

// The store's rows once they hold `mustContain` and stay the same over a second (the sync of the last
// write has settled).
QStringList settledStoreRows(const QString& path, const QString& mustContain) {
  QStringList last;
  for (int i = 0; i < 30; ++i) {
    QStringList now = storeRows(path);
    if (now == last && now.join(QLatin1Char('\n')).contains(mustContain)) return now;
    last = std::move(now);
    spinUntil([] { return false; }, 1000);
  }
  return {};
}

// The persona's documents in the cloud store (the user document and its five collections), as
// "path data", read with the signed-in demo account's own token.
QStringList personaDocuments(const std::shared_ptr<AuthClient>& auth, const QString& uid) {
  firestore::ClientSettings settings;
  settings.projectId = testing::kLocalProjectId;
  settings.emulatorHost = testing::firestoreEmulatorHost();
  firestore::FirestoreClient store(settings, [auth](bool force) { return auth->getIdToken(force); });
  const firestore::DocumentReference user(QStringLiteral("users/") + uid);
  QStringList out;
  const firestore::DocumentSnapshot userDoc = testing::await(store.getDocument(user));
  if (userDoc.exists()) out << user.path() + QLatin1Char(' ') + QString::fromStdString(userDoc.data().dump());
  for (const char* collection : {"cycles", "weeklyTemplates", "timeBlocks", "sleep", "reviews"}) {
    const firestore::QuerySnapshot docs =
        testing::await(store.getCollection(user.collection(QString::fromLatin1(collection))));
    for (const firestore::DocumentSnapshot& doc : docs.documents)
      out << doc.reference().path() + QLatin1Char(' ') + QString::fromStdString(doc.data().dump());
  }
  return out;
}

// The application root in a window, driven with mouse and wheel events.
class App {
 public:
  App() {
    view.engine()->addImportPath(QStringLiteral(TARVO_QML_IMPORT_DIR));
    view.setResizeMode(QQuickView::SizeRootObjectToView);
    QQmlComponent component(view.engine());
    component.setData("import TarvoApp\nTarvoPlannerApp {}\n", QUrl("qrc:/test/main.qml"));
    root = qobject_cast<QQuickItem*>(component.create());
    EXPECT_TRUE(root) << component.errorString().toStdString();
    if (!root) return;
    view.setContent(QUrl(), &component, root);
    view.resize(1280, 820);
    view.show();
  }
  ~App() { delete root; }

  AppRouter& router() { return *AppScope::forEngine(view.engine())->router(); }
  ProviderContainer& container() { return *AppScope::forEngine(view.engine())->container(); }
  std::shared_ptr<AuthClient> auth() { return container().read(firebaseAuthProvider); }
  QString databasePath() { return container().read(appDatabaseProvider)->filePath(); }
  QString uid() {
    const std::optional<AuthUser> user = auth()->currentUser();
    return user ? user->uid : QString();
  }
  // The state object of the page on top (the first of its type in the scene).
  // (Pages are reached through the visual tree: a page's QObject parent need not be in the window.)
  template <typename State>
  State* page(QQuickItem* under = nullptr) {
    if (!under) under = view.contentItem();
    for (QObject* child : under->children()) {
      if (auto* state = qobject_cast<State*>(child)) return state;
    }
    for (QQuickItem* item : under->childItems()) {
      if (State* state = page<State>(item)) return state;
    }
    return nullptr;
  }
  // The first item of that name shown with all its parents, or null.
  QQuickItem* find(const QString& name) {
    for (QQuickItem* item : itemsNamed(view.contentItem(), name)) {
      bool shown = true;
      for (QQuickItem* p = item; p; p = p->parentItem()) shown = shown && p->isVisible();
      if (shown) return item;
    }
    return nullptr;
  }
  bool waitFor(const QString& name, int timeoutMs = 30000) {
    return spinUntil([&] { return find(name) != nullptr; }, timeoutMs);
  }
  void click(const QString& name) {
    QQuickItem* item = find(name);
    ASSERT_TRUE(item) << "nothing named " << name.toStdString() << " to click";
    // A view still moving after a wheel would carry the item away from the press.
    for (QPointF last(-1, -1); item->mapToScene({0, 0}) != last;) {
      last = item->mapToScene({0, 0});
      spinUntil([] { return false; }, 100);
    }
    QTest::mouseClick(&view, Qt::LeftButton, {}, item->mapToScene({item->width() / 2, item->height() / 2}).toPoint());
    spinUntil([] { return false; }, 20);
  }
  // Waits for the start-up; a session an earlier test left in the keyring is signed out first.
  bool startSignedOut() {
    if (!spinUntil([&] { return root->property("ready").toBool(); }, 30000)) return false;
    // The saved session comes from the keyring after the start-up: wait for the gate's first answer (the
    // landing page, or a user) before deciding.
    if (!spinUntil([&] { return !uid().isEmpty() || find(QStringLiteral("landingHero")); }, 30000)) return false;
    if (!uid().isEmpty()) testing::await(container().read(authServiceProvider)->signOut());
    return go(QStringLiteral("/"));
  }
  // Clicks the field and types `text` into it; true once the field holds it (a press that came before the
  // field took input is made again).
  bool type(const QString& name, const QString& text) {
    for (int attempt = 0; attempt < 3; ++attempt) {
      click(name);
      QQuickItem* field = find(name);
      if (!field) return false;
      field->setProperty("text", QString());
      for (const QChar c : text) QTest::keyClick(&view, c.toLatin1());  // the tests type plain ASCII
      if (spinUntil([&] { return field->property("text").toString() == text; }, 1000)) return true;
    }
    return false;
  }
  bool go(const QString& location, const QString& expected = QString()) {
    router().go(location);
    return spinUntil([&] { return router().location() == (expected.isEmpty() ? location : expected); }, 10000);
  }
  // The landing page wheeled down until the persona cards have appeared; then a card's button. Returns
  // the persona opened (empty when it did not get there).
  QString openPersonaFromLanding() {
    if (!waitFor("landingHero")) return {};
    // The sections below the hero are made after the page's first frame.
    if (!spinUntil([&] {
          QQuickItem* sections = find("landingLowerSections");
          return sections && sections->property("status").toInt() == 1;  // Loader.Ready
        }))
      return {};
    QQuickItem* personas = find("personasReveal");
    if (!personas || !wheelUntil([&] { return personas->property("revealed").toBool(); })) return {};
    spinUntil([] { return false; }, 500);  // its fade-in
    if (!wheelIntoView("personaButton")) return {};
    click("personaButton");
    if (!spinUntil([&] { return router().location().startsWith("/demo?persona="); })) return {};
    return router().location().mid(QStringLiteral("/demo?persona=").size());
  }
  // Wheels down until the item of that name is wholly above the window's bottom edge.
  bool wheelIntoView(const QString& name) {
    return wheelUntil([&] {
      QQuickItem* item = find(name);
      return item && item->mapToScene({0, item->height()}).y() < view.height();
    });
  }
  // Wheels down over the middle of the window until `done`, at most `limit` notches.
  bool wheelUntil(const std::function<bool()>& done, int limit = 80) {
    const QPointF middle(view.width() / 2.0, view.height() / 2.0);
    for (int i = 0; i < limit && !done(); ++i) {
      QWheelEvent event(middle, view.mapToGlobal(middle), QPoint(), QPoint(0, -120), Qt::NoButton, Qt::NoModifier,
                        Qt::NoScrollPhase, false);
      wheelTime_ += 40;
      event.setTimestamp(wheelTime_);  // a view measures its speed from the stamps
      QGuiApplication::sendEvent(&view, &event);
      spinUntil([] { return false; }, 40);
    }
    return done();
  }

  QQuickView view;
  QQuickItem* root = nullptr;

 private:
  quint64 wheelTime_ = 1000;
};

TEST(DemoVisitTest, FromTheLandingPageIntoADemoAndBackOutToSignIn) {
  LocalBackendHome home;
  testing::LogCapture log;
  App app;
  ASSERT_TRUE(app.root);
  ASSERT_TRUE(app.startSignedOut());

  // The persona cards appear once wheeled above the line; the first card's button opens its demo.
  const QString persona = app.openPersonaFromLanding();
  ASSERT_FALSE(persona.isEmpty());

  // The session starts against the stand-in; home opens only after the welcome is closed.
  ASSERT_TRUE(app.waitFor("demoWelcomeExplore")) << "persona " << persona.toStdString();
  EXPECT_TRUE(app.router().location().startsWith("/demo"));
  app.click("demoWelcomeExplore");
  ASSERT_TRUE(spinUntil([&] { return app.router().location() == "/home"; }, 10000));
  ASSERT_TRUE(app.waitFor("demoBannerText"));
  EXPECT_TRUE(app.find("demoExitButton"));

  // Out through the banner's button: confirm, sign out, "/login".
  app.click("demoBannerButton");
  ASSERT_TRUE(app.waitFor("demoExitLeave", 5000));
  app.click("demoExitLeave");
  ASSERT_TRUE(spinUntil([&] { return app.router().location() == "/login"; }, 10000));
  EXPECT_FALSE(app.find("demoBannerText"));

  // "/" shows the landing page again.
  app.router().go(QStringLiteral("/"));
  ASSERT_TRUE(app.waitFor("landingHero", 5000));

  for (const QString& line : log.lines()) {
    EXPECT_FALSE(line.contains("eyJ")) << "a token in the log: " << line.toStdString();
  }
}

// Finishes a demo start: the welcome, then home with the banner of the persona's read-only account.
void exploreDemo(App& app) {
  ASSERT_TRUE(app.waitFor("demoWelcomeExplore")) << app.router().location().toStdString();
  app.click("demoWelcomeExplore");
  ASSERT_TRUE(spinUntil([&] { return app.router().location() == "/home"; }, 10000));
  ASSERT_TRUE(app.waitFor("demoBannerText"));
  ASSERT_TRUE(DemoShell::forEngine(app.view.engine())->view()->demoReadOnly());
}

TEST(DemoVisitTest, ALocalFirstUsersPlannerOutlastsADemoVisit) {
  LocalBackendHome home;
  testing::LogCapture log;
  auto app = std::make_unique<App>();
  ASSERT_TRUE(app->root);
  ASSERT_TRUE(app->startSignedOut());

  // A user of this device signs up: their planner lives in the local store; they add a block of their own.
  const QString email = testing::uniqueEmail(QStringLiteral("demo-visit"));
  const QString password = QStringLiteral("a long password 42");
  ASSERT_TRUE(app->go(QStringLiteral("/login")));
  ASSERT_TRUE(app->waitFor("loginModeSwitch"));
  app->click("loginModeSwitch");
  ASSERT_TRUE(app->type("loginEmail", email));
  ASSERT_TRUE(app->type("loginPassword", password));
  ASSERT_TRUE(app->type("loginConfirm", password));
  app->click("loginSubmit");
  // The gate on "/" copies the account into the local store, then shows home.
  ASSERT_TRUE(app->waitFor("homeTitle")) << log.lines().join('\n').toStdString();
  const QString owner = app->uid();
  ASSERT_FALSE(owner.isEmpty());
  std::shared_ptr<PreferencesStore> prefs = app->container().read(sharedPrefsProvider);
  ASSERT_TRUE(spinUntil([&] { return isUserLocalFirst(*prefs, owner); }));
  const QDateTime nine = QDate::currentDate().startOfDay().addSecs(9 * 3600);
  testing::await(
      currentPlannerRepository(app->container())
          ->createTimeBlock(QStringLiteral("Thesis chapter"), QStringLiteral("work"), nine, nine.addSecs(90 * 60), 5));
  const QString database = app->databasePath();
  const QStringList rows = settledStoreRows(database, QStringLiteral("Thesis chapter"));
  ASSERT_FALSE(rows.isEmpty()) << "the block never settled in the local store";

  // A sample card of home: the switch is confirmed, the user is signed out before the demo's sign-in.
  QStringList users;
  AuthSubscription watch =
      app->auth()->authStateChanges([&](const std::optional<AuthUser>& user) { users << (user ? user->uid : "-"); });
  ASSERT_TRUE(app->waitFor("sampleCard"));
  ASSERT_TRUE(app->wheelIntoView("sampleCard"));
  app->click("sampleCard");
  ASSERT_TRUE(app->waitFor("sampleConfirmButton", 5000));
  app->click("sampleConfirmButton");
  ASSERT_TRUE(spinUntil([&] { return app->router().location().startsWith("/demo?persona="); }, 10000));
  ASSERT_NO_FATAL_FAILURE(exploreDemo(*app));
  const QString visitor = app->uid();
  ASSERT_NE(visitor, owner);
  ASSERT_GE(users.size(), 3) << users.join(' ').toStdString();
  EXPECT_EQ(users.first(), owner);
  EXPECT_EQ(users.indexOf("-"), 1) << users.join(' ').toStdString();
  EXPECT_EQ(users.last(), visitor);
  watch = AuthSubscription();
  const QStringList documents = personaDocuments(app->auth(), visitor);
  ASSERT_TRUE(documents.join('\n').contains("/timeBlocks/")) << "the persona has no sample blocks";

  // Every guarded write of the screens shows the read-only notice, one notice per write.
  AppScope* shell = AppScope::forEngine(app->view.engine());
  std::shared_ptr<MessageBarState> bar = app->container().read(messageBarProvider);
  struct GuardedWrite {
    const char* location;
    std::function<void(App&)> write;
  };
  const auto editorSave = [](App& a) {
    ASSERT_TRUE(a.waitFor("blockTitleField", 5000));
    ASSERT_TRUE(a.type("blockTitleField", QStringLiteral("A visitor's block")));
    a.click("blockSaveButton");
  };
  const std::vector<GuardedWrite> guarded = {
      {"/weekly",
       [&](App& a) {
         ASSERT_TRUE(a.waitFor("blockTitle")) << "the persona's blocks are not on the week";
         a.page<WeeklyPageState>()->openCell(2, 40, 4);
         editorSave(a);
       }},
      {"/daily",
       [&](App& a) {
         ASSERT_TRUE(spinUntil([&] { return a.page<DailyPageState>()->loaded(); }));
         a.page<DailyPageState>()->openCell(40);
         editorSave(a);
       }},
      {"/cycle",
       [](App& a) {
         ASSERT_TRUE(spinUntil([&] { return !a.page<CyclePageState>()->loading(); }));
         a.page<CyclePageState>()->saveSettings();
       }},
      {"/review-week",
       [](App& a) {
         ASSERT_TRUE(spinUntil([&] { return !a.page<ReviewPageState>()->loading(); }));
         auto* answer = qobject_cast<ReviewTextField*>(a.page<ReviewPageState>()->answers().constFirst());
         answer->edited(QStringLiteral("A visitor's answer"), 18, false);
       }},
  };
  for (const GuardedWrite& g : guarded) {
    SCOPED_TRACE(g.location);
    ASSERT_TRUE(app->go(QString::fromLatin1(g.location)));
    ASSERT_NO_FATAL_FAILURE(g.write(*app));
    ASSERT_TRUE(spinUntil([&] { return bar->showing(); }, 10000));
    EXPECT_TRUE(bar->persistent());
    EXPECT_EQ(bar->text(), DemoShell::forEngine(app->view.engine())->view()->readOnlyMessage());
    EXPECT_EQ(bar->actionLabel(), shell->isKorean() ? QStringLiteral("회원가입") : QStringLiteral("Sign Up"));
    EXPECT_EQ(bar->queuedCount(), 0);
    bar->dismiss();
  }

  // Saves no guard covers (section texts, habits) are dropped by the read-only repository.
  ASSERT_TRUE(app->go(QStringLiteral("/weekly")));
  ASSERT_TRUE(spinUntil([&] { return !app->page<WeeklyPageState>()->loading(); }));
  WeeklyPageState* weekly = app->page<WeeklyPageState>();
  weekly->saveItemText(weekly->weekKey(), QStringLiteral("dontForget"), 0, QStringLiteral("A visitor's note"));
  weekly->flushPendingSaves();
  ASSERT_TRUE(app->go(QStringLiteral("/cycle")));
  ASSERT_TRUE(spinUntil([&] { return !app->page<CyclePageState>()->loading(); }));
  app->page<CyclePageState>()->editHabit(0, QStringLiteral("A visitor's habit"));
  app->page<CyclePageState>()->finishHabitEditing();
  spinUntil([] { return false; }, 1500);
  EXPECT_FALSE(bar->showing()) << bar->text().toStdString();

  // Nothing changed: the persona's documents, the local store, the owner and the preferences.
  EXPECT_EQ(personaDocuments(app->auth(), visitor), documents);
  EXPECT_EQ(storeRows(database), rows);
  EXPECT_EQ(prefs->getString(QStringLiteral("current_db_owner_uid")), owner);
  for (const QString& key : prefs->keys()) EXPECT_FALSE(key.contains(visitor)) << key.toStdString();

  // The store's rules refuse a direct write with the demo account's token.
  {
    firestore::ClientSettings settings;
    settings.projectId = testing::kLocalProjectId;
    settings.emulatorHost = testing::firestoreEmulatorHost();
    std::shared_ptr<AuthClient> auth = app->auth();
    firestore::FirestoreClient store(settings, [auth](bool force) { return auth->getIdToken(force); });
    try {
      testing::await(store.merge(firestore::DocumentReference(QStringLiteral("users/") + visitor),
                                 Json{{"displayName", "a visitor"}}));
      ADD_FAILURE() << "the store accepted a write of the demo account";
    } catch (const firestore::FirestoreError& e) {
      EXPECT_EQ(e.code(), firestore::ErrorCode::PermissionDenied);
    }
  }

  // A restart restores the demo session from the keyring: the gate lets it through, the store is untouched.
  app.reset();
  app = std::make_unique<App>();
  ASSERT_TRUE(app->root);
  ASSERT_TRUE(spinUntil([&] { return app->root->property("ready").toBool(); }, 30000));
  ASSERT_TRUE(spinUntil([&] { return app->uid() == visitor; }, 10000));
  prefs = app->container().read(sharedPrefsProvider);
  ASSERT_TRUE(app->go(QStringLiteral("/home")));
  ASSERT_TRUE(app->waitFor("demoBannerText"));
  EXPECT_EQ(storeRows(database), rows);

  // Every way out ends signed out on "/login": the banner's button, the exit button, the notice's action.
  struct WayOut {
    const char* what;
    std::function<void(App&)> press;
  };
  const std::vector<WayOut> waysOut = {
      {"banner", [](App& a) { a.click("demoBannerButton"); }},
      {"exit button", [](App& a) { a.click("demoExitButton"); }},
      {"notice action",
       [](App& a) {
         ASSERT_TRUE(a.go(QStringLiteral("/cycle")));
         ASSERT_TRUE(spinUntil([&] { return !a.page<CyclePageState>()->loading(); }));
         a.page<CyclePageState>()->saveSettings();
         ASSERT_TRUE(a.waitFor("messageBarAction", 10000));
         a.click("messageBarAction");
       }},
  };
  for (size_t i = 0; i < waysOut.size(); ++i) {
    SCOPED_TRACE(waysOut[i].what);
    if (i > 0) {
      // Back into a demo from the landing page: nobody is signed in, so nothing is asked.
      ASSERT_TRUE(app->go(QStringLiteral("/")));
      ASSERT_FALSE(app->openPersonaFromLanding().isEmpty());
      ASSERT_NO_FATAL_FAILURE(exploreDemo(*app));
    }
    ASSERT_NO_FATAL_FAILURE(waysOut[i].press(*app));
    ASSERT_TRUE(app->waitFor("demoExitLeave", 5000));
    app->click("demoExitLeave");
    ASSERT_TRUE(spinUntil([&] { return app->router().location() == "/login"; }, 10000));
    EXPECT_TRUE(app->uid().isEmpty());
    EXPECT_FALSE(app->find("demoBannerText"));
  }
  ASSERT_TRUE(app->go(QStringLiteral("/")));
  ASSERT_TRUE(app->waitFor("landingHero", 5000));

  // The user signs in again and finds their planner as they left it.
  ASSERT_TRUE(app->go(QStringLiteral("/login")));
  ASSERT_TRUE(app->waitFor("loginEmail"));
  ASSERT_TRUE(app->type("loginEmail", email));
  ASSERT_TRUE(app->type("loginPassword", password));
  app->click("loginSubmit");
  ASSERT_TRUE(app->waitFor("homeTitle")) << app->router().location().toStdString() << "\n"
                                         << log.lines().mid(log.lines().size() - 15).join('\n').toStdString();
  EXPECT_EQ(app->uid(), owner);
  EXPECT_EQ(prefs->getString(QStringLiteral("current_db_owner_uid")), owner);
  const QList<PlannerTimeBlock> blocks =
      testing::await(currentPlannerRepository(app->container())->getTimeBlocksForDay(QDate::currentDate()));
  EXPECT_TRUE(std::any_of(blocks.begin(), blocks.end(),
                          [](const PlannerTimeBlock& b) { return b.title == QStringLiteral("Thesis chapter"); }));
  EXPECT_TRUE(storeRows(database).join('\n').contains("Thesis chapter"));

  for (const QString& line : log.lines()) {
    EXPECT_FALSE(line.contains("eyJ")) << "a token in the log: " << line.toStdString();
  }
  testing::await(app->container().read(authServiceProvider)->signOut());  // the keyring is shared
}

}  // namespace
}  // namespace tarvo
