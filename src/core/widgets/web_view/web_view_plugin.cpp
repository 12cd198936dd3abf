// The module's plug-in. Before the web engine is loaded (LegalWebView.qml imports it), it makes sure the
// application has the OpenGL context that the web engine shares its drawing through: the application object
// makes one at start only when the window draws through OpenGL, and where the window draws with the
// software renderer (no hardware OpenGL) it is made here, on the first page viewer, rather than at every
// start.

#include <QtQml/qqmlextensionplugin.h>

#include <QtGui/private/qopenglcontext_p.h>
#include <QCoreApplication>
#include <QOpenGLContext>

extern void qml_register_types_TarvoWebView();
Q_GHS_KEEP_REFERENCE(qml_register_types_TarvoWebView)

class TarvoWebViewPlugin : public QQmlEngineExtensionPlugin {
  Q_OBJECT
  Q_PLUGIN_METADATA(IID QQmlEngineExtensionInterface_iid)

 public:
  explicit TarvoWebViewPlugin(QObject* parent = nullptr) : QQmlEngineExtensionPlugin(parent) {
    volatile auto registration = &qml_register_types_TarvoWebView;
    Q_UNUSED(registration)
  }

  // Called on the engine's thread when a page first imports the module.
  void initializeEngine(QQmlEngine* engine, const char* uri) override {
    QQmlEngineExtensionPlugin::initializeEngine(engine, uri);
    if (QOpenGLContext::globalShareContext()) return;
    auto* context = new QOpenGLContext(QCoreApplication::instance());
    context->create();
    qt_gl_set_global_share_context(context);
  }
};

#include "web_view_plugin.moc"
