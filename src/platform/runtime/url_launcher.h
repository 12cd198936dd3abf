#pragma once

#include <QString>
#include <QUrl>

namespace tarvo::runtime {

// Opening addresses outside the application (the system's browser or mail program). The host serves this
// on the channel "tarvo/url_launcher" (methods "canLaunch" and "launch", argument {"url": text}, answer a
// boolean); the application calls the functions directly only in a host without that channel.
inline const QString kUrlLauncherChannel = QStringLiteral("tarvo/url_launcher");

// True for http, https and mailto addresses that parse.
bool canLaunchUrl(const QUrl& url);
// Hands the address to the desktop; false when it refused or the address cannot be launched.
bool launchUrl(const QUrl& url);

}  // namespace tarvo::runtime
