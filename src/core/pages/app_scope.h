#pragma once

#include "core/theme/theme_controller.h"
#include "core/widgets/message_bar.h"
#include "platform/providers/provider_container.h"
#include "platform/router/app_router.h"
#include "platform/url_opener/browser_address_notice.h"

#include <QtQml/qqmlregistration.h>
#include <QObject>
#include <QPointer>

#include <memory>
#include <vector>

class QQmlEngine;
class QJSEngine;

namespace tarvo {

class AppDatabase;

// What the screens of one QML engine share: the application's provider container (once the start-up
// has made it), the router, the theme on screen and the language. QML reaches it as the singleton
// `Shell`; C++ page states reach the container through AppScope::containerFor(this). Before a container
// is attached (or in a test without one) the theme is the light one and nothing else is available.
class AppScope : public QObject {
  Q_OBJECT
  QML_NAMED_ELEMENT(Shell)
  QML_SINGLETON
  Q_PROPERTY(bool ready READ ready NOTIFY readyChanged)
  Q_PROPERTY(tarvo::AppRouter* router READ router NOTIFY readyChanged)
  Q_PROPERTY(tarvo::ThemeController* theme READ theme CONSTANT)
  Q_PROPERTY(QString themeMode READ themeMode NOTIFY themeModeChanged)
  Q_PROPERTY(QString locale READ locale NOTIFY localeChanged)
  Q_PROPERTY(bool isKorean READ isKorean NOTIFY localeChanged)
  // The window's message bar (null until the start-up has finished).
  Q_PROPERTY(tarvo::MessageBarState* messageBar READ messageBar NOTIFY readyChanged)
  // The address of a browser sign-in whose browser did not open (null until the start-up has finished).
  Q_PROPERTY(tarvo::BrowserAddressNotice* browserAddress READ browserAddress NOTIFY readyChanged)
  // The planner store lies on a read-only medium: it is shown, and nothing can be changed.
  Q_PROPERTY(bool storeReadOnly READ storeReadOnly NOTIFY storeReadOnlyChanged)

 public:
  static AppScope* create(QQmlEngine* qmlEngine, QJSEngine* jsEngine);
  // What every engine needs before its first screen (a feature's picture provider, say), run once per
  // engine when its scope is made. Features register theirs while the library loads.
  using EngineSetup = void (*)(QQmlEngine* engine);
  static bool addEngineSetup(EngineSetup setup);
  // The scope of an engine (made on first use; owned by the engine).
  static AppScope* forEngine(QQmlEngine* engine);
  // The container of the engine that created `object`; throws std::logic_error when there is none.
  static ProviderContainer& containerFor(const QObject* object);

  // Makes the container the one of this engine and starts following theme mode, system appearance and
  // language. The first theme is applied without animation.
  void attach(std::shared_ptr<ProviderContainer> container);
  const std::shared_ptr<ProviderContainer>& container() const { return container_; }

  // Further overrides for the container that the root element's start-up makes on this engine, set before
  // the root is created: programs that drive the real application (tests, the preview capture) fix its
  // clock this way. The application itself sets none.
  void setStartupOverrides(std::vector<ProviderOverride> overrides) { startupOverrides_ = std::move(overrides); }
  const std::vector<ProviderOverride>& startupOverrides() const { return startupOverrides_; }

  bool ready() const { return container_ != nullptr; }
  AppRouter* router() const { return router_; }
  ThemeController* theme() { return &theme_; }
  QString themeMode() const;
  QString locale() const;
  bool isKorean() const { return locale() == QStringLiteral("ko"); }
  MessageBarState* messageBar() const { return messageBar_.get(); }
  BrowserAddressNotice* browserAddress() const { return browserAddress_.get(); }
  bool storeReadOnly() const;

  Q_INVOKABLE void setThemeMode(const QString& mode);
  Q_INVOKABLE void setLocale(const QString& code);
  Q_INVOKABLE void toggleLocale();

  // From the first frame on, theme changes are animated.
  void markFirstFrameShown() { animateTheme_ = true; }
  bool firstFrameShown() const { return animateTheme_; }

 signals:
  void readyChanged();
  void storeReadOnlyChanged();
  void themeModeChanged();
  void localeChanged();

 private:
  explicit AppScope(QObject* parent);
  void applyTheme();

  std::shared_ptr<ProviderContainer> container_;
  std::vector<ProviderOverride> startupOverrides_;
  QPointer<AppRouter> router_;
  std::shared_ptr<AppRouter> routerHolder_;
  ThemeController theme_;
  std::shared_ptr<MessageBarState> messageBar_;
  std::shared_ptr<BrowserAddressNotice> browserAddress_;
  std::shared_ptr<AppDatabase> database_;
  QMetaObject::Connection databaseConnection_;
  bool animateTheme_ = false;
  std::vector<ProviderSubscription> subscriptions_;
  QMetaObject::Connection appearanceConnection_;
};

}  // namespace tarvo
