#pragma once

#include <qcoro/qcorotask.h>

#include <QDBusConnection>
#include <QDBusVariant>
#include <QObject>

namespace tarvo {

// Whether the desktop prefers a dark appearance, read from the desktop's appearance portal over D-Bus
// (org.freedesktop.portal.Settings, namespace "org.freedesktop.appearance", key "color-scheme": 1 means
// dark). Without a portal (or without a session bus) the answer is light. Changes announced by the portal
// are followed.
class SystemAppearance final : public QObject {
  Q_OBJECT
 public:
  static inline const QString kPortalService = QStringLiteral("org.freedesktop.portal.Desktop");
  static inline const QString kPortalPath = QStringLiteral("/org/freedesktop/portal/desktop");
  static inline const QString kSettingsInterface = QStringLiteral("org.freedesktop.portal.Settings");
  static inline const QString kNamespace = QStringLiteral("org.freedesktop.appearance");
  static inline const QString kKey = QStringLiteral("color-scheme");

  explicit SystemAppearance(QDBusConnection bus = QDBusConnection::sessionBus(), QObject* parent = nullptr);

  bool prefersDark() const { return prefersDark_; }

  // Asks the portal once; keeps light when it does not answer within the time limit.
  QCoro::Task<> refresh(int timeoutMs = 1000);

 signals:
  void prefersDarkChanged();

 private slots:
  void onSettingChanged(const QString& nameSpace, const QString& key, const QDBusVariant& value);

 private:
  void apply(const QVariant& value);

  QDBusConnection bus_;
  bool prefersDark_ = false;
};

}  // namespace tarvo
