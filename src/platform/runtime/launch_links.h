#pragma once

#include <QString>

namespace tarvo::runtime {

// Links the application is asked to open ("tarvoplanner://today"): the one on the host's command line,
// then those of later starts, which hand their command line to the running host and end. The host serves
// the channel "tarvo/launch_links":
//   "initialLaunchLink"  -> the command line's link as text ("" when none)
//   "listen" (a channel name) -> later links are sent to that channel (method "link", the link as text);
//                              links that came before anyone listened are sent at once, in order
inline const QString kLaunchLinksChannel = QStringLiteral("tarvo/launch_links");

}  // namespace tarvo::runtime
