// A visitor's whole way through the demo on the application as the host starts it, against the local
// backend (Authentication and Firestore emulators, the backend stand-in): the landing page, wheeled down to
// the persona cards; a card's button; the welcome; home in demo mode with the banner; the way out through
// the banner's button and its confirmation, ending signed out on "/login". No log line carries a token.

#include "app/app_scope.h"
#include "platform/router/app_router.h"
#include "support/async.h"
#include "support/backend_fixtures.h"
#include "support/emulator_hosts.h"
#include "support/log_capture.h"
#include "support/screen_harness.h"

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
    QTest::mouseClick(&view, Qt::LeftButton, {}, item->mapToScene({item->width() / 2, item->height() / 2}).toPoint());
    spinUntil([] { return false; }, 20);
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
  ASSERT_TRUE(spinUntil([&] { return app.root->property("ready").toBool(); }, 30000));
  EXPECT_EQ(app.router().location(), "/");

  // The persona cards appear once wheeled above the line; the first card's button opens its demo.
  ASSERT_TRUE(app.waitFor("landingHero"));
  QQuickItem* personas = app.find("personasReveal");
  ASSERT_TRUE(personas);
  ASSERT_TRUE(app.wheelUntil([&] { return personas->property("revealed").toBool(); }));
  spinUntil([] { return false; }, 500);  // its fade-in
  ASSERT_TRUE(app.wheelUntil([&] {
    QQuickItem* button = app.find("personaButton");
    return button && button->mapToScene({0, button->height()}).y() < app.view.height();
  }));
  app.click("personaButton");
  ASSERT_TRUE(spinUntil([&] { return app.router().location().startsWith("/demo?persona="); }));
  const QString persona = app.router().location().mid(QStringLiteral("/demo?persona=").size());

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

}  // namespace
}  // namespace tarvo
