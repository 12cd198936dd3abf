#pragma once

// Which renderer draws the window. Qt Quick draws through the graphics card by default; where the display
// offers no hardware OpenGL (a virtual display, a remote X session, a machine without a graphics driver),
// OpenGL is emulated on the processor: loading that emulation and compiling its shaders for the first
// frames costs several hundred milliseconds and tens of megabytes. There Qt Quick's own software renderer,
// which paints with the raster engine and updates only what changed, shows the first frame in about half
// the time and draws the same screens: they use no shader effects, particles or custom scene-graph
// materials.

#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

namespace tarvo::host {

// What decides the renderer, read before the application object exists (the choice must be made before it:
// a window that draws through OpenGL needs a context shared with the page viewer's web engine, which the
// application object creates at once).
struct GraphicsFacts {
  QString platformName;  // the window system plug-in Qt will load: "xcb", "wayland", "offscreen", ...
  // QT_QUICK_BACKEND or QSG_RHI_BACKEND is set: the user picked the renderer.
  bool rendererChosenByUser = false;
  // LIBGL_ALWAYS_SOFTWARE asks the OpenGL library for its software rasterizer.
  bool softwareOpenGlForced = false;
  // X11: the server offers direct rendering (DRI3 or DRI2), without which OpenGL runs in software; empty
  // when the server could not be asked.
  std::optional<bool> xServerOffersDirectRendering;
  // A GPU render node (/dev/dri/renderD*) exists, which OpenGL on Wayland needs for hardware drawing.
  bool renderNodePresent = false;
  // The connection the X server was asked over, open until the window system plug-in has made its own
  // (reset it once the application object exists): a bare X server (Xvfb as xvfb-run starts it) resets when
  // its last client leaves, and refuses a client that connects while it resets.
  std::shared_ptr<void> xServerConnection;
};

enum class SceneRenderer { Default, Software };

SceneRenderer chooseSceneRenderer(const GraphicsFacts& facts);

// The window system plug-in Qt picks for this command line and environment: "-platform", else the first
// of QT_QPA_PLATFORM, else "wayland" in a Wayland session, else "xcb".
QString predictedPlatformName(const QStringList& arguments);

// Reads this process's facts (asking the X server named by DISPLAY when the platform is X11).
GraphicsFacts readGraphicsFacts(const QStringList& arguments);

// Sets what `renderer` needs; to be called before the application object exists. Returns the log line that
// says why the software renderer draws, or an empty text when Qt's default stays.
QString applySceneRenderer(SceneRenderer renderer, const GraphicsFacts& facts);

}  // namespace tarvo::host
