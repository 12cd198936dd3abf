/*
 * Decides, before the application object exists, whether Qt Quick draws with its default renderer
 * or in software. readGraphicsFacts gathers the expected platform, the environment's settings and
 * what the display offers; chooseSceneRenderer turns these facts into a choice without touching
 * the system; applySceneRenderer carries it out and returns a note for the user, empty for the
 * default. The three run in that order, each on the result of the one before.
 */
#include "scene_renderer.h"

#include <QCoreApplication>
#include <QDir>
#include <QQuickWindow>
#include <QSGRendererInterface>

#include <xcb/xcb.h>

#include <cstdlib>

namespace tarvo::host {
namespace {

bool environmentSetAndNotZero(const char* name) {
  // Unset, empty, "0" and "false" in any letter case count as off; other values, "no" included,
  // count as on.
  const QByteArray value = qgetenv(name);
  return !value.isEmpty() && value != "0" && value.compare("false", Qt::CaseInsensitive) != 0;
}

// Asks the X server for an extension by name; one round trip.
bool xServerHasExtension(xcb_connection_t* connection, const char* name) {
  const xcb_query_extension_cookie_t cookie = xcb_query_extension(connection, uint16_t(qstrlen(name)), name);
  xcb_query_extension_reply_t* reply = xcb_query_extension_reply(connection, cookie, nullptr);
  // The reply is null when the request fails, which counts as the extension being absent; xcb
  // leaves freeing a reply to the caller.
  const bool present = reply && reply->present;
  std::free(reply);
  return present;
}

// A connection of its own to the server that the window system plug-in will use, left in `held`.
std::optional<bool> xServerOffersDirectRendering(std::shared_ptr<void>& held) {
  if (qEnvironmentVariableIsEmpty("DISPLAY")) return std::nullopt;
  xcb_connection_t* connection = xcb_connect(nullptr, nullptr);
  // Held before the error check, because xcb_connect returns an object even on failure and that
  // one needs xcb_disconnect too.
  held = std::shared_ptr<void>(connection, [](void* open) { xcb_disconnect(static_cast<xcb_connection_t*>(open)); });
  if (xcb_connection_has_error(connection)) return std::nullopt;
  return xServerHasExtension(connection, "DRI3") || xServerHasExtension(connection, "DRI2");
}

}  // namespace

SceneRenderer chooseSceneRenderer(const GraphicsFacts& facts) {
  if (facts.rendererChosenByUser) return SceneRenderer::Default;
  const bool windowSystem =
      facts.platformName == QLatin1String("xcb") || facts.platformName.startsWith(QLatin1String("wayland"));
  if (!windowSystem) return SceneRenderer::Default;
  if (facts.softwareOpenGlForced) return SceneRenderer::Software;
  // An unanswered question counts as yes, so on xcb a missing answer keeps the default and only a
  // server that denied both extensions leads to software here.
  if (facts.platformName == QLatin1String("xcb"))
    return facts.xServerOffersDirectRendering.value_or(true) ? SceneRenderer::Default : SceneRenderer::Software;
  return facts.renderNodePresent ? SceneRenderer::Default : SceneRenderer::Software;
}

QString predictedPlatformName(const QStringList& arguments) {
  // The command line wins over QT_QPA_PLATFORM; "-platform" as the last argument yields an empty
  // name and so falls to the session guess below.
  const qsizetype option = arguments.indexOf(QStringLiteral("-platform"));
  QString name = option >= 0 ? arguments.value(option + 1) : qEnvironmentVariable("QT_QPA_PLATFORM");
  if (name.isEmpty()) {
    const bool waylandSession = qEnvironmentVariable("XDG_SESSION_TYPE") == QLatin1String("wayland") &&
                                !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY");
    return waylandSession ? QStringLiteral("wayland") : QStringLiteral("xcb");
  }
  // "wayland;xcb" tries each in turn; "xcb:option=value" carries options.
  return name.section(QLatin1Char(';'), 0, 0).section(QLatin1Char(':'), 0, 0);
}

GraphicsFacts readGraphicsFacts(const QStringList& arguments) {
  GraphicsFacts facts;
  facts.platformName = predictedPlatformName(arguments);
  facts.rendererChosenByUser =
      !qEnvironmentVariableIsEmpty("QT_QUICK_BACKEND") || !qEnvironmentVariableIsEmpty("QSG_RHI_BACKEND");
  facts.softwareOpenGlForced = environmentSetAndNotZero("LIBGL_ALWAYS_SOFTWARE");
  // Needs the two facts set above; a renderer chosen by the user or another platform opens no X
  // connection.
  if (facts.platformName == QLatin1String("xcb") && !facts.rendererChosenByUser)
    facts.xServerOffersDirectRendering = xServerOffersDirectRendering(facts.xServerConnection);
  // Render nodes are device files, which QDir lists only with the System filter; without it none
  // would be found.
  facts.renderNodePresent =
      !QDir(QStringLiteral("/dev/dri")).entryList({QStringLiteral("renderD*")}, QDir::System).isEmpty();
  return facts;
}

QString applySceneRenderer(SceneRenderer renderer, const GraphicsFacts& facts) {
  if (renderer == SceneRenderer::Default) {
    // The page viewer's web engine shares the window's OpenGL context; it must be set before the
    // application object exists (the web engine itself loads only when a viewer opens).
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    return {};
  }
  QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
  return facts.softwareOpenGlForced
             ? QStringLiteral("host: LIBGL_ALWAYS_SOFTWARE is set; drawing with Qt Quick's software renderer")
             : QStringLiteral(
                   "host: this display has no hardware OpenGL; drawing with Qt Quick's software renderer "
                   "(QT_QUICK_BACKEND=rhi draws through OpenGL anyway)");
}

}  // namespace tarvo::host
