#pragma once

#include "core/session/demo_personas.h"
#include "platform/providers/provider_container.h"

namespace tarvo {

// The persona table of the deployment the application runs with (backendConfigProvider): which accounts
// are demo accounts, for the route guard, the demo mode and the repository stack. Tests override it, or
// backendConfigProvider, with a table of their own accounts.
extern const Provider<DemoPersonaTable> demoPersonaTableProvider;

}  // namespace tarvo
