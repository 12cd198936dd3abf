#pragma once

// The native services the host offers the application, in their fixed order. Most of what a mobile host
// registers as a plug-in is served inside the application library on this desktop; the table says what
// stands for each entry. The URL launcher is a channel of the host, and so are the launch links that
// follow the table.

#include <QList>
#include <QString>

namespace tarvo::host {

struct HostPluginEntry {
  int order;        // 1..12
  QString name;     // what the entry is
  QString standIn;  // what serves it here
  QString channel;  // the host channel registered for it, empty when none
};

const QList<HostPluginEntry>& hostPluginTable();

class LaunchLinks;

// Registers the table's channels in order, then the launch links' channel.
void registerHostChannels(LaunchLinks& launchLinks);

}  // namespace tarvo::host
