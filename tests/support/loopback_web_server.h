#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QTcpServer>
#include <QTcpSocket>
#include <QUrl>

namespace tarvo::testing {

// A small web server on 127.0.0.1 for tests of code that downloads pages. Each path answers with the page
// the test set (404 "Not Found" otherwise). Requests for a held path wait, unanswered, until the test
// releases them, so a test decides the order in which answers arrive.
class LoopbackWebServer final : public QObject {
  Q_OBJECT
 public:
  struct Page {
    int status = 200;
    QByteArray contentType = "text/html; charset=utf-8";
    QByteArray body;
    QByteArray location;  // sent as the "Location" header when set (a redirect)
  };

  LoopbackWebServer();
  ~LoopbackWebServer() override;

  quint16 port() const { return server_.serverPort(); }
  // "http://127.0.0.1:<port>" + path.
  QUrl url(const QString& path) const;

  void setPage(const QString& path, Page page);
  void hold(const QString& path);
  // Answers the waiting requests of the path (the page as set now), oldest first or newest first, and
  // stops holding it.
  void release(const QString& path, bool newestFirst = false);
  // Requests received so far for the path (query included in the path as sent).
  int requestCount(const QString& path) const;
  int waitingCount(const QString& path) const;
  QStringList requestedPaths() const { return requested_; }

 private:
  void accept();
  void readRequest(QTcpSocket* socket);
  void answer(QTcpSocket* socket, const QString& path);

  QTcpServer server_;
  QHash<QString, Page> pages_;
  QHash<QString, QList<QPointer<QTcpSocket>>> waiting_;
  QStringList held_;
  QStringList requested_;
  QHash<QTcpSocket*, QByteArray> buffers_;
};

// A loopback address where nothing listens (a port that was free a moment ago).
QUrl unreachableLoopbackUrl(const QString& path);

}  // namespace tarvo::testing
