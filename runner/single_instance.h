#pragma once

// One running host per user and settings folder. A later start hands its command line to the running host
// over a local socket that only this user can reach, and ends; the running host raises its window and
// opens the link it was given.
//
//   SingleInstance instance(SingleInstance::serverPathFor(configFolder));
//   if (instance.handOver(app.arguments()) == SingleInstance::HandedOver) return 0;
//   instance.listen();  // emits argumentsReceived for each later start

#include <QLocalServer>
#include <QObject>
#include <QString>
#include <QStringList>

#include <memory>

class QLockFile;

namespace tarvo::host {

class SingleInstance : public QObject {
  Q_OBJECT

 public:
  enum Outcome { HandedOver, NoneRunning, NoAnswer, TooLong };

  explicit SingleInstance(QString serverPath, QObject* parent = nullptr);
  ~SingleInstance() override;

  // The socket of the host using `configFolder`, in the user's runtime folder (readable by the user only).
  static QString serverPathFor(const QString& configFolder);

  // Gives the arguments to the running host. NoneRunning: no host answers on the socket (a stale socket
  // file is left for listen() to replace); NoAnswer: a host holds the socket but did not take them in time;
  // TooLong: a host runs, but the arguments are over the limit a host takes (nothing was sent).
  // The running host answers from its event loop, which can be busy for seconds (making its first window on
  // a loaded machine): the wait is long, since giving up loses what was handed over (a sign-in link).
  Outcome handOver(const QStringList& arguments, int timeoutMs = kAnswerTimeoutMs);
  // The size of the message that carries `arguments`, to compare with kMaxMessageBytes.
  static qint64 messageBytes(const QStringList& arguments);
  // Starts answering later starts. False (with the reason in errorString()) when the socket cannot be made.
  bool listen();
  QString errorString() const { return error_; }

  // The largest command line taken from a later start.
  static constexpr qint64 kMaxMessageBytes = 64 * 1024;
  // How long a later start waits for the running host (each step: the start lock, the connection, the answer).
  static constexpr int kAnswerTimeoutMs = 30000;

 signals:
  void argumentsReceived(const QStringList& arguments);

 private:
  void onConnection();

  QString path_;
  QString error_;
  QLocalServer server_;
  std::unique_ptr<QLockFile> startLock_;
};

}  // namespace tarvo::host
