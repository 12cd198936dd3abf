/*
 * Locks and unlocks the login keyring with blocking calls on the session bus. Both operations go
 * through call(), which turns anything but a normal reply into an exception. Unlocking takes two
 * steps: a session is opened first, then the password is sent in a structure naming that session.
 * The streaming operators define how that structure is laid out on the bus.
 */
#include "support/secret_service.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusVariant>

#include <stdexcept>

namespace {

// A secret as the Secret Service carries it: (session, parameters, value, content type).
struct DBusSecret {
  // The order and types of these fields form the D-Bus signature (oayays); the two operators below
  // have to follow the same order.
  QDBusObjectPath session;
  QByteArray parameters;
  QByteArray value;
  QString contentType;
};

// beginStructure() and endStructure() make the four values one D-Bus struct; without them they
// would travel as separate arguments.
QDBusArgument& operator<<(QDBusArgument& argument, const DBusSecret& secret) {
  argument.beginStructure();
  argument << secret.session << secret.parameters << secret.value << secret.contentType;
  argument.endStructure();
  return argument;
}

const QDBusArgument& operator>>(const QDBusArgument& argument, DBusSecret& secret) {
  argument.beginStructure();
  argument >> secret.session >> secret.parameters >> secret.value >> secret.contentType;
  argument.endStructure();
  return argument;
}

}  // namespace

// Stands outside the namespaces, as the macro specialises a Qt template, and ahead of the
// QVariant::fromValue() call that needs it.
Q_DECLARE_METATYPE(DBusSecret)

namespace tarvo::testing::keyring {
namespace {

// The password the fixture unlocked the login keyring with (tests/support/secret_service/secret-service).
const QByteArray kPassword = "tarvo-test-keyring";
const QString kService = QStringLiteral("org.freedesktop.secrets");
const QString kServicePath = QStringLiteral("/org/freedesktop/secrets");
const QString kLogin = QStringLiteral("/org/freedesktop/secrets/collection/login");

QDBusMessage call(const QString& interface, const QString& method, const QVariantList& arguments) {
  QDBusMessage message = QDBusMessage::createMethodCall(kService, kServicePath, interface, method);
  message.setArguments(arguments);
  // Waits up to 10 seconds without running the event loop. A timeout comes back as an error
  // message, so it throws below just as a refusal does.
  const QDBusMessage reply = QDBusConnection::sessionBus().call(message, QDBus::Block, 10000);
  if (reply.type() != QDBusMessage::ReplyMessage) {
    throw std::runtime_error((method + QStringLiteral(": ") + reply.errorMessage()).toStdString());
  }
  return reply;
}

}  // namespace

void lock() {
  // Lock takes an array of object paths, hence a list even for the one collection.
  call(QStringLiteral("org.freedesktop.Secret.Service"), QStringLiteral("Lock"),
       {QVariant::fromValue(QList<QDBusObjectPath>{QDBusObjectPath(kLogin)})});
}

void unlock() {
  // Registration has to come before the first message that carries a DBusSecret, or Qt cannot
  // marshal it. Repeating it on later calls does no harm.
  qDBusRegisterMetaType<DBusSecret>();
  const QDBusMessage opened = call(QStringLiteral("org.freedesktop.Secret.Service"), QStringLiteral("OpenSession"),
                                   {QStringLiteral("plain"), QVariant::fromValue(QDBusVariant(QString()))});
  // OpenSession answers with the algorithm's output and then the session's path, so the path is at
  // index 1.
  const QDBusObjectPath session = opened.arguments().value(1).value<QDBusObjectPath>();
  const DBusSecret master{session, QByteArray(), kPassword, QStringLiteral("text/plain")};
  // gnome-keyring's own interface unlocks without a prompt, as the desktop's login does.
  call(QStringLiteral("org.gnome.keyring.InternalUnsupportedGuiltRiddenInterface"),
       QStringLiteral("UnlockWithMasterPassword"),
       {QVariant::fromValue(QDBusObjectPath(kLogin)), QVariant::fromValue(master)});
}

}  // namespace tarvo::testing::keyring
