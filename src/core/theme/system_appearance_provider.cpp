/*
 * Defines the provider whose factory creates a shared SystemAppearance with its default arguments.
 */
#include "core/theme/system_appearance_provider.h"

namespace tarvo {

const Provider<std::shared_ptr<SystemAppearance>> systemAppearanceProvider(
    QStringLiteral("systemAppearanceProvider"), [](Ref&) { return std::make_shared<SystemAppearance>(); });

}  // namespace tarvo
