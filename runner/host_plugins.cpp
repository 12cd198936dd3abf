/*
 * Answers calls on the URL launcher's channel and ties the host's table of services to the channel
 * registry. Registration walks the table, gives a handler to the entry whose channel it knows and
 * passes over the others, then lets the launch links add their own channel. Calls reach the
 * handler with a method name, and a name it does not serve ends in an exception.
 */
#include "host_plugins.h"

#include "launch_links.h"

#include "platform/runtime/channels.h"
#include "platform/runtime/url_launcher.h"

#include <QUrl>
#include <QVariantMap>

namespace tarvo::host {

namespace {

QVariant serveUrlLauncher(const QString& method, const QVariant& arguments) {
  // A missing "url" argument becomes an empty QUrl, and strict parsing turns a malformed address
  // into an invalid one instead of repairing it.
  const QUrl url(arguments.toMap().value(QStringLiteral("url")).toString(), QUrl::StrictMode);
  if (method == QStringLiteral("canLaunch")) return runtime::canLaunchUrl(url);
  if (method == QStringLiteral("launch")) return runtime::launchUrl(url);
  throw std::invalid_argument("tarvo/url_launcher has no method " + method.toStdString());
}

}  // namespace

const QList<HostPluginEntry>& hostPluginTable() {
  // Built on the first call and kept until the program ends, so callers may hold the reference.
  static const QList<HostPluginEntry> table = {
      {1, QStringLiteral("Cloud Firestore"), QStringLiteral("App: gRPC document client"), {}},
      {2, QStringLiteral("Cloud Functions"), QStringLiteral("App: callable functions over HTTPS"), {}},
      {3, QStringLiteral("Firebase Authentication"), QStringLiteral("App: REST authentication client"), {}},
      {4, QStringLiteral("Firebase core"), QStringLiteral("App: backend start-up from the deployment settings"), {}},
      {5, QStringLiteral("Cloud Storage"), QStringLiteral("unused"), {}},
      {6, QStringLiteral("Google Sign-In"), QStringLiteral("App: OAuth in the system browser"), {}},
      {7, QStringLiteral("printing and PDF sharing"), QStringLiteral("App: QPrinter and the PDF writer"), {}},
      {8, QStringLiteral("key-value preferences"), QStringLiteral("App: settings file"), {}},
      {9, QStringLiteral("Sign in with Apple"), QStringLiteral("unused"), {}},
      {10, QStringLiteral("SQLite library"), QStringLiteral("App: linked SQLite"), {}},
      {11, QStringLiteral("URL launcher"), QStringLiteral("host: desktop services"), runtime::kUrlLauncherChannel},
      {12, QStringLiteral("web view"), QStringLiteral("App: web engine module, loaded with the page viewer"), {}},
  };
  return table;
}

void registerHostChannels(LaunchLinks& launchLinks) {
  for (const HostPluginEntry& entry : hostPluginTable()) {
    // A further entry with a channel needs its own handler chosen here; naming it in the table
    // registers nothing.
    if (entry.channel == runtime::kUrlLauncherChannel) runtime::registerChannel(entry.channel, serveUrlLauncher);
  }
  launchLinks.registerChannel();
}

}  // namespace tarvo::host
