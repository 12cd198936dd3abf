#include "core/sync/migration_gate_ready_provider.h"

namespace tarvo {

const StateProvider<bool> migrationGateReadyProvider(QStringLiteral("migrationGateReadyProvider"),
                                                     [](Ref&) { return false; });

}  // namespace tarvo
