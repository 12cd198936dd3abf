/*
 * Builds the rows of three lists by walking the home content in order and picking each text for
 * the given language, so a change of language means building them anew.
 */
#include "features/home/presentation/home_page_models.h"

#include "features/home/domain/home_content.h"

namespace tarvo {

QList<HomeNavTileRow> HomeNavTileRow::rows(bool isKorean) {
  QList<HomeNavTileRow> out;
  for (const HomeNavItem& item : homeNavItems()) {
    out << HomeNavTileRow{item.icon, item.label.get(isKorean), item.description.get(isKorean), item.route, item.accent};
  }
  return out;
}

QList<HomeStepRow> HomeStepRow::rows(bool isKorean) {
  QList<HomeStepRow> out;
  for (const HomeStep& step : homeSteps()) {
    out << HomeStepRow{step.number, step.icon, step.title.get(isKorean), step.description.get(isKorean)};
  }
  return out;
}

// Row i is inspirationSamples()[i]; HomePageState::openSample looks the sample up by that number.
QList<HomeSampleRow> HomeSampleRow::rows(bool isKorean) {
  QList<HomeSampleRow> out;
  for (const InspirationSample& s : inspirationSamples()) {
    out << HomeSampleRow{s.slugEn, s.icon, s.title.get(isKorean), s.description.get(isKorean), s.accent};
  }
  return out;
}

}  // namespace tarvo
