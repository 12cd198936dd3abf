#include "platform/runtime/bundled_fonts.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFontDatabase>
#include <QHash>

#include <fontconfig/fontconfig.h>

#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>

namespace tarvo::runtime {
namespace {

struct PreloadState {
  std::mutex mutex;
  std::condition_variable registered;
  QStringList planned;       // absolute paths the preload registers, in order
  QHash<QString, QStringList> done;  // path -> the families made available (none when it could not be loaded)
};

PreloadState& preloadState() {
  static PreloadState state;
  return state;
}

// Whether two font files are the same file: the same size and the same first 64 KiB, which hold the
// header of each face (of every face in a collection) with the offset, length and checksum of every table.
bool sameFontFile(const QString& a, const QString& b) {
  QFile first(a);
  QFile second(b);
  if (first.size() != second.size() || !first.open(QIODevice::ReadOnly) || !second.open(QIODevice::ReadOnly))
    return false;
  const qint64 head = 64 * 1024;
  return first.read(head) == second.read(head);
}

// The families of the faces of the system's own copy of `path` (by face index), or none when the system's
// fonts hold no file the same as it.
QStringList systemCopyFamilies(const QString& path) {
  const QString name = QFileInfo(path).fileName();
  const std::unique_ptr<FcPattern, decltype(&FcPatternDestroy)> pattern(FcPatternCreate(), FcPatternDestroy);
  const std::unique_ptr<FcObjectSet, decltype(&FcObjectSetDestroy)> wanted(
      FcObjectSetBuild(FC_FILE, FC_INDEX, FC_FAMILY, nullptr), FcObjectSetDestroy);
  if (!pattern || !wanted) return {};
  const std::unique_ptr<FcFontSet, decltype(&FcFontSetDestroy)> fonts(FcFontList(nullptr, pattern.get(), wanted.get()),
                                                                      FcFontSetDestroy);
  if (!fonts) return {};
  QString systemFile;
  std::map<int, QString> families;  // face index -> family
  for (int i = 0; i < fonts->nfont; ++i) {
    FcChar8* file = nullptr;
    if (FcPatternGetString(fonts->fonts[i], FC_FILE, 0, &file) != FcResultMatch) continue;
    const QString candidate = QString::fromLocal8Bit(reinterpret_cast<const char*>(file));
    if (QFileInfo(candidate).fileName() != name) continue;
    if (systemFile.isEmpty()) {
      if (!sameFontFile(candidate, path)) continue;
      systemFile = candidate;
    } else if (candidate != systemFile) {
      continue;
    }
    int index = 0;
    FcChar8* family = nullptr;
    FcPatternGetInteger(fonts->fonts[i], FC_INDEX, 0, &index);
    if (FcPatternGetString(fonts->fonts[i], FC_FAMILY, 0, &family) == FcResultMatch)
      families.emplace(index, QString::fromUtf8(reinterpret_cast<const char*>(family)));
  }
  QStringList result;
  for (const auto& [index, family] : families) {
    if (!result.contains(family)) result << family;
  }
  return result;
}

}  // namespace

QStringList registerFontFile(const QString& path) {
  const QStringList system = systemCopyFamilies(path);
  if (!system.isEmpty()) return system;
  const int id = QFontDatabase::addApplicationFont(path);
  return id < 0 ? QStringList() : QFontDatabase::applicationFontFamilies(id);
}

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

BundledFontFiles findBundledFontFiles() {
  for (const QString& candidate : bundledFontFolders()) {
    const QDir dir(candidate);
    const QStringList files = dir.entryList({QStringLiteral("*.ttf"), QStringLiteral("*.otf"), QStringLiteral("*.ttc")},
                                            QDir::Files, QDir::Name);
    if (!files.isEmpty()) return {dir.absolutePath(), files};
  }
  return {};
}

BundledFontPreload::BundledFontPreload() {
  const BundledFontFiles found = findBundledFontFiles();
  // Every file, the regular faces first: the application waits for those before anything else.
  QStringList paths;
  for (const QString& file : found.files) {
    if (file.contains(QStringLiteral("Regular"))) paths << QDir(found.folder).filePath(file);
  }
  for (const QString& file : found.files) {
    if (!file.contains(QStringLiteral("Regular"))) paths << QDir(found.folder).filePath(file);
  }
  if (paths.isEmpty()) return;
  PreloadState& state = preloadState();
  {
    const std::lock_guard lock(state.mutex);
    if (!state.planned.isEmpty()) return;  // one preload per process
    state.planned = paths;
  }
  thread_ = std::thread([paths] {
    PreloadState& state = preloadState();
    for (const QString& path : paths) {
      const QStringList families = registerFontFile(path);
      const std::lock_guard lock(state.mutex);
      state.done.insert(path, families);
      state.registered.notify_all();
    }
  });
}

BundledFontPreload::~BundledFontPreload() {
  if (thread_.joinable()) thread_.join();
}

bool isPreloadedFont(const QString& path) {
  PreloadState& state = preloadState();
  const std::lock_guard lock(state.mutex);
  return state.planned.contains(path);
}

std::optional<QStringList> takePreloadedFont(const QString& path) {
  PreloadState& state = preloadState();
  std::unique_lock lock(state.mutex);
  if (!state.planned.contains(path)) return std::nullopt;
  state.registered.wait(lock, [&] { return state.done.contains(path); });
  return state.done.value(path);
}

}  // namespace tarvo::runtime
