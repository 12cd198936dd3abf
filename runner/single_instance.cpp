#include "single_instance.h"

#include <QCryptographicHash>
#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLocalSocket>
#include <QLockFile>
#include <QStandardPaths>

namespace tarvo::host {

namespace {

// A command line travels as one line of JSON (an array of texts); the answer is "ok\n".
QByteArray encode(const QStringList& arguments) {
  return QJsonDocument(QJsonArray::fromStringList(arguments)).toJson(QJsonDocument::Compact) + '\n';
}

std::optional<QStringList> decode(const QByteArray& line) {
  const QJsonDocument doc = QJsonDocument::fromJson(line);
  if (!doc.isArray()) return std::nullopt;
  QStringList arguments;
  for (const QJsonValue& value : doc.array()) {
    if (!value.isString()) return std::nullopt;
    arguments << value.toString();
  }
  return arguments;
}

}  // namespace

SingleInstance::SingleInstance(QString serverPath, QObject* parent) : QObject(parent), path_(std::move(serverPath)) {
  server_.setSocketOptions(QLocalServer::UserAccessOption);
  connect(&server_, &QLocalServer::newConnection, this, &SingleInstance::onConnection);
}

SingleInstance::~SingleInstance() = default;

QString SingleInstance::serverPathFor(const QString& configFolder) {
  // Qt makes the runtime folder the user's own (mode 0700) or refuses it.
  QString runtime = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
  if (runtime.isEmpty()) runtime = QDir::tempPath();
  const QByteArray key =
      QCryptographicHash::hash(QDir(configFolder).absolutePath().toUtf8(), QCryptographicHash::Sha256);
  return runtime + QStringLiteral("/tarvoplanner-") + QString::fromLatin1(key.toHex().left(16)) +
         QStringLiteral(".socket");
}

SingleInstance::Outcome SingleInstance::handOver(const QStringList& arguments, int timeoutMs) {
  // Two starts at the same moment: the lock lets one of them check and listen before the other checks.
  startLock_ = std::make_unique<QLockFile>(path_ + QStringLiteral(".lock"));
  startLock_->tryLock(timeoutMs);
  QLocalSocket socket;
  socket.connectToServer(path_);
  if (!socket.waitForConnected(timeoutMs)) return NoneRunning;
  const QByteArray message = encode(arguments);
  if (message.size() > kMaxMessageBytes) return TooLong;
  socket.write(message);
  if (!socket.waitForBytesWritten(timeoutMs)) return NoAnswer;
  while (!socket.canReadLine()) {
    if (!socket.waitForReadyRead(timeoutMs)) return NoAnswer;
  }
  return socket.readLine() == "ok\n" ? HandedOver : NoAnswer;
}

qint64 SingleInstance::messageBytes(const QStringList& arguments) { return encode(arguments).size(); }

bool SingleInstance::listen() {
  QLocalServer::removeServer(path_);  // a socket file left by a host that did not end cleanly
  const bool listening = server_.listen(path_);
  if (!listening) error_ = server_.errorString();
  startLock_.reset();
  return listening;
}

void SingleInstance::onConnection() {
  while (QLocalSocket* socket = server_.nextPendingConnection()) {
    connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
    connect(socket, &QLocalSocket::readyRead, this, [this, socket] {
      if (!socket->canReadLine()) {
        if (socket->bytesAvailable() > kMaxMessageBytes) socket->abort();
        return;
      }
      const std::optional<QStringList> arguments = decode(socket->readLine(kMaxMessageBytes));
      if (!arguments) {
        socket->abort();
        return;
      }
      socket->write("ok\n");
      socket->disconnectFromServer();
      emit argumentsReceived(*arguments);
    });
  }
}

}  // namespace tarvo::host
