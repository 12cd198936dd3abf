#include "platform/runtime/bundled_fonts.h"

#include <QCoreApplication>
#include <QDir>
#include <QFontDatabase>
#include <QHash>

#include <condition_variable>
#include <mutex>

namespace tarvo::runtime {
namespace {

struct PreloadState {
  std::mutex mutex;
  std::condition_variable registered;
  QStringList planned;       // absolute paths the preload registers, in order
  QHash<QString, int> done;  // path -> font database id (-1 when the file could not be loaded)
};

PreloadState& preloadState() {
  static PreloadState state;
  return state;
}

}  // namespace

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
      const int id = QFontDatabase::addApplicationFont(path);
      const std::lock_guard lock(state.mutex);
      state.done.insert(path, id);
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

std::optional<int> takePreloadedFont(const QString& path) {
  PreloadState& state = preloadState();
  std::unique_lock lock(state.mutex);
  if (!state.planned.contains(path)) return std::nullopt;
  state.registered.wait(lock, [&] { return state.done.contains(path); });
  return state.done.value(path);
}

}  // namespace tarvo::runtime
