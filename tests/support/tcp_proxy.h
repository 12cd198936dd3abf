#pragma once

#include <QObject>
#include <QString>
#include <QTcpServer>

#include <memory>
#include <vector>

class QTcpSocket;

namespace tarvo::testing {

// A TCP proxy on 127.0.0.1 between a client under test and a real server, to cut the connection and restore
// it. Runs on the event loop of the thread that created it.
class TcpProxy final : public QObject {
 public:
  TcpProxy(const QString& targetHost, quint16 targetPort);
  // Proxy to a "host:port" address.
  explicit TcpProxy(const QString& targetHostAndPort);
  ~TcpProxy() override;

  quint16 port() const { return server_.serverPort(); }
  // "127.0.0.1:<port>".
  QString address() const;

  // Resets every open connection and, until restore(), resets new ones as soon as they arrive.
  void cut();
  // Until restore(), accepts new connections and keeps them open without forwarding a byte either way: a
  // server that takes the request and never answers. Connections already open keep forwarding.
  void hold();
  // hold(), with the connections already open reset too: every request from now on goes unanswered.
  void stall();
  // Ends a cut or a hold; held connections are reset.
  void restore();
  bool isCut() const { return cut_; }
  bool isHeld() const { return held_; }
  // Connections held so far.
  int heldConnections() const { return heldCount_; }

  // Connections accepted and forwarded so far.
  int forwardedConnections() const { return forwarded_; }
  // Connections reset on arrival while cut.
  int refusedConnections() const { return refused_; }

 private:
  struct Pair;
  void onNewConnection();
  void drop(Pair* pair);

  QString targetHost_;
  quint16 targetPort_;
  QTcpServer server_;
  void releaseHeld();

  bool cut_ = false;
  bool held_ = false;
  int forwarded_ = 0;
  int heldCount_ = 0;
  std::vector<QTcpSocket*> heldSockets_;
  int refused_ = 0;
  std::vector<std::unique_ptr<Pair>> pairs_;
};

}  // namespace tarvo::testing
