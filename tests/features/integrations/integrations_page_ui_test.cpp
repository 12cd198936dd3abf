#include "core/composition/planner_repository_provider.h"
#include "core/external_sync/google_calendar_providers.h"
#include "core/widgets/message_bar.h"
#include "data/repositories/local_planner_repository.h"
#include "features/integrations/application/integrations_controller.h"
#include "platform/backend_config_provider.h"
#include "platform/background/background_task_scheduler.h"

#include "core/external_sync/calendar_test_env.h"
#include "support/fake_systemctl.h"
#include "support/log_capture.h"
#include "support/screenshots.h"
#include "support/ui_harness.h"

#include <gtest/gtest.h>

#include <QLockFile>
#include <QTemporaryDir>
#include <QQuickItem>

namespace tarvo {
namespace {

using testing::UiHarness;
using testing::UiHarnessOptions;

// The harness clock starts here, so blocks put on kNow.date() are the ones "sync today" picks up,
// whatever day the tests run.
const QDateTime kNow(QDate(2026, 3, 30), QTime(9, 0));

// The integrations screen over a real SQLite file, its calendar adapter signed in to the loopback Google
// stand-in (or signed in nowhere).
struct IntegrationsUi {
  explicit IntegrationsUi(QString locale = "en", Json claims = Json::object(), bool googleSignedIn = true,
                          bool dark = false, QSize size = QSize(900, 760), std::vector<ProviderOverride> extra = {})
      : signIn(googleSignedIn ? google.signedIn("me@example.com") : std::make_shared<testing::StandinGoogleSignIn>()),
        ui(UiHarnessOptions{.now = kNow,
                            .windowSize = size,
                            .locale = std::move(locale),
                            .claims = std::move(claims),
                            .dark = dark,
                            .overrides = withAdapter(std::move(extra))}) {
    // Loaded in the body, once all members exist: the page may build the calendar adapter, whose
    // override reads signIn and google.
    ui.loadPage("IntegrationsSettingsPage");
  }

  std::vector<ProviderOverride> withAdapter(std::vector<ProviderOverride> extra) {
    extra.insert(extra.begin(), googleCalendarAdapterProvider.overrideWith([this](Ref&) {
      return std::make_shared<GoogleCalendarAdapter>(signIn, google.apiBase());
    }));
    return extra;
  }
  // Null when the screen has no such item, which several tests use as the check itself. switchOn()
  // and enabled() dereference the result, so they need an item that is on the screen.
  QQuickItem* item(const char* name) { return ui.find(QString::fromLatin1(name)); }
  bool switchOn() { return item("googleCalendarSwitch")->property("checked").toBool(); }
  bool enabled(const char* name) { return item(name)->property("enabled").toBool(); }
  std::shared_ptr<MessageBarState> bar() { return ui.container().read(messageBarProvider); }
  // Empty when no message is shown. Tests wait for it to become non-empty, so an earlier message
  // must be dismissed first or the wait ends at once on the old text.
  QString message() { return bar()->current() ? bar()->current()->text : QString(); }
  // The block lasts one hour on the day of kNow, so hour can be at most 22: for 23 the end would
  // be QTime(24, 0), which is not a valid time.
  void addBlock(const QString& title, int hour) {
    testing::await(ui.repository()->createTimeBlock(title, "growth", QDateTime(kNow.date(), QTime(hour, 0)),
                                                    QDateTime(kNow.date(), QTime(hour + 1, 0)), 2));
  }
  // Counts events under the same address that the constructor signs in with; another account's
  // events would not show up here.
  int liveEvents() { return int(google.google.liveEvents("me@example.com").size()); }

  testing::LoopbackGoogle google;
  // Shared with the adapter. A test changes the sign-in state by assigning into the object;
  // pointing this member at a new one would not reach an adapter that is already built.
  std::shared_ptr<testing::StandinGoogleSignIn> signIn;
  UiHarness ui;
};

TEST(IntegrationsPageUi, SwitchingOnAndOffFollowsTheStoredState) {
  IntegrationsUi s;
  EXPECT_FALSE(s.switchOn());
  EXPECT_FALSE(s.enabled("syncTodayButton"));
  EXPECT_FALSE(s.enabled("appleCalendarSwitch"));

  s.ui.click(s.item("googleCalendarSwitch"));
  ASSERT_TRUE(s.ui.waitFor([&] { return s.ui.container().read(googleCalendarConnectedProvider); }));
  // The provider changes first; settling lets the page catch up before its items are read.
  s.ui.settle();
  EXPECT_TRUE(s.switchOn());
  EXPECT_TRUE(s.enabled("syncTodayButton"));
  EXPECT_EQ(s.ui.preferences().getBool("google_calendar_connected_u1"), true);
  EXPECT_EQ(s.ui.preferences().getBool("google_calendar_needs_reconnect_u1"), false);
  // The background flush is scheduled: a user timer every 15 minutes running the host with the task.
  const auto scheduler = s.ui.container().read(backgroundTaskSchedulerProvider);
  const QString task = s.ui.container().read(backendConfigProvider)->calendarSyncTaskName;
  QFile timer(scheduler->timerFile(task));
  ASSERT_TRUE(timer.open(QIODevice::ReadOnly));
  EXPECT_TRUE(timer.readAll().contains("OnUnitActiveSec=15min"));
  QFile service(scheduler->serviceFile(task));
  ASSERT_TRUE(service.open(QIODevice::ReadOnly));
  // The newline at the end of the expected text pins the task name as the last thing on its line
  // in the service file.
  EXPECT_TRUE(service.readAll().contains(" --background-task \"" + task.toUtf8() + "\"\n"));

  // A row for "b", which has no block behind it, gives the disconnect something to clear; without
  // it the count of 0 below would hold even if the queue were left alone.
  testing::await(s.ui.container().read(externalSyncQueueStoreProvider)->enqueue("b", kNow, "upsert"));
  s.ui.click(s.item("googleCalendarSwitch"));
  // Off once the disconnect has emptied the queue and the switch is no longer busy.
  ASSERT_TRUE(s.ui.waitFor([&] { return s.enabled("googleCalendarSwitch"); }));
  s.ui.settle();
  EXPECT_FALSE(s.switchOn());
  EXPECT_EQ(s.ui.file().integer("SELECT COUNT(*) FROM local_external_sync_queue"), 0);
  EXPECT_FALSE(QFile::exists(scheduler->timerFile(task)));
  EXPECT_FALSE(QFile::exists(scheduler->serviceFile(task)));
}

// What systemd refuses when the export's timer is set up is said on the screen, in the user's language,
// until systemd accepts the next change.
TEST(IntegrationsPageUi, WhatSystemdRefusesIsSaidUntilItAcceptsAgain) {
  for (const char* locale : {"en", "ko"}) {
    SCOPED_TRACE(locale);
    testing::FakeSystemctl systemctl;
    // Unit files go into a temporary folder, made anew for each locale, so no run sees the timer
    // of another or touches the user's own systemd folder.
    QTemporaryDir units;
    // Only the folder and the program path are replaced. The scheduler keeps its own runSystemctl,
    // so the test also covers how a refused command turns into the text on the screen, which names
    // the command and then the reason.
    auto scheduler = std::make_shared<BackgroundTaskScheduler>(
        BackgroundTaskScheduler::Options{.unitFolder = units.filePath("systemd/user"),
                                         .program = "/opt/tarvo/bin/TarvoPlanner",
                                         .systemctl = &BackgroundTaskScheduler::runSystemctl});
    IntegrationsUi s(locale, Json::object(), true, false, QSize(900, 760),
                     {backgroundTaskSchedulerProvider.overrideWithValue(scheduler)});
    // The item does not exist at all while there is no problem, so its absence is checked, not an
    // empty text.
    EXPECT_FALSE(s.item("backgroundProblemText")) << "nothing failed yet";
    systemctl.failWith("1 Failed to connect to bus: No medium found");
    s.ui.click(s.item("googleCalendarSwitch"));
    ASSERT_TRUE(s.ui.waitFor([&] { return s.item("backgroundProblemText") != nullptr; }));
    EXPECT_EQ(s.item("backgroundProblemText")->property("text").toString(),
              QString::fromUtf8(std::string_view(locale) == "en" ? "systemd refused the background export's timer: "
                                                                  : "백그라운드 내보내기 예약을 systemd가 거절했습니다: ") +
                  "systemctl --user daemon-reload: Failed to connect to bus: No medium found");
    EXPECT_TRUE(s.switchOn()) << "the export itself is on; only its background run is missing";

    systemctl.failWith("");
    // This second click switches the export off, so the change that clears the text must also
    // leave no task scheduled.
    s.ui.click(s.item("googleCalendarSwitch"));
    ASSERT_TRUE(s.ui.waitFor([&] { return s.item("backgroundProblemText") == nullptr; }));
    EXPECT_FALSE(scheduler->isScheduled(s.ui.container().read(backendConfigProvider)->calendarSyncTaskName));
  }
}

TEST(IntegrationsPageUi, SwitchAndReconnectFlagFollowTheSignedInUser) {
  IntegrationsUi s;
  // The two users get opposite flags: u1 is connected and needs no reconnect, u2 is the reverse. A
  // value carried over from the other user therefore fails in either direction.
  InMemoryPreferencesStore& prefs = s.ui.preferences();
  prefs.setBool(googleCalendarConnectedKeyForUid("u1"), true);
  prefs.setBool(GoogleCalendarReconnectStore::keyForUid("u1"), false);
  prefs.setBool(googleCalendarConnectedKeyForUid("u2"), false);
  prefs.setBool(GoogleCalendarReconnectStore::keyForUid("u2"), true);
  // The holders were built for u1 before its flags were stored: a sign-in again takes them.
  struct Step {
    const char* uid;  // none: signed out
    bool connected;
    bool needsReconnect;
  };
  // Signing out comes right after u2, whose reconnect flag is true, so the expected false, false
  // shows that the flag does not outlast its user. The last two steps show that the stored flags
  // survive the sign-out: u1 reads true, false again and u2 false, true.
  const std::vector<Step> steps = {
      {"u1", true, false}, {"u2", false, true}, {nullptr, false, false}, {"u1", true, false}, {"u2", false, true}};
  // Each step checks the providers and then the page, so a failure tells whether the state or only
  // its display is out of step. The sync button has to follow the connected flag, not the
  // reconnect flag: for u2 it is disabled.
  for (const Step& step : steps) {
    if (step.uid) {
      s.ui.auth().signIn(testing::FakeAuthClient::user(step.uid, QString(step.uid) + "@example.org"));
    } else {
      s.ui.auth().signOutNow();
    }
    s.ui.settle();
    const QString who = step.uid ? step.uid : "nobody";
    EXPECT_EQ(s.ui.container().read(googleCalendarConnectedProvider), step.connected) << who.toStdString();
    EXPECT_EQ(s.ui.container().read(googleCalendarNeedsReconnectProvider), step.needsReconnect) << who.toStdString();
    EXPECT_EQ(s.switchOn(), step.connected) << who.toStdString();
    EXPECT_EQ(s.enabled("syncTodayButton"), step.connected) << who.toStdString();
  }
}

TEST(IntegrationsPageUi, CancelledConnectLeavesTheSwitchOffWithAMessage) {
  for (const char* locale : {"en", "ko"}) {
    IntegrationsUi s(locale, Json::object(), /*googleSignedIn=*/false);
    // No account is signed in, so the connect cannot complete; the message is the sign that it has
    // ended.
    s.ui.click(s.item("googleCalendarSwitch"));
    ASSERT_TRUE(s.ui.waitFor([&] { return !s.message().isEmpty(); }));
    s.ui.settle();
    EXPECT_FALSE(s.switchOn()) << locale;
    EXPECT_EQ(s.message(),
              QString::fromUtf8(locale == std::string("ko") ? "Google Calendar 연동을 완료하지 못했습니다."
                                                            : "Could not complete Google Calendar connection."));
    EXPECT_TRUE(s.enabled("googleCalendarSwitch"));  // not busy any more
  }
}

TEST(IntegrationsPageUi, DemoAccountSeesTheNoticeAndNothingEnabled) {
  IntegrationsUi s("en", Json{{"demoReadOnly", true}});
  s.ui.waitFor([&] { return s.item("integrationsDemoNotice") != nullptr; });
  ASSERT_NE(s.item("integrationsDemoNotice"), nullptr);
  EXPECT_FALSE(s.enabled("googleCalendarSwitch"));
  EXPECT_FALSE(s.enabled("syncTodayButton"));
  const auto controller = s.ui.container().read(integrationsControllerProvider);
  // Calls the controller directly, past the disabled button, to show that the demo rule does not
  // rest on the screen alone. ADD_FAILURE is reached only when the call throws nothing.
  try {
    testing::await(controller->syncTodayBlocks());
    ADD_FAILURE();
  } catch (const IntegrationsDemoError& e) {
    EXPECT_STREQ(e.what(), "Google Calendar sync is unavailable for demo accounts.");
  }
}

TEST(IntegrationsPageUi, SyncTodayReportsWrittenAndFailedBlocks) {
  IntegrationsUi s;
  // Sets the connected state directly, without the connect a click would run, so no message from
  // connecting is there to be mistaken for the sync's result.
  s.ui.container().setState(googleCalendarConnectedProvider, true);
  s.addBlock("Unchanged", 9);
  s.addBlock("Fails", 10);
  s.ui.settle();
  s.ui.click(s.item("syncTodayButton"));
  ASSERT_TRUE(s.ui.waitFor([&] { return s.message() == "2 synced / 0 failed"; }));
  // Clears "2 synced / 0 failed", so that the next wait for a message can only end on the second
  // sync's result.
  s.bar()->dismiss();

  // Now one block is unchanged, one edited (its replace answered with 500) and one new.
  const QList<PlannerTimeBlock> blocks = testing::await(s.ui.repository()->getTimeBlocksForDay(kNow.date()));
  // Only the title changes; the id and times stay, so the second sync has to replace the event it
  // wrote before, and the log line expected below can name the block by the same id.
  testing::await(
      s.ui.repository()->updateTimeBlock(blocks[1].id, "Fails now", "growth", blocks[1].startAt, blocks[1].endAt, 2));
  s.addBlock("New", 11);
  s.google.google.scriptCalendarError(500, "backendError");
  // The button has to be enabled again after the first sync, or the next click would do nothing.
  ASSERT_TRUE(s.ui.waitFor([&] { return s.enabled("syncTodayButton"); }));
  // Started after the first sync, so the exact comparison of log lines below covers the second one
  // alone.
  testing::LogCapture logs;
  s.ui.click(s.item("syncTodayButton"));
  ASSERT_TRUE(s.ui.waitFor([&] { return !s.message().isEmpty(); }));
  // The unchanged block and the new one make 2 synced; the edited one makes 1 failed. An unchanged
  // block thus counts as synced, and one failure does not stop the blocks after it.
  EXPECT_EQ(s.message(), "2 synced / 1 failed");
  // Two events come from the first sync and one from the new block. The failed replace leaves its
  // old event in place, so it still counts.
  EXPECT_EQ(s.liveEvents(), 3);
  EXPECT_EQ(logs.linesStartingWith("syncTodayBlocks: "), QStringList{"syncTodayBlocks: block " + blocks[1].id +
                                                                     " failed: CalendarApiError(500, backendError): "
                                                                     "backendError"});
  // A server error is not a refusal of access, so it must not ask the user to reconnect.
  EXPECT_FALSE(s.ui.preferences().getBool("google_calendar_needs_reconnect_u1").value_or(false));
  EXPECT_EQ(s.ui.file().integer("SELECT COUNT(*) FROM local_external_sync_queue"), 0);
}

// A 403 for a missing permission is counted against the block like other failures. Unlike an
// expired session, it leaves the reconnect flag alone and shows the plain count.
TEST(IntegrationsPageUi, RefusedScopeCountsAsFailedWithoutTheFlag) {
  IntegrationsUi s;
  s.ui.container().setState(googleCalendarConnectedProvider, true);
  s.addBlock("A", 9);
  s.ui.settle();
  s.google.google.scriptCalendarError(403, "insufficientPermissions", 2);
  s.ui.click(s.item("syncTodayButton"));
  ASSERT_TRUE(s.ui.waitFor([&] { return !s.message().isEmpty(); }));
  EXPECT_EQ(s.message(), "0 synced / 1 failed");
  EXPECT_FALSE(s.ui.container().read(googleCalendarNeedsReconnectProvider));
}

TEST(IntegrationsPageUi, ExpiredGoogleSessionShowsTheLastingReconnectMessage) {
  IntegrationsUi s("en", Json::object(), /*googleSignedIn=*/false);
  s.ui.container().setState(googleCalendarConnectedProvider, true);
  s.addBlock("A", 9);
  s.addBlock("B", 10);
  s.ui.settle();
  s.ui.click(s.item("syncTodayButton"));
  ASSERT_TRUE(s.ui.waitFor([&] { return !s.message().isEmpty(); }));
  // Both blocks count as failed although nobody is signed in to Google: the totals still cover all
  // of today's blocks, 0 + 2.
  EXPECT_EQ(s.message(), "Google Calendar connection expired. Please reconnect. (0 synced / 2 failed)");
  EXPECT_TRUE(s.bar()->persistent());
  EXPECT_EQ(s.bar()->actionLabel(), "Reconnect");
  EXPECT_TRUE(s.ui.container().read(googleCalendarNeedsReconnectProvider));
  EXPECT_EQ(s.ui.preferences().getBool("google_calendar_needs_reconnect_u1"), true);

  // "Reconnect" runs the switch's connect: with Google signed in again it succeeds and clears the flag.
  *s.signIn = *s.google.signedIn("me@example.com");
  // The adapter shares the object assigned to above, so the action finds a signed-in account
  // without the adapter being built again.
  s.bar()->triggerAction();
  ASSERT_TRUE(s.ui.waitFor([&] { return !s.ui.container().read(googleCalendarNeedsReconnectProvider); }));
  EXPECT_EQ(s.ui.preferences().getBool("google_calendar_needs_reconnect_u1"), false);
}

// With no blocks there is nothing to send, so the missing Google session goes unnoticed: the
// result is the plain 0 and 0, not the expired message that the same sign-in gives when blocks
// exist.
TEST(IntegrationsPageUi, NoBlocksTodayReportsZeroEvenWithoutGoogle) {
  IntegrationsUi s("ko", Json::object(), /*googleSignedIn=*/false);
  s.ui.container().setState(googleCalendarConnectedProvider, true);
  s.ui.settle();
  s.ui.click(s.item("syncTodayButton"));
  ASSERT_TRUE(s.ui.waitFor([&] { return !s.message().isEmpty(); }));
  EXPECT_EQ(s.message(), QString::fromUtf8("0개 동기화 완료 / 0개 실패"));
}

// Another process holding the database's calendar writer lock: the flush sends nothing and keeps the rows
// (one log line, not one per flush); once the lock is free the next flush takes it and writes them.
TEST(CalendarWriterLock, FlushWaitsForTheLockOfAnotherWriter) {
  IntegrationsUi s;
  s.ui.preferences().setBool("is_local_first_user_u1", true);
  s.ui.container().setState(googleCalendarConnectedProvider, true);
  const auto local =
      std::dynamic_pointer_cast<LocalPlannerRepository>(s.ui.container().read(localPlannerRepositoryProvider));
  ASSERT_TRUE(local);
  // The block goes in through the local repository and its queue row is added by hand on the next
  // line; the flush then has exactly one row to keep or to write.
  const QString id =
      testing::await(local->insertTimeBlock("Deep work", "growth", kNow.addSecs(3600), kNow.addSecs(7200), 2));
  testing::await(s.ui.container().read(externalSyncQueueStoreProvider)->enqueue(id, kNow, "upsert"));
  // Has to be the very path the flush locks, the database file's path plus this suffix. With
  // another name the lock below would block nothing, and the first flush would send the row.
  const QString lockPath = s.ui.database().filePath() + ".calendar.lock";
  // A second QLockFile on the same path is refused even within one process, so this object can
  // play the other writer.
  QLockFile other(lockPath);
  // A timeout of 0 tries once without waiting, so the test fails at once if something already
  // holds the lock.
  ASSERT_TRUE(other.tryLock(0));

  const CalendarQueueFlush flush = s.ui.container().read(googleCalendarQueueFlushProvider);
  testing::LogCapture logs;
  // Two flushes against the held lock, yet one log line is expected: the second has to stay silent
  // while keeping the row just the same.
  testing::await(flush());
  testing::await(flush());
  EXPECT_EQ(
      logs.linesStartingWith("Calendar export: "),
      QStringList{"Calendar export: another process writes this calendar queue (" + lockPath + "); rows stay queued"});
  EXPECT_EQ(s.liveEvents(), 0);
  EXPECT_EQ(s.ui.file().integer("SELECT COUNT(*) FROM local_external_sync_queue"), 1);

  other.unlock();
  testing::await(flush());
  EXPECT_EQ(s.liveEvents(), 1);
  EXPECT_EQ(s.ui.file().integer("SELECT COUNT(*) FROM local_external_sync_queue"), 0);
  // Held from now on: another writer cannot take it.
  QLockFile later(lockPath);
  // Refused although the flush has finished: the lock belongs to the process's flush from its
  // first success on, not to a single run.
  EXPECT_FALSE(later.tryLock(0));
}

TEST(IntegrationsScreenshots, OffOnBusyDemoAndLastingMessage) {
  const UiHarnessOptions base{.now = kNow, .windowSize = QSize(900, 760)};
  auto withAdapter = [](UiHarnessOptions o, std::shared_ptr<testing::LoopbackGoogle> google,
                        std::shared_ptr<GoogleSignInClient> signIn) {
    o.overrides.push_back(googleCalendarAdapterProvider.overrideWith(
        [google, signIn](Ref&) { return std::make_shared<GoogleCalendarAdapter>(signIn, google->apiBase()); }));
    return o;
  };
  auto google = std::make_shared<testing::LoopbackGoogle>();
  auto signedOut = std::make_shared<testing::StandinGoogleSignIn>();
  testing::shootEveryLook("integrations-off", withAdapter(base, google, signedOut),
                          [](UiHarness& ui) { ui.loadPage("IntegrationsSettingsPage"); });
  // Switched on as stored for the user: the state holder takes it again at the first sign-in event.
  auto switchedOn = [](UiHarness& ui) {
    // Sets both the stored flag and the live state: with the state alone, a sign-in event would
    // read the preference again and switch the export off before the picture.
    ui.preferences().setBool(googleCalendarConnectedKeyForUid("u1"), true);
    ui.container().setState(googleCalendarConnectedProvider, true);
  };
  testing::shootEveryLook("integrations-on", withAdapter(base, google, signedOut), [&](UiHarness& ui) {
    switchedOn(ui);
    ui.loadPage("IntegrationsSettingsPage");
  });
  // Google refused access to the switched-on export: the card offers Reconnect.
  testing::shootEveryLook("integrations-needs-reconnect", withAdapter(base, google, signedOut), [&](UiHarness& ui) {
    switchedOn(ui);
    ui.preferences().setBool(GoogleCalendarReconnectStore::keyForUid("u1"), true);
    ui.container().setState(googleCalendarNeedsReconnectProvider, true);
    ui.loadPage("IntegrationsSettingsPage");
    // The button appears only once the page has taken up the flag; without the wait the picture
    // could show the card before that.
    ASSERT_TRUE(ui.waitFor([&] { return ui.find("googleCalendarReconnectButton") != nullptr; }));
  });
  testing::shootEveryLook("integrations-busy",
                          withAdapter(base, google, std::make_shared<testing::HangingGoogleSignIn>()),
                          [](UiHarness& ui) {
                            ui.loadPage("IntegrationsSettingsPage");
                            // This client leaves the connect unfinished, so there is no end to
                            // wait for: a short run is enough for the page to show its busy state.
                            ui.click(ui.find("googleCalendarSwitch"));
                            ui.runFor(50);
                          });
  UiHarnessOptions demo = withAdapter(base, google, signedOut);
  // Set on a separate copy of the options, so the reconnect picture below is still taken with an
  // ordinary account.
  demo.claims = Json{{"demoReadOnly", true}};
  testing::shootEveryLook("integrations-demo", demo, [](UiHarness& ui) {
    ui.loadPage("IntegrationsSettingsPage");
    ui.runFor(50);
  });
  testing::shootEveryLook("integrations-reconnect-message", withAdapter(base, google, signedOut), [&](UiHarness& ui) {
    switchedOn(ui);
    // The block is needed for this picture: with none today, the sync would report zero counts
    // even when signed out, and the lasting reconnect message would not come.
    testing::await(ui.repository()->createTimeBlock("A", "growth", QDateTime(kNow.date(), QTime(10, 0)),
                                                    QDateTime(kNow.date(), QTime(11, 0)), 2));
    ui.loadPage("IntegrationsSettingsPage");
    ui.settle();
    ui.click(ui.find("syncTodayButton"));
    // Waits for the bar itself and not for a text, so the step does not depend on the language of
    // the picture.
    ASSERT_TRUE(ui.waitFor([&] { return ui.container().read(messageBarProvider)->showing(); }));
    ui.runFor(400);
  });
}

}  // namespace
}  // namespace tarvo
