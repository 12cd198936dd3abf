#pragma once

// The page viewer's web engine runs its pages in a sandbox, which it refuses to set up for the root user:
// started as root (as on many containers and build machines) it would end the whole program at the first
// page. For root the sandbox is switched off before the engine loads.

#include <QString>

namespace tarvo::host {

// With an effective user id of 0 and QTWEBENGINE_DISABLE_SANDBOX not set, sets it and returns the log line
// that says why; otherwise changes nothing and returns an empty text. To be called before the application
// object exists. `effectiveUserId` is this process's unless given.
QString switchOffWebEngineSandboxForRoot();
QString switchOffWebEngineSandboxForRoot(unsigned effectiveUserId);

}  // namespace tarvo::host
