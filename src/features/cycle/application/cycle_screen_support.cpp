/*
 * Picks the language from the locale at the moment of the call, Korean for exactly "ko" and
 * English for anything else, and shows the save-failure notice in it.
 */
#include "features/cycle/application/cycle_screen_support.h"

#include "core/locale/locale_provider.h"
#include "core/widgets/message_bar.h"

namespace tarvo {

bool prefersKorean(ProviderContainer& container) { return container.read(localeProvider) == QStringLiteral("ko"); }

void showSaveFailed(ProviderContainer& container) {
  container.read(messageBarProvider)
      ->show({.text = prefersKorean(container) ? QStringLiteral("저장에 실패했습니다. 다시 시도해주세요.")
                                               : QStringLiteral("Save failed. Please try again."),
              .durationMs = 6000});
}

}  // namespace tarvo
