// The account settings page rendered in every look (support/screenshots.h) without a QML warning: a
// password account with a nickname and the calendar badge, a Google account, and a demo account.

#include "core/external_sync/google_calendar_providers.h"
#include "features/account/application/account_profile_providers.h"
#include "support/screenshots.h"

#include <gtest/gtest.h>

#include <QTimeZone>

namespace tarvo {
namespace {

using testing::UiHarness;
using testing::UiHarnessOptions;

// The profile is taken by value, so the coroutine owns its copy and does not depend on the
// caller's variable.
QCoro::Task<AccountProfileData> ready(AccountProfileData profile) { co_return profile; }

UiHarnessOptions withProfile(AccountProfileData profile, Json claims = Json::object()) {
  UiHarnessOptions options;
  options.claims = std::move(claims);
  // The real notifier is started with a ready result in place of a backend read. The lambda
  // captures the profile by value because it runs after this function has returned.
  options.overrides = {accountProfileProvider.overrideWith([profile](Ref&) {
    return AccountProfileNotifier::start(ready(profile), QStringLiteral("accountProfileProvider"));
  })};
  return options;
}

void showPage(UiHarness& ui) {
  // A failed assertion leaves this function, not the test that called it.
  ASSERT_TRUE(ui.loadPage(QStringLiteral("AccountSettingsPage")));
  ui.runFor(100);
}

TEST(AccountScreenshots, PasswordGoogleAndDemoAccounts) {
  AccountProfileData password;
  password.email = QStringLiteral("mina.park@example.com");
  password.displayName = QStringLiteral("Mina");
  password.providerIds = {kPasswordProviderId};
  // 03:30 UTC falls on January 9 in zones from three and a half hours behind UTC to far east of
  // it, which keeps the joined date steady there.
  password.creationTime = QDateTime(QDate(2026, 1, 9), QTime(3, 30), Qt::UTC);
  testing::shootEveryLook(QStringLiteral("account-password"), withProfile(password), showPage);
  // The lower half: the integrations button with its reconnect dot, the legal pages, deletion, sign-out.
  testing::shootEveryLook(QStringLiteral("account-password-lower"), withProfile(password), [](UiHarness& ui) {
    showPage(ui);
    ui.container().setState(googleCalendarNeedsReconnectProvider, true);
    QObject* flickable = ui.find(QStringLiteral("accountScroll"))->property("contentItem").value<QObject*>();
    ASSERT_TRUE(flickable);
    // The largest scroll offset is the content height less the visible height: 1400 of content in
    // a view of 600 scrolls to 800.
    flickable->setProperty("contentY",
                           flickable->property("contentHeight").toReal() - flickable->property("height").toReal());
    ui.runFor(100);
  });

  AccountProfileData google;
  google.email = QStringLiteral("jo.kim@gmail.example");
  // No nickname and no creation time are set, so this account shows the page without a name and
  // with the joined date taken from the created-at text.
  google.providerIds = {kGoogleProviderId};
  google.createdAt = QStringLiteral("2025-11-30T23:10:00.000Z");
  testing::shootEveryLook(QStringLiteral("account-google"), withProfile(google), showPage);

  AccountProfileData demo;
  demo.email = QStringLiteral("developer@demo.tarvo.example");
  demo.displayName = QStringLiteral("Developer");
  demo.providerIds = {kPasswordProviderId};
  demo.creationTime = QDateTime(QDate(2025, 6, 1), QTime(9, 0), Qt::UTC);
  // The claim is what marks this as a demo account; its profile has the same shape as the password
  // account's.
  testing::shootEveryLook(QStringLiteral("account-demo"), withProfile(demo, Json{{"demoReadOnly", true}}), showPage);
}

}  // namespace
}  // namespace tarvo
