/*
 * Finds and registers the icon font, and turns icon names into text drawn with it. Names are
 * looked up in a hash built from the compiled-in list, while the font file is searched for on
 * disk, so glyph() can return a character even when family() is empty. Both the hash and the load
 * result are kept after first use.
 */
#include "core/theme/icon_font.h"

#include "platform/log.h"

#include <QCoreApplication>
#include <QDir>
#include <QFontDatabase>
#include <QHash>
#include <QMutex>
#include <QSet>

namespace tarvo {
namespace {

struct IconEntry {
  const char* name;
  char32_t codepoint;
};

// Generated at configure time from the icon font's own name table.
constexpr IconEntry kIcons[] = {
#include "icon_codepoints.inc"
    {nullptr, 0},
};

const QHash<QString, char32_t>& table() {
  static const QHash<QString, char32_t> byName = [] {
    QHash<QString, char32_t> hash;
    for (const IconEntry& e : kIcons) {
      // Skips the closing entry with the null name, which keeps the array from being empty even if
      // the included list is.
      if (e.name) hash.insert(QString::fromLatin1(e.name), e.codepoint);
    }
    return hash;
  }();
  return byName;
}

}  // namespace

QStringList IconFont::folders() {
  QStringList list;
  const QString fromEnv = qEnvironmentVariable("TARVO_ICON_DIR");
  if (!fromEnv.isEmpty()) list << fromEnv;
  const QString exeDir = QCoreApplication::applicationDirPath();
  list << exeDir + QStringLiteral("/../assets/icons") << exeDir + QStringLiteral("/../share/tarvo-planner/icons");
#ifdef TARVO_BUILD_ICON_DIR
  list << QStringLiteral(TARVO_BUILD_ICON_DIR);
#endif
  return list;
}

// The first result is kept, failure included, so a font file added later is not noticed. The
// application object must exist before the first call.
bool IconFont::ensureLoaded() {
  static const bool loaded = [] {
    for (const QString& folder : folders()) {
      const QString path = QDir(folder).filePath(kFileName);
      if (!QFile::exists(path)) continue;
      const int id = QFontDatabase::addApplicationFont(path);
      // The family is checked as well as the id, because family() hands out kFamily and text would
      // otherwise ask for a font that was not registered. On a mismatch the next folder is tried.
      if (id >= 0 && QFontDatabase::applicationFontFamilies(id).contains(kFamily)) return true;
      logLine(QStringLiteral("IconFont: could not load ") + path);
    }
    logLine(QStringLiteral("IconFont: the icon font was not found; icons are not drawn"));
    return false;
  }();
  return loaded;
}

QString IconFont::family() { return ensureLoaded() ? kFamily : QString(); }

std::optional<char32_t> IconFont::codepoint(const QString& name) {
  const auto it = table().constFind(name);
  if (it == table().constEnd()) return std::nullopt;
  return *it;
}

QString IconFont::glyph(const QString& name) {
  const std::optional<char32_t> cp = codepoint(name);
  if (!cp) {
    static QMutex mutex;
    static QSet<QString> reported;
    // Guards the set of reported names, which is shared by all callers. An empty name also ends
    // here but is not logged.
    QMutexLocker lock(&mutex);
    if (!name.isEmpty() && !reported.contains(name)) {
      reported.insert(name);
      logLine(QStringLiteral("IconFont: unknown icon name \"") + name + QLatin1Char('"'));
    }
    return {};
  }
  // A code point above 0xFFFF becomes a surrogate pair, so the text can hold two QChars.
  return QString::fromUcs4(&*cp, 1);
}

int IconFont::nameCount() { return int(table().size()); }

}  // namespace tarvo
