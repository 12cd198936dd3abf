#pragma once

#include <qcoro/qcorotask.h>

#include <QByteArray>
#include <QHash>
#include <QHostAddress>
#include <QList>
#include <QObject>
#include <QPair>
#include <QTcpServer>
#include <QUrl>

#include <functional>

namespace tarvo::standin {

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

// A small HTTP/1.1 server: one request per connection (answers carry "Connection: close"), bodies up to
// 1 MiB, every request handled by an awaitable handler on the event loop.
class HttpServer final : public QObject {
  Q_OBJECT

 public:
  using Handler = std::function<QCoro::Task<HttpResponse>(HttpRequest)>;

  explicit HttpServer(Handler handler, QObject* parent = nullptr);

  // Listens on the address (loopback only in practice); port 0 picks a free one. False on failure.
  bool listen(const QHostAddress& address, quint16 port);
  quint16 port() const { return server_.serverPort(); }

 private:
  void accept();

  Handler handler_;
  QTcpServer server_;
};

}  // namespace tarvo::standin
