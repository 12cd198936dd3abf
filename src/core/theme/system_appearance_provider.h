#pragma once

#include "core/theme/system_appearance.h"
#include "platform/providers/provider_container.h"

#include <memory>

namespace tarvo {

// The desktop's appearance preference on the session bus (tests override it with one on a private bus).
extern const Provider<std::shared_ptr<SystemAppearance>> systemAppearanceProvider;

}  // namespace tarvo
