#pragma once

#include <QString>

#include <optional>

namespace tarvo {

// idle: nothing running, or a download finished; downloading: a full download runs; syncing: real-time
// sync started; error: the last download failed or was blocked.
enum class SyncStatus { idle, downloading, syncing, error };

// "idle", "downloading", "syncing", "error".
QString syncStatusName(SyncStatus status);

// What the home screen shows of sync. An immutable value; copyWith makes the next one.
struct SyncState {
  SyncStatus status = SyncStatus::idle;
  int progress = 0;
  int total = 0;
  std::optional<QString> errorMessage;

  // A status, progress or total not given keeps its value; the error message is always the one given, so a
  // copy that names none clears it.
  SyncState copyWith(std::optional<SyncStatus> newStatus = std::nullopt, std::optional<int> newProgress = std::nullopt,
                     std::optional<int> newTotal = std::nullopt,
                     std::optional<QString> newErrorMessage = std::nullopt) const {
    return SyncState{newStatus.value_or(status), newProgress.value_or(progress), newTotal.value_or(total),
                     std::move(newErrorMessage)};
  }

  bool operator==(const SyncState&) const = default;
};

inline QString syncStatusName(SyncStatus status) {
  switch (status) {
    case SyncStatus::idle: return QStringLiteral("idle");
    case SyncStatus::downloading: return QStringLiteral("downloading");
    case SyncStatus::syncing: return QStringLiteral("syncing");
    case SyncStatus::error: return QStringLiteral("error");
  }
  return QStringLiteral("idle");
}

}  // namespace tarvo
