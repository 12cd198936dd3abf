#include "platform/firebase/loopback_host.h"

#include <QHostAddress>

namespace tarvo {

QString hostOfAddress(const QString& hostAndPort) {
  if (hostAndPort.startsWith(QLatin1Char('['))) {
    const qsizetype close = hostAndPort.indexOf(QLatin1Char(']'));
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
  return address.setAddress(host) && address.isLoopback();
}

}  // namespace tarvo
