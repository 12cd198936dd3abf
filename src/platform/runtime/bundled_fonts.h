#pragma once

// The application's own font files (copied next to the build or installed with the application) and their
// registration ahead of need. Registering one of the large CJK collections takes tens of milliseconds; the
// host starts every bundled file on a thread of its own as soon as its application object exists, so they
// are registered while the engine loads the application module, and the application takes them from there
// when it sets its fonts (core/theme/app_fonts.h). A file the system's fonts already hold is not registered
// again (registerFontFile). Nothing is left to register once screens show text:
// each registration makes every window lay its text out again with new font engines.

#include <QString>
#include <QStringList>

#include <optional>
#include <thread>

namespace tarvo::runtime {

// Folders searched, in order: $TARVO_FONT_DIR, <exe>/../assets/fonts, <exe>/../share/tarvo-planner/fonts,
// the build tree's font folder.
QStringList bundledFontFolders();

// The first folder of bundledFontFolders() holding font files, and those files by name ("" and none when no
// folder holds any).
struct BundledFontFiles {
  QString folder;
  QStringList files;
};
BundledFontFiles findBundledFontFiles();

// Registers every bundled file (the regular faces first) with the application's font database on a thread
// of its own, from construction; the destructor waits for it. One per process, while the GUI application
// object exists.
class BundledFontPreload {
 public:
  BundledFontPreload();
  ~BundledFontPreload();
  BundledFontPreload(const BundledFontPreload&) = delete;
  BundledFontPreload& operator=(const BundledFontPreload&) = delete;

 private:
  std::thread thread_;
};

// Makes the faces of the font file `path` available to the application and returns their families (none
// when the file cannot be loaded). The bundled files are copies of the system's font packages: where the
// system's fonts hold the very same file (the same size and the same table directories, which carry every
// table's checksum), its faces are served from there and the file is not registered again. Registering
// scans every face of a file for its characters, tens of milliseconds for a CJK collection, and the font
// database is locked meanwhile. Any other file is registered with the application's font database.
QStringList registerFontFile(const QString& path);

// The families a preload made available from `path` (waiting until it has; none when the file could not be
// loaded), or nothing when no preload takes `path`: the caller registers the file itself.
std::optional<QStringList> takePreloadedFont(const QString& path);

// Whether a preload registers `path` (done or still under way).
bool isPreloadedFont(const QString& path);

}  // namespace tarvo::runtime
