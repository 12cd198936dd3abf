#pragma once

#include <QString>

namespace tarvo {

// The emulators and the local stand-in are reached without encryption, so such connections may only go to
// this machine. These say whether an address is one.

// The host of "host:port", "[v6 address]:port" or a bare host.
QString hostOfAddress(const QString& hostAndPort);
// True for "localhost" and for loopback addresses (127.0.0.0/8, ::1).
bool isLoopbackHost(const QString& host);

}  // namespace tarvo
