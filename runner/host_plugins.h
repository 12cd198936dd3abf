#pragma once

// The native services the host offers the application, in their fixed order. Most of what a mobile host
// registers as a plug-in is served inside the application library on this desktop; the table says what
// stands for each entry. Only the URL launcher is a channel of the host.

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

// Registers the table's channels in order.
void registerHostChannels();

}  // namespace tarvo::host
