#pragma once

#include "data/services/firebase_bootstrap.h"
#include "platform/preferences.h"
#include "platform/providers/provider_container.h"
#include "support/fake_auth_client.h"
#include "support/fake_clock.h"

#include <QByteArray>
#include <QList>
#include <QPointer>
#include <QQmlError>
#include <QQuickView>
#include <QTemporaryDir>

#include <memory>
#include <vector>

class QQuickItem;

namespace tarvo {
class AppDatabase;
}

namespace tarvo::testing {

// Screens of the module in an offscreen window whose engine has the application's scope attached, over
// a container of real and fake parts that a test extends with its own overrides (later ones win):
//   - preferences: an in-memory store;
//   - the local database: a real SQLite file in a temporary folder (closed when the harness ends);
//   - the backend start-up: the one given, or one that has started;
//   - Firebase Authentication: a FakeAuthClient (nobody signed in);
//   - the clock: a FakeClock standing at the given time;
//   - the system appearance: one without a desktop bus (light);
//   - the fonts: the application's bundled fonts, all registered, "Noto Sans KR" the default family.
// QML warnings of the engine are collected; a screen that loads cleanly leaves none.
class ScreenHarness {
 public:
  explicit ScreenHarness(FirebaseBootstrap* backend = nullptr, std::vector<ProviderOverride> overrides = {},
                         QDateTime now = QDateTime(QDate(2026, 4, 15), QTime(9, 30)));
  ~ScreenHarness();
  ScreenHarness(const ScreenHarness&) = delete;
  ScreenHarness& operator=(const ScreenHarness&) = delete;

  // Creates the QML text (e.g. "import TarvoApp\nWeeklyPage {}\n") as the window's content, 900 x 700,
  // and shows it. Null (with a test failure) when it does not load. The harness deletes it at the end
  // unless the test did.
  QQuickItem* load(const QByteArray& qml);

  QQuickView& view() { return view_; }
  QQmlEngine& engine() { return *view_.engine(); }
  ProviderContainer& container() { return *container_; }
  const std::shared_ptr<ProviderContainer>& containerPointer() const { return container_; }
  FakeAuthClient& auth() { return *auth_; }
  FakeClock& clock() { return *clock_; }
  InMemoryPreferencesStore& preferences() { return *preferences_; }
  const std::shared_ptr<AppDatabase>& database() const { return database_; }
  const QList<QQmlError>& warnings() const { return warnings_; }
  QStringList warningTexts() const;

 private:
  QTemporaryDir dir_;
  std::unique_ptr<FirebaseBootstrap> ownBackend_;
  std::shared_ptr<InMemoryPreferencesStore> preferences_ = std::make_shared<InMemoryPreferencesStore>();
  std::shared_ptr<FakeAuthClient> auth_ = std::make_shared<FakeAuthClient>();
  std::shared_ptr<FakeClock> clock_;
  std::shared_ptr<AppDatabase> database_;
  std::shared_ptr<ProviderContainer> container_;
  QList<QQmlError> warnings_;
  QQuickView view_;
  QPointer<QQuickItem> root_;
};

// Items of the visual tree below `root` (itself included) with the object name, in tree order.
QList<QQuickItem*> itemsNamed(QQuickItem* root, const QString& name);

}  // namespace tarvo::testing
