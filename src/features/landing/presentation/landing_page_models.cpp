/*
 * Turns the landing tables into rows ready for display, with the language's text already picked
 * and the translucent tints already computed. Each rows() function builds a fresh list from its
 * arguments and the landing tables, and keeps no state between calls. Persona rows also join the
 * cards with the persona table by slug.
 */
#include "features/landing/presentation/landing_page_models.h"

#include "core/models/demo_persona_list_model.h"
#include "core/session/demo_personas.h"
#include "features/landing/domain/landing_content.h"
#include "features/landing/domain/landing_layout.h"

namespace tarvo {
namespace {

// Takes the colour by value, so the caller's opaque colour stays unchanged and can be tinted
// several times.
QColor withAlpha(QColor color, qreal alpha) {
  color.setAlphaF(float(alpha));
  return color;
}

}  // namespace

QList<LandingStepRow> LandingStepRow::rows(bool korean, bool dark) {
  QList<LandingStepRow> rows;
  const QList<LandingStep>& steps = landingSteps();
  for (int i = 0; i < steps.size(); ++i) {
    const LandingStep& step = steps.at(i);
    // Fill and border are tints of this same chip colour, stronger in the dark theme: 12 % and 35
    // % opacity instead of 8 % and 25 %.
    const QColor color = landingStepChipColor(step.color, dark);
    rows << LandingStepRow{step.icon,
                           step.label.get(korean),
                           color,
                           withAlpha(color, dark ? 0.12 : 0.08),
                           withAlpha(color, dark ? 0.35 : 0.25),
                           i == steps.size() - 1};
  }
  return rows;
}

QList<LandingFeatureRow> LandingFeatureRow::rows(bool korean) {
  QList<LandingFeatureRow> rows;
  for (const LandingFeature& f : landingFeatures())
    rows << LandingFeatureRow{f.icon, f.accent, withAlpha(f.accent, 0.10), f.title.get(korean), f.text.get(korean)};
  return rows;
}

QList<LandingPreviewRow> LandingPreviewRow::rows(bool korean, bool dark) {
  QList<LandingPreviewRow> rows;
  for (const LandingPreview& p : landingPreviews())
    rows << LandingPreviewRow{p.picture, p.title.get(korean), p.caption.get(korean), p.accent,
                              landingPicture(p.picture, dark)};
  return rows;
}

// The cards decide the order and the look; the table supplies the name, button name and location
// for the language.
QList<LandingPersonaRow> LandingPersonaRow::rows(const DemoPersonaTable& table, bool korean) {
  QList<LandingPersonaRow> rows;
  const QList<DemoPersonaRow> names = DemoPersonaRow::rowsFor(table, korean);
  for (const LandingPersonaCard& card : landingPersonaCards()) {
    const auto named =
        std::find_if(names.begin(), names.end(), [&](const DemoPersonaRow& r) { return r.slug == card.slug; });
    // A card whose slug is not in the table gets no row, so a row's index can differ from the
    // card's index.
    if (named == names.end()) continue;
    LandingPersonaRow row;
    row.slug = card.slug;
    row.name = named->name;
    row.icon = card.icon;
    row.accent = card.accent;
    row.tile = withAlpha(card.accent, 0.12);
    row.headline = card.headline.get(korean);
    row.focus = card.focus.get(korean);
    // The two languages place the name differently: Korean puts it first, English between two
    // words.
    row.buttonLabel = korean ? named->buttonName + QStringLiteral(" 청사진 보기")
                             : QStringLiteral("Explore ") + named->buttonName + QStringLiteral(" Blueprint");
    row.location = named->location;
    row.picture = landingBlurredPicture(card.picture);
    rows << row;
  }
  return rows;
}

}  // namespace tarvo
