/*
 * Launching repeats the address check itself, so a caller need not ask first.
 */
#include "platform/runtime/url_launcher.h"

#include <QDesktopServices>

namespace tarvo::runtime {

bool canLaunchUrl(const QUrl& url) {
  if (!url.isValid()) return false;
  const QString scheme = url.scheme().toLower();
  // A mail address has no host, so its path must be filled: "mailto:?subject=Hi" is refused.
  if (scheme == QStringLiteral("mailto")) return !url.path().isEmpty();
  return (scheme == QStringLiteral("http") || scheme == QStringLiteral("https")) && !url.host().isEmpty();
}

bool launchUrl(const QUrl& url) { return canLaunchUrl(url) && QDesktopServices::openUrl(url); }

}  // namespace tarvo::runtime
