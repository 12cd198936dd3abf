#pragma once

#include <qcoro/qcorotask.h>

#include <QByteArray>
#include <QHash>
#include <QHostAddress>
#include <QList>
#include <QObject>
#include <QPair>
#include <QString>
#include <QTcpServer>
#include <QUrl>

#include <chrono>
#include <functional>

namespace tarvo {

struct HttpRequest {
  QByteArray method;
  QUrl url;                               // path and query as received
  QHash<QByteArray, QByteArray> headers;  // names in lower case
  QByteArray body;

  QByteArray header(const QByteArray& name) const { return headers.value(name.toLower()); }
};

struct HttpResponse {
  int status = 200;
  QByteArray contentType = "text/plain; charset=utf-8";
  QByteArray body;
  QList<QPair<QByteArray, QByteArray>> headers;

  static HttpResponse json(int status, const QByteArray& body);
  static HttpResponse html(int status, const QByteArray& body);
  static HttpResponse redirect(const QUrl& location);
};

// A small HTTP/1.1 server: one request per connection (answers carry "Connection: close"), every request
// handled by an awaitable handler on the event loop. What a peer can send is bounded before the handler
// sees anything: a request head over the limit is answered 431, a body over the limit 413, a request that
// cannot be parsed 400, and a connection that has not delivered a whole request in time is closed. None of
// those reach the handler. Connections beyond the limit are closed as they arrive. When the listener cannot
// take a connection (the process out of file descriptors, say) it reports listenerError and accepts again
// after a pause; the waiting connection is taken then.
class HttpServer final : public QObject {
  Q_OBJECT

 public:
  using Handler = std::function<QCoro::Task<HttpResponse>(HttpRequest)>;

  struct Options {
    qsizetype maxHeadBytes = 16 * 1024;
    qsizetype maxBodyBytes = 64 * 1024;
    // Time a connection has to deliver its whole request; zero waits for ever.
    std::chrono::milliseconds requestTimeout{10'000};
    // Connections open at once; zero for no limit.
    int maxConnections = 16;
    // Prefix of the one log line per request ("<prefix>: GET /path -> 200"): the method, the path and the
    // status only, never the query, headers or body (they can hold tokens). Empty: no line.
    QString logPrefix;
    // Pause after a connection could not be accepted before the listener tries again.
    std::chrono::milliseconds acceptRetry{1'000};
  };

  explicit HttpServer(Handler handler, QObject* parent = nullptr);
  HttpServer(Handler handler, Options options, QObject* parent = nullptr);

  // Listens on the address; port 0 picks a free one. False on failure.
  bool listen(const QHostAddress& address, quint16 port);
  // Stops accepting connections at once. Answers already being written still reach their peers.
  void close();
  bool isListening() const { return server_.isListening(); }
  quint16 port() const { return server_.serverPort(); }
  int openConnections() const { return open_; }
  // The listener's last error, as the system described it.
  QString errorString() const { return server_.errorString(); }

 signals:
  // The listening socket failed to accept a connection; `error` is the system's description.
  void listenerError(const QString& error);

 private:
  void accept();
  void acceptAgain();

  Handler handler_;
  Options options_;
  QTcpServer server_;
  int open_ = 0;
};

}  // namespace tarvo
