/*
 * Finds the Firestore emulator for a test run, starts one when none is announced, and makes ID
 * tokens for it. firestoreEmulatorHost() checks the environment, then the fixture's file, and
 * throws when neither names a host. FirestoreEmulatorForRun takes that exception as its cue to
 * start an emulator in a temporary directory, and its destructor runs the stop command only in
 * that case.
 */
#include "emulator_hosts.h"

#include "end_of_run.h"
#include "tarvo_test_paths.h"

#include <QDateTime>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QProcessEnvironment>

#include <stdexcept>

namespace tarvo::testing {

QString firestoreEmulatorHost() {
  const QString fromEnv = QProcessEnvironment::systemEnvironment().value(QStringLiteral("FIRESTORE_EMULATOR_HOST"));
  if (!fromEnv.isEmpty()) return fromEnv;
  QFile file(QStringLiteral(TARVO_BINARY_DIR "/emulators/firestore.env"));
  if (file.open(QIODevice::ReadOnly | QIODevice::Text)) {
    const QString prefix = QStringLiteral("FIRESTORE_EMULATOR_HOST=");
    while (!file.atEnd()) {
      const QString line = QString::fromUtf8(file.readLine()).trimmed();
      if (line.startsWith(prefix)) return line.mid(prefix.size());
    }
  }
  throw std::runtime_error(
      "no Firestore emulator: run the test through ctest (fixture firestore_emulator), or start one with "
      "tools/emulators/firestore-emulator start <dir> and set FIRESTORE_EMULATOR_HOST");
}

namespace {

// Blocks for up to 180000 ms, three minutes. A script that cannot start, runs longer or exits with
// a code other than 0 gives false.
bool runEmulatorScript(const QStringList& arguments) {
  QProcess process;
  process.setProcessChannelMode(QProcess::ForwardedChannels);
  process.start(QStringLiteral(TARVO_SOURCE_DIR "/tools/emulators/firestore-emulator"), arguments);
  return process.waitForFinished(180000) && process.exitCode() == 0;
}

}  // namespace

FirestoreEmulatorForRun::FirestoreEmulatorForRun() {
  try {
    host_ = firestoreEmulatorHost();
    return;
  } catch (const std::exception&) {
  }
  // A set own_ also tells the destructor that there is an emulator to stop.
  own_ = std::make_unique<QTemporaryDir>();
  // Registered before the start, so it is already in place if the start fails or the process ends
  // halfway through it.
  stopWhenThisProcessEnds(QStringLiteral(TARVO_SOURCE_DIR "/tools/emulators/firestore-emulator"), own_->path());
  // A failed start does not throw: host_ is left unset, and the destructor still runs the stop
  // command.
  if (!runEmulatorScript({QStringLiteral("start"), own_->path()})) return;
  QFile env(own_->filePath(QStringLiteral("firestore.env")));
  // Takes the whole file as one KEY=VALUE line and keeps everything after the first equals sign,
  // so "KEY=host:1" gives "host:1".
  if (env.open(QIODevice::ReadOnly)) host_ = QString::fromUtf8(env.readAll()).trimmed().section(QLatin1Char('='), 1);
}

// The directory is removed only after this body, when own_ is destroyed, so the stop command still
// finds its files.
FirestoreEmulatorForRun::~FirestoreEmulatorForRun() {
  if (own_) runEmulatorScript({QStringLiteral("stop"), own_->path()});
}

// Issuer and audience both derive from projectId, so the token fits only that project. It is valid
// for 3600 seconds and unsigned: the last dot is followed by an empty signature. An empty email
// leaves the claim out.
QString emulatorIdToken(const QString& uid, const QString& projectId, const QString& email) {
  const qint64 now = QDateTime::currentSecsSinceEpoch();
  QJsonObject payload{
      {QStringLiteral("iss"), QStringLiteral("https://securetoken.google.com/") + projectId},
      {QStringLiteral("aud"), projectId},
      {QStringLiteral("auth_time"), now},
      {QStringLiteral("user_id"), uid},
      {QStringLiteral("sub"), uid},
      {QStringLiteral("iat"), now},
      {QStringLiteral("exp"), now + 3600},
      {QStringLiteral("firebase"), QJsonObject{{QStringLiteral("sign_in_provider"), QStringLiteral("custom")},
                                               {QStringLiteral("identities"), QJsonObject{}}}},
  };
  if (!email.isEmpty()) payload.insert(QStringLiteral("email"), email);
  const QJsonObject header{{QStringLiteral("alg"), QStringLiteral("none")},
                           {QStringLiteral("typ"), QStringLiteral("JWT")}};
  const auto encode = [](const QJsonObject& o) {
    return QJsonDocument(o)
        .toJson(QJsonDocument::Compact)
        .toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals);
  };
  return QString::fromLatin1(encode(header) + '.' + encode(payload) + '.');
}

}  // namespace tarvo::testing
