#pragma once

// The Material style draws raised controls (dialogs, menus, popups, raised buttons, panes, switches)
// through an elevation effect whose last step is a shader. Qt Quick's software renderer, which draws the
// window on displays without hardware OpenGL and on the offscreen platform, draws no shaders, so there
// those controls lost their panel. Where the scene is drawn in software the engine loads our own effect
// in its place (app/plugin/SoftwareElevationEffect.qml): the control drawn through a texture, which the
// software renderer draws, over a soft shadow.

#include <QUrl>

class QQmlEngine;

namespace tarvo {

// True when Qt Quick draws windows with its software renderer: chosen (QQuickWindow::setGraphicsApi, or
// QT_QUICK_BACKEND=software), or because the platform offers no OpenGL.
bool sceneDrawnInSoftware();

// Our effect's address for the Material style's elevation effect, the address itself for anything else.
QUrl softwareElevationStandIn(const QUrl& url);

// When the scene is drawn in software, makes `engine` load our effect in place of the style's; once per
// engine. Call before the engine compiles documents that use the style.
void useSoftwareElevationWhereNeeded(QQmlEngine* engine);

}  // namespace tarvo
