#pragma once

#include "platform/backend_config.h"
#include "platform/providers/provider_container.h"

#include <memory>

namespace tarvo {

// The deployment settings the application runs with: those of the started backend app, or, before the
// backend has started (or when it could not), the settings as loaded now (the defaults when the file is
// unreadable). Screens read the website's base address, the external host names and the deployment texts
// here. Tests override it.
extern const Provider<std::shared_ptr<const BackendConfig>> backendConfigProvider;

}  // namespace tarvo
