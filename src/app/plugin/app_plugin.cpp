// The TarvoApp module's plug-in. Before the engine compiles any screen, it makes the engine load our
// elevation effect in place of the Material style's where the scene is drawn in software
// (core/theme/software_elevation.h), and has controls show their text as written (core/theme/button_text_case.h).

#include "core/theme/button_text_case.h"
#include "core/theme/software_elevation.h"

#include <QtQml/qqmlextensionplugin.h>

extern void qml_register_types_TarvoApp();
Q_GHS_KEEP_REFERENCE(qml_register_types_TarvoApp)

class TarvoAppPlugin : public QQmlEngineExtensionPlugin {
  Q_OBJECT
  Q_PLUGIN_METADATA(IID QQmlEngineExtensionInterface_iid)

 public:
  explicit TarvoAppPlugin(QObject* parent = nullptr) : QQmlEngineExtensionPlugin(parent) {
    volatile auto registration = &qml_register_types_TarvoApp;
    Q_UNUSED(registration)
  }

  // Called on the engine's thread when a document first imports the module, before it is compiled.
  void initializeEngine(QQmlEngine* engine, const char* uri) override {
    QQmlEngineExtensionPlugin::initializeEngine(engine, uri);
    tarvo::useSoftwareElevationWhereNeeded(engine);
    // No engine: a document compiled from here would re-enter the import that is loading this module; where
    // the Controls module is not loaded yet, the application scope does it once the engine is free.
    tarvo::showControlTextAsWritten(nullptr);
  }
};

#include "app_plugin.moc"
