#pragma once

#include <QString>

namespace tarvo {

// The emulators and the local stand-in are reached without encryption, so such connections may only go to
// this machine. These say whether an address is one.

// The host of "host:port", "[v6 address]:port" or a bare host.
QString hostOfAddress(const QString& hostAndPort);
// True for "localhost" and for loopback addresses (127.0.0.0/8, ::1).
bool isLoopbackHost(const QString& host);
// The first character of a "host:port" setting that would let an address built from it reach another host
// than the one it seems to name ('@', '/', '?', '#', '\\' or white space); a null QChar when there is none.
QChar misleadingAddressCharacter(const QString& hostAndPort);
// True when "host:port" holds no such character and the host that "http://" + it contacts (QUrl's own
// reading, the one the request follows) is a loopback host.
bool isLoopbackAddress(const QString& hostAndPort);

}  // namespace tarvo
