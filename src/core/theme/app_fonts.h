#pragma once

#include <QString>
#include <QStringList>

namespace tarvo {

// Fonts come only from the application's own font folder (copied next to the build or installed with
// the application), never fetched at run time. "Noto Sans KR" is the family the screens and reports
// name; it is served by the bundled Noto Sans CJK files, with the emoji families as fallbacks.
//
// Registering a font file costs time and memory in proportion to its faces, and the bundled files are
// large (about 50 MB). A file the system's fonts already hold (the bundled files are copies of the system's
// font packages) is served from there and not registered again (runtime::registerFontFile). The host
// registers them all on a thread of its own while the module loads (platform/runtime/bundled_fonts.h), and
// the start-up takes every one of them. Elsewhere (the tests, a
// process without the host) the start-up registers only the regular faces, which the first screen draws
// with, and the bold and emoji files follow once the first frame is on screen, one per turn of the event
// loop.
struct BundledFonts {
  QString folder;        // where they were loaded from ("" when none was found)
  QStringList files;     // the files whose faces are available so far (registered or the system's), in order
  QStringList families;  // every family those files brought
  bool mainFamilyAvailable = false;
};

// Folders searched, in order: $TARVO_FONT_DIR, <exe>/../assets/fonts, <exe>/../share/tarvo-planner/fonts,
// the build tree's font folder.
QStringList bundledFontFolders();

// Registers the faces the first screen needs, once per process, and makes "Noto Sans KR" (with emoji
// fallbacks) the default font. Returns what has been registered so far.
BundledFonts loadBundledFonts();

// Registers the remaining bundled files from the event loop, one file per turn (after loadBundledFonts).
void loadRemainingBundledFontsLater();

// Registers every bundled file now, for work that needs them all at once (a document with bold text and
// emoji, for one).
BundledFonts loadAllBundledFonts();

}  // namespace tarvo
