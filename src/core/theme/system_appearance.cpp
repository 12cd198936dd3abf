/*
 * Keeps one flag, prefersDark_, in step with the desktop portal. The constructor subscribes to
 * changes and refresh() asks for the present value; both paths end in apply(), which unwraps the
 * value and signals a real change. Subscribing alone brings no starting value, so refresh() has to
 * be called for that.
 */
#include "core/theme/system_appearance.h"

#include <qcoro/qcorosignal.h>

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QPointer>

#include <memory>

namespace tarvo {
namespace {

// The portal wraps the value in one or two variants depending on its version.
QVariant unwrap(QVariant value) {
  while (value.userType() == qMetaTypeId<QDBusVariant>()) {
    value = qvariant_cast<QDBusVariant>(value).variant();
  }
  return value;
}

}  // namespace

SystemAppearance::SystemAppearance(QDBusConnection bus, QObject* parent) : QObject(parent), bus_(std::move(bus)) {
  if (bus_.isConnected()) {
    bus_.connect(kPortalService, kPortalPath, kSettingsInterface, QStringLiteral("SettingChanged"), this,
                 SLOT(onSettingChanged(QString, QString, QDBusVariant)));
  }
}

QCoro::Task<> SystemAppearance::refresh(int timeoutMs) {
  if (!bus_.isConnected()) co_return;
  // The object may be destroyed while the coroutine is suspended, so it is checked again before
  // members are touched.
  QPointer<SystemAppearance> self(this);
  QDBusMessage call =
      QDBusMessage::createMethodCall(kPortalService, kPortalPath, kSettingsInterface, QStringLiteral("Read"));
  call << kNamespace << kKey;
  auto watcher = std::make_unique<QDBusPendingCallWatcher>(bus_.asyncCall(call, timeoutMs));
  // A call that has already finished will not emit the signal again, and waiting for it would
  // hang.
  if (!watcher->isFinished()) co_await qCoro(watcher.get(), &QDBusPendingCallWatcher::finished);
  if (!self) co_return;  // gone while the portal answered
  const QDBusMessage reply = watcher->reply();
  // An error, a timeout or an empty reply leaves the last known preference as it is.
  if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) co_return;
  apply(reply.arguments().constFirst());
}

void SystemAppearance::onSettingChanged(const QString& nameSpace, const QString& key, const QDBusVariant& value) {
  if (nameSpace != kNamespace || key != kKey) return;
  apply(value.variant());
}

void SystemAppearance::apply(const QVariant& value) {
  const QVariant inner = unwrap(value);
  bool ok = false;
  const uint scheme = inner.toUInt(&ok);
  // Values other than 1, and those that do not convert to a number, count as light.
  const bool dark = ok && scheme == 1;
  if (dark == prefersDark_) return;
  prefersDark_ = dark;
  emit prefersDarkChanged();
}

}  // namespace tarvo
