#pragma once

#include "platform/preferences.h"
#include "platform/providers/provider_container.h"

#include <memory>

namespace tarvo {

// The key-value preferences store created at start-up and injected into the container.
extern const Provider<std::shared_ptr<PreferencesStore>> sharedPrefsProvider;

}  // namespace tarvo
