/*
 * Gives each QML engine one object through which QML and C++ page states reach the provider
 * container. forEngine finds that object or makes it, running the registered setups just before;
 * until attach supplies a container, the getters answer with defaults. attach reads the shared
 * objects from the container, subscribes to theme mode, locale and system appearance, and then
 * emits the change signals once. After that a change travels from a provider through its
 * subscription to the theme controller or to a signal, so the setters emit nothing themselves.
 */
#include "core/pages/app_scope.h"

#include "core/theme/button_text_case.h"
#include "core/theme/software_elevation.h"

#include "core/locale/locale_provider.h"
#include "core/pages/app_preferences.h"
#include "core/pages/app_routes.h"
#include "core/theme/system_appearance_provider.h"
#include "core/theme/theme_mode_provider.h"
#include "data/local/connection/app_database.h"
#include "data/repositories/local_store_providers.h"
#include "platform/run_detached.h"

#include <QQmlEngine>

#include <stdexcept>

namespace tarvo {
namespace {

// The constructor sets this object name and forEngine searches for it; if the two differed, every
// lookup would make another scope.
const char* const kScopeName = "tarvoAppScope";

// A function-local static is built on the first call, so features can register during static
// initialisation in whatever order their files load.
std::vector<AppScope::EngineSetup>& engineSetups() {
  static std::vector<AppScope::EngineSetup> setups;
  return setups;
}

}  // namespace

// The constant result lets a registration serve as the initialiser of a static variable. An engine
// whose scope already exists does not get a setup added later.
bool AppScope::addEngineSetup(EngineSetup setup) {
  engineSetups().push_back(setup);
  return true;
}

AppScope::AppScope(QObject* parent) : QObject(parent) { setObjectName(QString::fromLatin1(kScopeName)); }

AppScope* AppScope::forEngine(QQmlEngine* engine) {
  if (!engine) throw std::logic_error("AppScope needs a QML engine");
  if (auto* existing = engine->findChild<AppScope*>(QString::fromLatin1(kScopeName), Qt::FindDirectChildrenOnly)) {
    return existing;
  }
  // The engine's picture providers come with its scope, and the elevation effect the software renderer
  // can draw (the module's plug-in installs it earlier where the plug-in is loaded).
  for (EngineSetup setup : engineSetups()) setup(engine);
  // The setups run before the scope exists, so a setup must not call forEngine for the same
  // engine: it would find nothing and start the setups again.
  useSoftwareElevationWhereNeeded(engine);
  showControlTextAsWritten(engine);
  // The engine as parent makes the scope findable by the next call and deletes it with the engine.
  return new AppScope(engine);
}

AppScope* AppScope::create(QQmlEngine* qmlEngine, QJSEngine*) {
  AppScope* scope = forEngine(qmlEngine);
  QJSEngine::setObjectOwnership(scope, QJSEngine::CppOwnership);
  return scope;
}

ProviderContainer& AppScope::containerFor(const QObject* object) {
  QQmlEngine* engine = qmlEngine(object);
  if (!engine) throw std::logic_error("The object was not created by a QML engine");
  AppScope* scope = forEngine(engine);
  if (!scope->container_) throw std::logic_error("The application has not started yet: no provider container");
  return *scope->container_;
}

void AppScope::attach(std::shared_ptr<ProviderContainer> container) {
  // The old container's callbacks end before the new one is stored, so a second attach does not
  // leave both driving the theme and the signals.
  subscriptions_.clear();
  QObject::disconnect(appearanceConnection_);
  QObject::disconnect(databaseConnection_);
  container_ = std::move(container);
  routerHolder_ = container_->read(appRouterProvider);
  router_ = routerHolder_.get();
  messageBar_ = container_->read(messageBarProvider);
  browserAddress_ = container_->read(browserAddressNoticeProvider);
  QJSEngine::setObjectOwnership(browserAddress_.get(), QJSEngine::CppOwnership);
  QJSEngine::setObjectOwnership(messageBar_.get(), QJSEngine::CppOwnership);

  subscriptions_.push_back(container_->listen(themeModeProvider, [this] {
    applyTheme();
    emit themeModeChanged();
  }));
  subscriptions_.push_back(container_->listen(localeProvider, [this] { emit localeChanged(); }));
  const std::shared_ptr<SystemAppearance> appearance = container_->read(systemAppearanceProvider);
  // Connected before the refresh starts, so that a change it brings is not missed.
  appearanceConnection_ =
      connect(appearance.get(), &SystemAppearance::prefersDarkChanged, this, [this] { applyTheme(); });
  runDetached(appearance->refresh(), QStringLiteral("SystemAppearance.refresh"));

  // The store says whether it opened read-only after its first statement; the screens hear it then. A
  // container made before the start-up has opened a store has none.
  try {
    database_ = container_->read(appDatabaseProvider);
  } catch (const ProviderNotOverridden&) {
    database_.reset();
  }
  if (database_) {
    databaseConnection_ =
        connect(database_.get(), &AppDatabase::readOnlyChanged, this, &AppScope::storeReadOnlyChanged);
  }

  applyTheme();
  // Page states waiting on readyChanged start inside this emit, so the router, message bar,
  // database and theme must be in place by now.
  emit readyChanged();
  emit themeModeChanged();
  emit localeChanged();
  emit storeReadOnlyChanged();
}

bool AppScope::storeReadOnly() const { return database_ && database_->readOnly(); }

void AppScope::applyTheme() {
  if (!container_) return;
  const ThemeMode mode = container_->read(themeModeProvider);
  const bool dark = mode == ThemeMode::dark ||
                    (mode == ThemeMode::system && container_->read(systemAppearanceProvider)->prefersDark());
  // Mode system with a dark preference gives true; a mode that is neither dark nor system gives
  // false whatever the system prefers. The change is not animated until markFirstFrameShown has
  // run.
  theme_.setDark(dark, animateTheme_);
}

QString AppScope::themeMode() const {
  return container_ ? themeModeName(container_->read(themeModeProvider)) : QStringLiteral("system");
}

QString AppScope::locale() const {
  return container_ ? container_->read(localeProvider) : LocaleNotifier::kDefaultLocale;
}

void AppScope::setThemeMode(const QString& mode) {
  if (container_) chooseAppThemeMode(*container_, mode);
}

void AppScope::setLocale(const QString& code) {
  if (!container_) return;
  runDetached(container_->notifier(localeProvider)->setLocale(code), QStringLiteral("LocaleNotifier.setLocale"));
}

void AppScope::toggleLocale() {
  if (container_) toggleAppLocale(*container_);
}

}  // namespace tarvo
