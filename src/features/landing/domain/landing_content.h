#pragma once

// What the landing page says and shows, in both languages: its fixed texts, the steps of the cycle
// diagram, the feature and preview cards, the decoration of the demo persona cards and the website pages
// it opens.

#include "platform/backend_config.h"

#include <QColor>
#include <QList>
#include <QString>
#include <QUrl>
#include <QVariantMap>

namespace tarvo {

struct LandingText {
  QString ko;
  QString en;
  const QString& get(bool korean) const { return korean ? ko : en; }
};

struct LandingStep {
  QString icon;
  LandingText label;
  QColor color;
};
// The four steps of the cycle diagram in order.
const QList<LandingStep>& landingSteps();

struct LandingFeature {
  QString icon;
  QColor accent;
  LandingText title;
  LandingText text;
};
const QList<LandingFeature>& landingFeatures();

struct LandingPreview {
  QString picture;  // "plan", "weekly", "stats", "review"
  LandingText title;
  LandingText caption;
  QColor accent;
};
const QList<LandingPreview>& landingPreviews();

// The landing card of one demo role (the role's names and slugs come from the persona table).
struct LandingPersonaCard {
  QString slug;  // the English persona
  QString icon;
  QColor accent;
  QString picture;  // preview name
  LandingText headline;
  LandingText focus;
};
const QList<LandingPersonaCard>& landingPersonaCards();

// The file of a preview picture ("weekly", dark: "weekly_dark.png"), as the capture writes it into
// assets/previews/ and the application carries it under kLandingPictureFolder.
QString landingPictureFileName(const QString& name, bool dark);
inline constexpr char kLandingPictureFolder[] = ":/tarvo/previews/";
// A preview picture of the application's resources ("weekly", dark) as an address for an Image; empty
// when the application carries no such picture (a screen not pictured yet).
QUrl landingPicture(const QString& name, bool dark);
// The light picture of that name, blurred for a persona card's background (see LandingBlurredPictureProvider);
// empty when the application carries no such picture.
QUrl landingBlurredPicture(const QString& name);

enum class LandingSitePage { UserGuide, Developer, Terms, Privacy };

struct LandingSiteLink {
  QString label;  // the control's text
  QString title;  // the viewer's title
  QUrl address;   // empty when no website is configured
};
// A website page as the landing page opens it: the page for the language, with "?theme=dark" or
// "?theme=light" by the brightness in effect.
LandingSiteLink landingSiteLink(const BackendConfig& config, LandingSitePage page, bool korean, bool dark);

// The page's fixed texts by name, for the language.
QVariantMap landingTexts(bool korean, bool compact);

}  // namespace tarvo
