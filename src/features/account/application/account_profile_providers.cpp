#include "features/account/application/account_profile_providers.h"

namespace tarvo {

const StateProvider<std::optional<Json>> accountProfileProvider(QStringLiteral("accountProfileProvider"),
                                                                [](Ref&) { return std::optional<Json>(); });

const StateProvider<std::optional<Json>> deletionRequestProvider(QStringLiteral("deletionRequestProvider"),
                                                                 [](Ref&) { return std::optional<Json>(); });

}  // namespace tarvo
