/*
 * Decides whether a host or a "host:port" setting names this machine, by parsing the text alone,
 * without a name lookup. isLoopbackAddress builds on the other three functions.
 */
#include "platform/firebase/loopback_host.h"

#include <QHostAddress>
#include <QUrl>

namespace tarvo {

QString hostOfAddress(const QString& hostAndPort) {
  if (hostAndPort.startsWith(QLatin1Char('['))) {
    const qsizetype close = hostAndPort.indexOf(QLatin1Char(']'));
    // "[::1]:8080" has its closing bracket at index 4, so mid(1, 3) gives "::1"; without that
    // bracket the text comes back unchanged.
    return close < 0 ? hostAndPort : hostAndPort.mid(1, close - 1);
  }
  // A bare IPv6 address has several colons and no port.
  if (hostAndPort.count(QLatin1Char(':')) > 1) return hostAndPort;
  const qsizetype colon = hostAndPort.lastIndexOf(QLatin1Char(':'));
  return colon < 0 ? hostAndPort : hostAndPort.left(colon);
}

bool isLoopbackHost(const QString& host) {
  if (host.compare(QStringLiteral("localhost"), Qt::CaseInsensitive) == 0) return true;
  QHostAddress address;
  // setAddress fails for a host name, so a name other than localhost is refused even if it
  // resolves to 127.0.0.1.
  return address.setAddress(host) && address.isLoopback();
}

QChar misleadingAddressCharacter(const QString& hostAndPort) {
  for (const QChar c : hostAndPort) {
    if (c == QLatin1Char('@') || c == QLatin1Char('/') || c == QLatin1Char('?') || c == QLatin1Char('#') ||
        c == QLatin1Char('\\') || c.isSpace() || c.category() == QChar::Other_Control) {
      return c;
    }
  }
  return {};
}

bool isLoopbackAddress(const QString& hostAndPort) {
  if (hostAndPort.isEmpty() || !misleadingAddressCharacter(hostAndPort).isNull()) return false;
  const QUrl url(QStringLiteral("http://") + hostAndPort, QUrl::StrictMode);
  if (!url.isValid() || !url.path().isEmpty() || !url.userInfo().isEmpty() || url.hasQuery() || url.hasFragment()) {
    return false;
  }
  // Both readings of the host, QUrl's and the plain split, must be loopback; one alone is not
  // enough.
  return isLoopbackHost(url.host()) && isLoopbackHost(hostOfAddress(hostAndPort));
}

}  // namespace tarvo
