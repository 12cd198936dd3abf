/*
 * Relays TCP connections between a test client and a real server, and breaks, swallows or resumes
 * them on demand. Each connection is sorted on arrival: reset while cut, parked while held,
 * otherwise paired with an outbound socket and copied both ways. The work is driven by Qt signals,
 * so bytes move only while the event loop runs.
 */
#include "tcp_proxy.h"

#include <QTcpSocket>
#include <QTimer>

#include <algorithm>
#include <stdexcept>

namespace tarvo::testing {

// The sockets are not owned through these pointers: their QObject parents hold them until drop()
// schedules their deletion.
struct TcpProxy::Pair {
  QTcpSocket* inbound = nullptr;
  QTcpSocket* outbound = nullptr;
};

TcpProxy::TcpProxy(const QString& targetHost, quint16 targetPort) : targetHost_(targetHost), targetPort_(targetPort) {
  connect(&server_, &QTcpServer::newConnection, this, &TcpProxy::onNewConnection);
  // Port 0 lets the system pick a free port, so proxies running side by side do not collide;
  // port() tells which one it was.
  if (!server_.listen(QHostAddress::LocalHost, 0)) throw std::runtime_error("the test proxy could not listen");
}

TcpProxy::TcpProxy(const QString& targetHostAndPort)
    : TcpProxy(targetHostAndPort.section(QLatin1Char(':'), 0, -2),
               static_cast<quint16>(targetHostAndPort.section(QLatin1Char(':'), -1).toUInt())) {}

TcpProxy::~TcpProxy() {
  server_.close();
  releaseHeld();
  while (!pairs_.empty()) drop(pairs_.front().get());
}

QString TcpProxy::address() const { return QStringLiteral("127.0.0.1:%1").arg(port()); }

void TcpProxy::cut() {
  cut_ = true;
  while (!pairs_.empty()) drop(pairs_.front().get());
}

void TcpProxy::hold() { held_ = true; }

void TcpProxy::stall() {
  held_ = true;
  while (!pairs_.empty()) drop(pairs_.front().get());
}

void TcpProxy::restore() {
  cut_ = false;
  held_ = false;
  releaseHeld();
}

void TcpProxy::releaseHeld() {
  for (QTcpSocket* socket : heldSockets_) {
    socket->disconnect(this);
    socket->abort();
    socket->deleteLater();
  }
  heldSockets_.clear();
}

void TcpProxy::onNewConnection() {
  while (QTcpSocket* inbound = server_.nextPendingConnection()) {
    // The cut is tested first, so it wins when both flags are set: after hold() and then cut(), a
    // new connection is reset, not parked.
    if (cut_) {
      ++refused_;
      inbound->abort();
      inbound->deleteLater();
      continue;
    }
    if (held_) {
      ++heldCount_;
      // What the client sends is read and dropped; nothing ever comes back.
      connect(inbound, &QTcpSocket::readyRead, this, [inbound] { inbound->readAll(); });
      heldSockets_.push_back(inbound);
      continue;
    }
    ++forwarded_;
    auto pair = std::make_unique<Pair>();
    Pair* p = pair.get();
    p->inbound = inbound;
    p->outbound = new QTcpSocket(this);
    // Data that arrives before the outbound connection is up waits in the socket's write buffer.
    connect(inbound, &QTcpSocket::readyRead, this, [p] { p->outbound->write(p->inbound->readAll()); });
    connect(p->outbound, &QTcpSocket::readyRead, this, [p] { p->inbound->write(p->outbound->readAll()); });
    auto closeBoth = [this, p] {
      // Let the sockets finish their signal handling before they go.
      QTimer::singleShot(0, this, [this, p] {
        // One failure can emit both errorOccurred and disconnected, and so queue this more than
        // once. The lookup makes a later call do nothing when the pair has already gone.
        auto it = std::find_if(pairs_.begin(), pairs_.end(), [p](const auto& q) { return q.get() == p; });
        if (it != pairs_.end()) drop(p);
      });
    };
    connect(inbound, &QTcpSocket::disconnected, this, closeBoth);
    connect(p->outbound, &QTcpSocket::disconnected, this, closeBoth);
    connect(p->outbound, &QTcpSocket::errorOccurred, this, closeBoth);
    connect(inbound, &QTcpSocket::errorOccurred, this, closeBoth);
    pairs_.push_back(std::move(pair));
    p->outbound->connectToHost(targetHost_, targetPort_);
  }
}

void TcpProxy::drop(Pair* pair) {
  auto it = std::find_if(pairs_.begin(), pairs_.end(), [pair](const auto& q) { return q.get() == pair; });
  if (it == pairs_.end()) return;
  std::unique_ptr<Pair> owned = std::move(*it);
  pairs_.erase(it);
  for (QTcpSocket* socket : {owned->inbound, owned->outbound}) {
    // The handlers are detached before the abort, because abort() can emit disconnected and the
    // handlers capture the Pair that is freed when this method returns.
    socket->disconnect(this);
    socket->abort();
    socket->deleteLater();
  }
}

}  // namespace tarvo::testing
