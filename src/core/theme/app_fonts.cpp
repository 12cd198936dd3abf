#include "core/theme/app_fonts.h"

#include "core/theme/app_theme.h"
#include "platform/log.h"

#include <QCoreApplication>
#include <QDir>
#include <QFont>
#include <QFontDatabase>
#include <QGuiApplication>

namespace tarvo {

QStringList bundledFontFolders() {
  QStringList folders;
  const QString fromEnv = qEnvironmentVariable("TARVO_FONT_DIR");
  if (!fromEnv.isEmpty()) folders << fromEnv;
  const QString exeDir = QCoreApplication::applicationDirPath();
  folders << exeDir + QStringLiteral("/../assets/fonts") << exeDir + QStringLiteral("/../share/tarvo-planner/fonts");
#ifdef TARVO_BUILD_FONT_DIR
  folders << QStringLiteral(TARVO_BUILD_FONT_DIR);
#endif
  return folders;
}

BundledFonts loadBundledFonts() {
  static const BundledFonts loaded = [] {
    BundledFonts result;
    for (const QString& candidate : bundledFontFolders()) {
      QDir dir(candidate);
      const QStringList files = dir.entryList(
          {QStringLiteral("*.ttf"), QStringLiteral("*.otf"), QStringLiteral("*.ttc")}, QDir::Files, QDir::Name);
      if (files.isEmpty()) continue;
      result.folder = dir.absolutePath();
      for (const QString& file : files) {
        const int id = QFontDatabase::addApplicationFont(dir.filePath(file));
        if (id < 0) {
          logLine(QStringLiteral("AppFonts: could not load ") + file);
          continue;
        }
        result.families << QFontDatabase::applicationFontFamilies(id);
      }
      break;
    }
    result.families.removeDuplicates();

    // The main family is served by the Korean face of the bundled CJK collection.
    QStringList substitutes;
    for (const QString& family : result.families) {
      if (family == AppTheme::kFontFamily || family == QStringLiteral("Noto Sans CJK KR")) substitutes << family;
    }
    result.mainFamilyAvailable = !substitutes.isEmpty();
    if (result.folder.isEmpty() || !result.mainFamilyAvailable) {
      logLine(QStringLiteral("AppFonts: the bundled \"%1\" font was not found; texts use the default font")
                  .arg(AppTheme::kFontFamily));
    }
    substitutes << AppTheme::emojiFallbacks();
    QFont::insertSubstitutions(AppTheme::kFontFamily, substitutes);

    if (result.mainFamilyAvailable) {
      QFont font(AppTheme::kFontFamily);
      font.setFamilies(QStringList{AppTheme::kFontFamily} + AppTheme::emojiFallbacks());
      QGuiApplication::setFont(font);
    }
    return result;
  }();
  return loaded;
}

}  // namespace tarvo
