/*
 * Checks how the dark-or-light preference follows the desktop's settings portal, using a fake
 * portal on a private bus. One connection acts as the client and another as the portal, so calls
 * and signals pass through the bus daemon. The first test moves from a bus without a portal,
 * through a new read for each scheme value, to change signals; the last one uses a connection that
 * cannot open.
 */
#include "core/theme/system_appearance.h"
#include "support/async.h"
#include "support/private_bus.h"

#include <gtest/gtest.h>

#include <QDBusAbstractAdaptor>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QProcess>
#include <QSignalSpy>

namespace tarvo {
namespace {

// The appearance portal as a desktop provides it, on a private bus.
class FakePortal final : public QObject {
  Q_OBJECT
  Q_CLASSINFO("D-Bus Interface", "org.freedesktop.portal.Settings")
 public:
  uint colorScheme = 0;

 public slots:
  // Version 1 of the portal wraps the value twice.
  Q_SCRIPTABLE QDBusVariant Read(const QString& nameSpace, const QString& key) {
    if (nameSpace != "org.freedesktop.appearance" || key != "color-scheme") return QDBusVariant(QVariant());
    return QDBusVariant(QVariant::fromValue(QDBusVariant(QVariant::fromValue(colorScheme))));
  }
};

using testing::PrivateBus;

TEST(SystemAppearanceTest, FollowsThePortalsColourSchemeAndIsLightWithoutOne) {
  PrivateBus bus;
  ASSERT_TRUE(bus.ok()) << "dbus-daemon is needed (scripts/setup installs it)";
  QDBusConnection client = bus.connect("appearance-client");
  ASSERT_TRUE(client.isConnected());

  {
    // No portal on the bus: light, and asking does not fail.
    SystemAppearance appearance(client);
    testing::await(appearance.refresh(2000));
    EXPECT_FALSE(appearance.prefersDark());
  }

  QDBusConnection server = bus.connect("appearance-portal");
  FakePortal portal;
  // The object is registered before the service name, so whoever finds the name also finds the
  // object.
  ASSERT_TRUE(server.registerObject(SystemAppearance::kPortalPath, &portal, QDBusConnection::ExportScriptableSlots));
  ASSERT_TRUE(server.registerService(SystemAppearance::kPortalService));

  struct Case {
    uint scheme;
    bool dark;
  };
  // Only 1 means dark; 2 and 0 both give light. A new object per round keeps one answer from
  // leaking into the next.
  for (const Case c : {Case{1, true}, Case{2, false}, Case{0, false}}) {
    portal.colorScheme = c.scheme;
    SystemAppearance appearance(client);
    testing::await(appearance.refresh(2000));
    EXPECT_EQ(appearance.prefersDark(), c.dark) << "color-scheme " << c.scheme;
  }

  SystemAppearance appearance(client);
  QSignalSpy changed(&appearance, &SystemAppearance::prefersDarkChanged);
  // The signal wraps the number in one variant, where the Read reply wraps it in two.
  auto announce = [&](const QString& nameSpace, uint value) {
    QDBusMessage signal = QDBusMessage::createSignal(SystemAppearance::kPortalPath,
                                                     SystemAppearance::kSettingsInterface, "SettingChanged");
    signal << nameSpace << QString("color-scheme") << QVariant::fromValue(QDBusVariant(QVariant::fromValue(value)));
    server.send(signal);
  };
  announce("org.freedesktop.appearance", 1);
  // Signals arrive through the event loop, so the test has to spin it before looking at the
  // result.
  ASSERT_TRUE(testing::spinUntil([&] { return changed.count() == 1; }));
  EXPECT_TRUE(appearance.prefersDark());
  announce("org.other.namespace", 0);  // another namespace changes nothing
  announce("org.freedesktop.appearance", 2);
  ASSERT_TRUE(testing::spinUntil([&] { return changed.count() == 2; }));
  EXPECT_FALSE(appearance.prefersDark());
}

TEST(SystemAppearanceTest, NoBusMeansLight) {
  SystemAppearance appearance(QDBusConnection::connectToBus(QString("unix:path=/nonexistent/bus"), "no-bus"));
  testing::await(appearance.refresh(500));
  EXPECT_FALSE(appearance.prefersDark());
  // QtDBus keeps connections by name; this frees the name for later use.
  QDBusConnection::disconnectFromBus("no-bus");
}

}  // namespace
}  // namespace tarvo

#include "system_appearance_test.moc"
