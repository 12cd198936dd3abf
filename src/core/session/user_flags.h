#pragma once

#include <QString>
#include <QStringList>

namespace tarvo {

class PreferencesStore;

// The preferences this device keeps for one user, each under a key that ends in the user's id: the
// local-first and migration marks, the in-step stamp, the pending deletion, the calendar export's flags
// and the sign-out mark. A flag of a new kind is added to userFlagKeys.

// The preference that marks the conversion of a user's cloud block times to epoch milliseconds as done.
QString startAtMsMigrationKey(const QString& uid);

// Every per-user key of `uid`, whether set or not.
QStringList userFlagKeys(const QString& uid);

// Removes the flags of `uid` (other users' stay) and gives the keys that were set.
QStringList removeUserFlags(PreferencesStore& preferences, const QString& uid);

}  // namespace tarvo
