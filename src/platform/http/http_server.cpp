/*
 * Turns each accepted socket into a Connection that gathers bytes until the head and the declared
 * body are there, then starts a detached coroutine that awaits the handler and writes its answer.
 * Control runs from accept through read and parseHead to serve, with finish as the short way out
 * for a refused request. Once dispatched_ is set, later bytes and the request timer no longer
 * matter. The coroutine owns copies of what it needs, so a handler may finish after its connection
 * is gone. open_ rises in accept and falls when a Connection is destroyed, which follows its
 * socket's deletion.
 */
#include "platform/http/http_server.h"

#include "platform/log.h"
#include "platform/run_detached.h"

#include <QPointer>
#include <QTcpSocket>
#include <QTimer>

#include <cerrno>
#include <cstring>
#include <memory>

#include <fcntl.h>
#include <unistd.h>

namespace tarvo {

namespace {

// A code outside the list still gets a well-formed status line: 201 goes out as "HTTP/1.1 201
// Status".
QByteArray reasonPhrase(int status) {
  switch (status) {
    case 200: return "OK";
    case 204: return "No Content";
    case 302: return "Found";
    case 400: return "Bad Request";
    case 401: return "Unauthorized";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 405: return "Method Not Allowed";
    case 413: return "Payload Too Large";
    case 431: return "Request Header Fields Too Large";
    case 500: return "Internal Server Error";
    default: return "Status";
  }
}

// Reads one request from the connection; answers it through the handler; closes. Lives as long as its
// socket; tells the server when it goes so the open connections can be counted.
class Connection : public QObject {
 public:
  Connection(QTcpSocket* socket, HttpServer::Handler handler, const HttpServer::Options& options,
             std::function<void()> gone)
      : socket_(socket), handler_(std::move(handler)), options_(options), gone_(std::move(gone)) {
    // The socket owns this object, so socket_ stays valid for as long as any method here can run,
    // and the deleteLater below ends both.
    setParent(socket);
    connect(socket, &QTcpSocket::readyRead, this, &Connection::read);
    connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
    if (options_.requestTimeout.count() > 0) {
      timer_.setSingleShot(true);
      connect(&timer_, &QTimer::timeout, this, [this] {
        // Not a whole request in time: nothing is answered and nothing decided.
        if (!dispatched_) socket_->abort();
      });
      timer_.start(options_.requestTimeout);
    }
    // Bytes that arrived before the connect above may bring no further readyRead, so a first read
    // is queued for them. Queued rather than direct, it runs from the event loop once construction
    // is over.
    if (socket->bytesAvailable() > 0) QMetaObject::invokeMethod(this, &Connection::read, Qt::QueuedConnection);
  }
  ~Connection() override {
    if (gone_) gone_();
  }

 private:
  void read() {
    if (dispatched_) return;
    buffer_ += socket_->readAll();
    // The head is searched for and parsed once; later reads skip this block and only wait for the
    // body.
    if (headerEnd_ < 0) {
      headerEnd_ = buffer_.indexOf("\r\n\r\n");
      if (headerEnd_ < 0) {
        // Without a terminator the buffer would otherwise grow for as long as the peer keeps
        // sending.
        if (buffer_.size() > options_.maxHeadBytes) finish(HttpResponse{431, "text/plain", "Header too large", {}});
        return;
      }
      // One read can bring an oversized head together with its terminator, which the check above
      // does not see.
      if (headerEnd_ > options_.maxHeadBytes) {
        finish(HttpResponse{431, "text/plain", "Header too large", {}});
        return;
      }
      if (!parseHead(buffer_.left(headerEnd_))) {
        finish(HttpResponse{400, "text/plain", "Bad request", {}});
        return;
      }
    }
    // The 4 is the length of the blank-line terminator. For "GET / HTTP/1.1" followed by it,
    // headerEnd_ is 14 and the body starts at 18.
    const qsizetype have = buffer_.size() - (headerEnd_ + 4);
    // Judged by the declared length, so an oversized body is refused before it has been received.
    if (contentLength_ > options_.maxBodyBytes) {
      finish(HttpResponse{413, "text/plain", "Body too large", {}});
      return;
    }
    if (have < contentLength_) return;
    // Bytes beyond the declared length are left out of the body.
    request_.body = buffer_.mid(headerEnd_ + 4, contentLength_);
    // Set before the handler starts, since more data may arrive while it is suspended and must not
    // dispatch a second time. The timer covers only receiving; the handler may take longer.
    dispatched_ = true;
    timer_.stop();
    runDetached(serve(QPointer<QTcpSocket>(socket_), handler_, options_.logPrefix, std::move(request_)),
                QStringLiteral("http request"));
  }

  // Fills request_ and contentLength_ from the head. False, answered with 400, means a request
  // line that is not three parts split by single spaces, an invalid URL, or a Content-Length that
  // is negative or not a number.
  bool parseHead(const QByteArray& head) {
    // Splitting at the line feed leaves a carriage return on each line, which trimmed() takes off.
    const QList<QByteArray> lines = head.split('\n');
    const QList<QByteArray> first = lines.value(0).trimmed().split(' ');
    if (first.size() != 3) return false;
    request_.method = first.at(0);
    request_.url = QUrl::fromEncoded(first.at(1));
    if (!request_.url.isValid()) return false;
    for (int i = 1; i < lines.size(); ++i) {
      const QByteArray line = lines.at(i).trimmed();
      const int colon = line.indexOf(':');
      if (colon <= 0) continue;
      // Lower-case names match the lookup in HttpRequest::header. When a name repeats, the last
      // value replaces the earlier one.
      request_.headers.insert(line.left(colon).trimmed().toLower(), line.mid(colon + 1).trimmed());
    }
    bool ok = true;
    const QByteArray length = request_.header("content-length");
    contentLength_ = length.isEmpty() ? 0 : length.toLongLong(&ok);
    return ok && contentLength_ >= 0;
  }

  void finish(const HttpResponse& response) {
    dispatched_ = true;
    timer_.stop();
    write(socket_, response);
  }

 public:
  static void write(QTcpSocket* socket, const HttpResponse& response) {
    QByteArray out = "HTTP/1.1 " + QByteArray::number(response.status) + ' ' + reasonPhrase(response.status) + "\r\n";
    out += "Content-Type: " + response.contentType + "\r\n";
    out += "Content-Length: " + QByteArray::number(response.body.size()) + "\r\n";
    out += "Cache-Control: no-store\r\n";
    out += "Connection: close\r\n";
    for (const auto& [name, value] : response.headers) out += name + ": " + value + "\r\n";
    out += "\r\n";
    out += response.body;
    socket->write(out);
    // Closes only after the pending bytes are written; the disconnected signal then deletes the
    // socket.
    socket->disconnectFromHost();
  }

 private:
  // Static and with parameters by value, so the coroutine frame refers to nothing in the
  // Connection, which may be destroyed while the handler is suspended. The handler copy also keeps
  // its captures alive until then.
  static QCoro::Task<> serve(QPointer<QTcpSocket> socket, HttpServer::Handler handler, QString logPrefix,
                             HttpRequest request) {
    // Copied for the log lines, because the request is moved into the handler.
    const QByteArray method = request.method;
    const QString path = request.url.path();
    HttpResponse response;
    try {
      response = co_await handler(std::move(request));
    } catch (const std::exception& e) {
      if (!logPrefix.isEmpty()) {
        logLine(QStringLiteral("%1: %2 %3 failed: %4")
                    .arg(logPrefix, QString::fromLatin1(method), path, QString::fromUtf8(e.what())));
      }
      // The peer gets a fixed text; the exception's own message goes only to the log.
      response = HttpResponse{500, "text/plain", "Internal Server Error", {}};
    }
    // Only the method, the path and the status: queries and bodies can hold tokens and the sign-in state.
    if (!logPrefix.isEmpty()) {
      logLine(QStringLiteral("%1: %2 %3 -> %4")
                  .arg(logPrefix, QString::fromLatin1(method), path, QString::number(response.status)));
    }
    // The QPointer is null once the socket has been deleted, and the answer is then dropped.
    if (socket) write(socket, response);
  }

  QTcpSocket* socket_;
  HttpServer::Handler handler_;
  const HttpServer::Options options_;
  std::function<void()> gone_;
  QTimer timer_;
  QByteArray buffer_;
  // Offset of the head's terminator in buffer_; -1 until it has been found.
  qsizetype headerEnd_ = -1;
  qint64 contentLength_ = 0;
  bool dispatched_ = false;
  HttpRequest request_;
};

}  // namespace

HttpResponse HttpResponse::json(int status, const QByteArray& body) {
  return HttpResponse{status, "application/json; charset=utf-8", body, {}};
}

HttpResponse HttpResponse::html(int status, const QByteArray& body) {
  return HttpResponse{status, "text/html; charset=utf-8", body, {}};
}

HttpResponse HttpResponse::redirect(const QUrl& location) {
  HttpResponse r{302, "text/plain; charset=utf-8", "Redirecting", {}};
  // The encoded form keeps the header value in ASCII, with other characters percent-encoded.
  r.headers.append({"Location", location.toEncoded()});
  return r;
}

HttpServer::HttpServer(Handler handler, QObject* parent) : HttpServer(std::move(handler), Options{}, parent) {}

HttpServer::HttpServer(Handler handler, Options options, QObject* parent)
    : QObject(parent), handler_(std::move(handler)), options_(std::move(options)) {
  connect(&server_, &QTcpServer::newConnection, this, &HttpServer::accept);
  // The server stops accepting after such an error; a later try may find the resources again.
  connect(&server_, &QTcpServer::acceptError, this, [this] {
    emit listenerError(server_.errorString());
    QTimer::singleShot(options_.acceptRetry, this, &HttpServer::acceptAgain);
  });
}

bool HttpServer::listen(const QHostAddress& address, quint16 port) { return server_.listen(address, port); }

void HttpServer::close() { server_.close(); }

// A listening socket that once failed to accept reports that error again at the end of every later round
// of accepting (it keeps its first error), so a fresh listener takes over the same socket; the connections
// waiting on it stay.
void HttpServer::acceptAgain() {
  // close() may have been called during the pause; the retry must not open the listener again.
  if (!server_.isListening()) return;
  // The duplicate needs a free descriptor itself, so while the process is still out of them this
  // fails and another try is scheduled.
  const int copy = ::fcntl(int(server_.socketDescriptor()), F_DUPFD_CLOEXEC, 0);
  if (copy < 0) {
    emit listenerError(QString::fromLocal8Bit(std::strerror(errno)));
    QTimer::singleShot(options_.acceptRetry, this, &HttpServer::acceptAgain);
    return;
  }
  // The copy is taken before this close, so the listening socket never loses its last descriptor
  // and its queue survives.
  server_.close();
  if (!server_.setSocketDescriptor(copy)) {
    ::close(copy);
    emit listenerError(server_.errorString());
  }
}

void HttpServer::accept() {
  // One signal may stand for several waiting connections, so the queue is emptied each time.
  while (QTcpSocket* socket = server_.nextPendingConnection()) {
    // Checked before counting: with a limit of 16 and 16 open, the next socket is aborted and
    // open_ stays 16.
    if (options_.maxConnections > 0 && open_ >= options_.maxConnections) {
      socket->abort();
      socket->deleteLater();
      continue;
    }
    ++open_;
    // The socket is a child of the listening server; if the server goes first, its connections go with it.
    new Connection(socket, handler_, options_, [server = QPointer<HttpServer>(this)] {
      if (server) --server->open_;
    });
  }
}

}  // namespace tarvo
