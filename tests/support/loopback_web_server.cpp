/*
 * Serves pages over plain sockets, driven by the event loop of the thread it lives in. A
 * connection's bytes are buffered until the request head is complete, then the request is recorded
 * and either answered at once or parked while its path is held. Both ways end in the same answer
 * step, which closes the connection, so each connection carries one request.
 */
#include "support/loopback_web_server.h"

#include <algorithm>

namespace tarvo::testing {
namespace {

QByteArray reasonPhrase(int status) {
  switch (status) {
    case 200: return "OK";
    case 404: return "Not Found";
    case 500: return "Internal Server Error";
    default: return "Status";
  }
}

// The path of the request line's target without its query.
QString pathOf(const QByteArray& target) {
  // "/feed?x=1" becomes "/feed", so pages and holds are keyed without the query.
  const int query = target.indexOf('?');
  return QString::fromUtf8(query < 0 ? target : target.left(query));
}

}  // namespace

LoopbackWebServer::LoopbackWebServer() {
  connect(&server_, &QTcpServer::newConnection, this, &LoopbackWebServer::accept);
  // Port 0 lets the system pick a free port, so several servers can run side by side; port() reads
  // the one chosen.
  server_.listen(QHostAddress::LocalHost, 0);
}

LoopbackWebServer::~LoopbackWebServer() = default;

QUrl LoopbackWebServer::url(const QString& path) const {
  return QUrl(QStringLiteral("http://127.0.0.1:%1%2").arg(port()).arg(path));
}

void LoopbackWebServer::setPage(const QString& path, Page page) { pages_.insert(path, std::move(page)); }

void LoopbackWebServer::hold(const QString& path) {
  if (!held_.contains(path)) held_ << path;
}

void LoopbackWebServer::release(const QString& path, bool newestFirst) {
  // The hold ends before the answers go out, so a request read after this is answered directly.
  held_.removeAll(path);
  QList<QPointer<QTcpSocket>> sockets = waiting_.take(path);
  if (newestFirst) std::reverse(sockets.begin(), sockets.end());
  for (const QPointer<QTcpSocket>& socket : sockets) {
    // The pointer is null when the client hung up while waiting and its socket was deleted.
    if (socket) answer(socket, path);
  }
}

int LoopbackWebServer::requestCount(const QString& path) const {
  // The record keeps queries, so they are cut off here: "/a?x=1" and "/a?x=2" count as two for
  // "/a".
  return int(std::count_if(requested_.begin(), requested_.end(),
                           [&](const QString& p) { return pathOf(p.toUtf8()) == path; }));
}

int LoopbackWebServer::waitingCount(const QString& path) const { return int(waiting_.value(path).size()); }

void LoopbackWebServer::accept() {
  // One signal may stand for several pending connections, so the queue is drained.
  while (QTcpSocket* socket = server_.nextPendingConnection()) {
    connect(socket, &QTcpSocket::readyRead, this, [this, socket] { readRequest(socket); });
    connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
    connect(socket, &QObject::destroyed, this, [this, socket] { buffers_.remove(socket); });
  }
}

void LoopbackWebServer::readRequest(QTcpSocket* socket) {
  QByteArray& buffer = buffers_[socket];
  buffer += socket->readAll();
  // A head can arrive in pieces; until its closing blank line is there, the bytes stay buffered
  // for the next readyRead.
  if (!buffer.contains("\r\n\r\n")) return;
  const QList<QByteArray> requestLine = buffer.left(buffer.indexOf("\r\n")).split(' ');
  // This ends the life of what `buffer` refers to; requestLine holds copies and stays valid.
  buffers_.remove(socket);
  const QByteArray target = requestLine.size() >= 2 ? requestLine.at(1) : QByteArray("/");
  requested_ << QString::fromUtf8(target);
  const QString path = pathOf(target);
  if (held_.contains(path)) {
    waiting_[path] << QPointer<QTcpSocket>(socket);
    return;
  }
  answer(socket, path);
}

void LoopbackWebServer::answer(QTcpSocket* socket, const QString& path) {
  // Looked up when answering, not when the request came, so a page set during a hold is the one
  // sent.
  const Page page = pages_.value(path, Page{404, "text/plain; charset=utf-8", "Not Found"});
  QByteArray response = "HTTP/1.1 " + QByteArray::number(page.status) + ' ' + reasonPhrase(page.status) + "\r\n";
  response += "Content-Type: " + page.contentType + "\r\n";
  response += "Content-Length: " + QByteArray::number(page.body.size()) + "\r\n";
  if (!page.location.isEmpty()) response += "Location: " + page.location + "\r\n";
  response += "Connection: close\r\n\r\n";
  response += page.body;
  socket->write(response);
  // Closes only after the pending bytes are written, so the response is not cut short.
  socket->disconnectFromHost();
}

QUrl unreachableLoopbackUrl(const QString& path) {
  QTcpServer probe;
  probe.listen(QHostAddress::LocalHost, 0);
  // Must be read before close(), after which serverPort() gives 0.
  const quint16 port = probe.serverPort();
  probe.close();
  return QUrl(QStringLiteral("http://127.0.0.1:%1%2").arg(port).arg(path));
}

}  // namespace tarvo::testing
