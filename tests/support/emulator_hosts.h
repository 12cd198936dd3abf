#pragma once

#include <QString>
#include <QTemporaryDir>

#include <memory>

namespace tarvo::testing {

// "127.0.0.1:<port>" of the Firestore emulator: FIRESTORE_EMULATOR_HOST when set, else the address that the
// `firestore_emulator` CTest fixture wrote into <build>/emulators/firestore.env. Throws std::runtime_error
// with a hint when neither is there (the test was run without the fixture and without the variable).
QString firestoreEmulatorHost();

// An unsigned ID token for `uid` in the emulators' form (algorithm "none"). The emulators accept it as a
// signed-in user's token; the real service never does.
QString emulatorIdToken(const QString& uid, const QString& projectId, const QString& email = QString());

// The bearer token with which the Firestore emulator lets every request past the security rules.
inline QString emulatorOwnerToken() { return QStringLiteral("owner"); }

// For programs run outside CTest (benchmarks): the emulator firestoreEmulatorHost() names, else one of its
// own started with tools/emulators/firestore-emulator and stopped when this object goes, or else when the
// program ends (end_of_run.h). host() is empty when neither could be had.
class FirestoreEmulatorForRun {
 public:
  FirestoreEmulatorForRun();
  ~FirestoreEmulatorForRun();
  FirestoreEmulatorForRun(const FirestoreEmulatorForRun&) = delete;
  FirestoreEmulatorForRun& operator=(const FirestoreEmulatorForRun&) = delete;

  const QString& host() const { return host_; }

 private:
  std::unique_ptr<QTemporaryDir> own_;
  QString host_;
};

}  // namespace tarvo::testing
