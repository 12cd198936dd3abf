/*
 * Defines the provider constant that the header declares extern, so that all users share one
 * object for the preferences store.
 */
#include "platform/preferences_provider.h"

namespace tarvo {

const Provider<std::shared_ptr<PreferencesStore>> sharedPrefsProvider(
    QStringLiteral("sharedPrefsProvider"),
    Provider<std::shared_ptr<PreferencesStore>>::injected(QStringLiteral("sharedPrefsProvider"),
                                                          QStringLiteral("PreferencesStore")));

}  // namespace tarvo
