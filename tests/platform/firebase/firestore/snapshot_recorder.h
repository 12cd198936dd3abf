#pragma once

// Records what a listener receives and checks it as it arrives: every change must fit the documents
// delivered before (no document added twice, no modification without a new update time, no removal of
// a document that was not there), and each snapshot's documents must be what the changes leave.

#include "platform/firebase/firestore/firestore_client.h"

#include <QStringList>

#include <map>
#include <vector>

namespace tarvo::firestore::testenv {

class SnapshotRecorder {
 public:
  SnapshotCallback onSnapshot() {
    return [this](const QuerySnapshot& s) { record(s); };
  }
  ErrorCallback onError() {
    return [this](const FirestoreError& e) { errors.push_back(e); };
  }

  // Paths of the documents delivered so far, with their data.
  std::map<QString, Json> current() const {
    std::map<QString, Json> out;
    for (const auto& [path, doc] : model_) out[path] = doc.data();
    return out;
  }
  // The changes of every snapshot, in order, as "added <id>", "modified <id>", "removed <id>".
  QStringList changeLog() const { return changeLog_; }
  int snapshotCount() const { return static_cast<int>(snapshots.size()); }

  std::vector<QuerySnapshot> snapshots;
  std::vector<FirestoreError> errors;
  QStringList violations;

 private:
  void record(const QuerySnapshot& s) {
    snapshots.push_back(s);
    for (const DocumentChange& c : s.changes) {
      const QString path = c.document.reference().path();
      const QString id = c.document.id();
      auto it = model_.find(path);
      switch (c.type) {
        case ChangeType::Added:
          changeLog_ << QStringLiteral("added ") + id;
          if (it != model_.end()) violations << QStringLiteral("added twice: ") + id;
          model_[path] = c.document;
          break;
        case ChangeType::Modified:
          changeLog_ << QStringLiteral("modified ") + id;
          if (it == model_.end()) {
            violations << QStringLiteral("modified before added: ") + id;
          } else if (it->second.updateTime() == c.document.updateTime()) {
            violations << QStringLiteral("same version delivered twice: ") + id;
          }
          model_[path] = c.document;
          break;
        case ChangeType::Removed:
          changeLog_ << QStringLiteral("removed ") + id;
          if (it == model_.end()) violations << QStringLiteral("removed but not there: ") + id;
          model_.erase(path);
          break;
      }
    }
    QStringList delivered;
    for (const auto& d : s.documents) delivered << d.reference().path();
    QStringList modelled;
    for (const auto& [path, doc] : model_) modelled << path;
    delivered.sort();
    if (delivered != modelled) violations << QStringLiteral("documents differ from the changes");
  }

  std::map<QString, DocumentSnapshot> model_;
  QStringList changeLog_;
};

}  // namespace tarvo::firestore::testenv
