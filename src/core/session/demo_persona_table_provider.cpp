/*
 * Builds the persona table from the backend configuration that the provider graph supplies, so
 * overriding that configuration changes the table.
 */
#include "core/session/demo_persona_table_provider.h"

#include "platform/backend_config_provider.h"

namespace tarvo {

const Provider<DemoPersonaTable> demoPersonaTableProvider(QStringLiteral("demoPersonaTableProvider"), [](Ref& ref) {
  return DemoPersonaTable::fromConfig(*ref.read(backendConfigProvider));
});

}  // namespace tarvo
