#include "core/theme/app_fonts.h"

#include "core/theme/app_theme.h"
#include "platform/log.h"
#include "platform/runtime/bundled_fonts.h"

#include <QCoreApplication>
#include <QDir>
#include <QFont>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QTimer>

#include <optional>

namespace tarvo {

namespace {

// The files with the faces of the first screen: regular text, and its monospaced form for commands.
bool neededAtStart(const QString& file) { return file.contains(QStringLiteral("Regular")); }

struct FontRegistry {
  BundledFonts loaded;
  QStringList pending;  // files not registered yet
  bool started = false;
  bool laterScheduled = false;

  // Takes the name by value: callers pass elements of `pending`, which this changes.
  void registerFile(QString file) {
    pending.removeAll(file);
    const QString path = QDir(loaded.folder).filePath(file);
    // The host may have registered it already, on a thread of its own, while the module loaded.
    const std::optional<QStringList> preloaded = runtime::takePreloadedFont(path);
    const QStringList families = preloaded ? *preloaded : runtime::registerFontFile(path);
    if (families.isEmpty()) {
      logLine(QStringLiteral("AppFonts: could not load ") + file);
      return;
    }
    loaded.files << file;
    for (const QString& family : families) {
      if (!loaded.families.contains(family)) loaded.families << family;
    }
  }

  void start() {
    if (started) return;
    started = true;
    const runtime::BundledFontFiles found = runtime::findBundledFontFiles();
    loaded.folder = found.folder;
    pending = found.files;
    // What the host preloads is taken now too: registered later, under a shown screen, a file would make
    // every window lay its text out again with new font engines (the home screen's first frame among them).
    for (const QString& file : found.files) {
      if (neededAtStart(file) || runtime::isPreloadedFont(QDir(loaded.folder).filePath(file))) registerFile(file);
    }

    // The main family is served by the Korean face of the bundled CJK collection.
    QStringList substitutes;
    for (const QString& family : loaded.families) {
      if (family == AppTheme::kFontFamily || family == QStringLiteral("Noto Sans CJK KR")) substitutes << family;
    }
    loaded.mainFamilyAvailable = !substitutes.isEmpty();
    if (loaded.folder.isEmpty() || !loaded.mainFamilyAvailable) {
      logLine(QStringLiteral("AppFonts: the bundled \"%1\" font was not found; texts use the default font")
                  .arg(AppTheme::kFontFamily));
    }
    // The emoji families are named now and found once their file is registered.
    substitutes << AppTheme::emojiFallbacks();
    QFont::insertSubstitutions(AppTheme::kFontFamily, substitutes);

    // The application font names the family that was found, not the substituted name: with a substituted
    // family first in a list of families, the font system takes spaces and digits from the emoji fonts.
    if (loaded.mainFamilyAvailable) {
      const QString resolved = substitutes.first();
      QFont font(resolved);
      font.setFamilies(QStringList{resolved} + AppTheme::emojiFallbacks());
      QGuiApplication::setFont(font);
    }
  }

  void registerNextLater() {
    if (pending.isEmpty()) return;
    QTimer::singleShot(0, QCoreApplication::instance(), [this] {
      if (pending.isEmpty()) return;
      registerFile(pending.first());
      registerNextLater();
    });
  }
};

FontRegistry& registry() {
  static FontRegistry fonts;
  return fonts;
}

}  // namespace

QStringList bundledFontFolders() { return runtime::bundledFontFolders(); }

BundledFonts loadBundledFonts() {
  FontRegistry& fonts = registry();
  fonts.start();
  return fonts.loaded;
}

void loadRemainingBundledFontsLater() {
  FontRegistry& fonts = registry();
  fonts.start();
  if (fonts.laterScheduled) return;
  fonts.laterScheduled = true;
  fonts.registerNextLater();
}

BundledFonts loadAllBundledFonts() {
  FontRegistry& fonts = registry();
  fonts.start();
  while (!fonts.pending.isEmpty()) fonts.registerFile(fonts.pending.first());
  return fonts.loaded;
}

}  // namespace tarvo
