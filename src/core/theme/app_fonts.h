#pragma once

#include <QString>
#include <QStringList>

namespace tarvo {

// Fonts come only from the application's own font folder (copied next to the build or installed with
// the application), never fetched at run time. "Noto Sans KR" is the family the screens and reports
// name; it is served by the bundled Noto Sans CJK files, with the emoji families as fallbacks.
struct BundledFonts {
  QString folder;        // where they were loaded from ("" when none was found)
  QStringList families;  // every family the loaded files brought
  bool mainFamilyAvailable = false;
};

// Folders searched, in order: $TARVO_FONT_DIR, <exe>/../assets/fonts, <exe>/../share/tarvo-planner/fonts,
// the build tree's font folder.
QStringList bundledFontFolders();

// Loads the fonts once per process and makes "Noto Sans KR" (with emoji fallbacks) the default font.
BundledFonts loadBundledFonts();

}  // namespace tarvo
