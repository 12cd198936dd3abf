#pragma once

// A D-Bus daemon of the test's own, for services a desktop provides (appearance portal, logind) played by
// the test. Header-only, so that the host's tests can use it without the application library.
//
//   PrivateBus bus;
//   ASSERT_TRUE(bus.ok());
//   QDBusConnection server = bus.connect("fake-service");

#include <QDBusConnection>
#include <QProcess>
#include <QString>
#include <QStringList>

namespace tarvo::testing {

class PrivateBus {
 public:
  PrivateBus() {
    daemon_.setProgram(QStringLiteral("dbus-daemon"));
    daemon_.setArguments({QStringLiteral("--session"), QStringLiteral("--nofork"), QStringLiteral("--print-address")});
    daemon_.start();
    if (daemon_.waitForStarted(5000) && daemon_.waitForReadyRead(5000)) {
      address_ = QString::fromUtf8(daemon_.readLine()).trimmed();
    }
  }
  ~PrivateBus() {
    for (const QString& name : names_) QDBusConnection::disconnectFromBus(name);
    daemon_.kill();
    daemon_.waitForFinished(5000);
  }
  PrivateBus(const PrivateBus&) = delete;
  PrivateBus& operator=(const PrivateBus&) = delete;

  bool ok() const { return !address_.isEmpty(); }
  // A connection of its own to the bus, named `name` (closed with the bus).
  QDBusConnection connect(const QString& name) {
    names_ << name;
    return QDBusConnection::connectToBus(address_, name);
  }

 private:
  QProcess daemon_;
  QString address_;
  QStringList names_;
};

}  // namespace tarvo::testing
