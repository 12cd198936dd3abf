/*
 * Holds what the landing page shows and carries out its actions. The constructor fills texts, rows
 * and layout from defaults, so the page has content before the container is available; onReady
 * then follows the locale and theme and refreshes from the real values. Language, theme and window
 * width each have their own refresh path, all working on the same isKorean_, windowWidth_ and
 * models. Actions go through the router read from the container, wrapped in runSafely.
 */
#include "features/landing/presentation/landing_page_state.h"

#include "core/locale/locale_provider.h"
#include "core/pages/app_preferences.h"
#include "core/pages/app_routes.h"
#include "core/pages/app_scope.h"
#include "core/session/demo_persona_table_provider.h"
#include "core/theme/theme_controller.h"
#include "core/theme/theme_mode_provider.h"
#include "features/landing/domain/landing_content.h"
#include "features/landing/domain/landing_layout.h"
#include "platform/backend_config_provider.h"
#include "platform/clock_provider.h"
#include "platform/run_detached.h"

#include <QQmlEngine>

namespace tarvo {
namespace {

const QString kGuide = QStringLiteral("guide");
const QString kDeveloper = QStringLiteral("developer");
const QString kTerms = QStringLiteral("terms");
const QString kPrivacy = QStringLiteral("privacy");

// Maps a link key to its website page. An unknown key gives nullopt, which openLink treats as
// nothing to do.
std::optional<LandingSitePage> sitePageFor(const QString& key) {
  if (key == kGuide) return LandingSitePage::UserGuide;
  if (key == kDeveloper) return LandingSitePage::Developer;
  if (key == kTerms) return LandingSitePage::Terms;
  if (key == kPrivacy) return LandingSitePage::Privacy;
  return std::nullopt;
}

// The keys must be ones sitePageFor knows, since its result is dereferenced unchecked; refreshRows
// passes only the four constants above. Just the label is kept from each link, while openLink
// builds the address later from the real configuration.
QList<LandingLinkRow> linkRows(const QStringList& keys, bool korean) {
  QList<LandingLinkRow> rows;
  for (const QString& key : keys)
    rows << LandingLinkRow{key, landingSiteLink(BackendConfig(), *sitePageFor(key), korean, false).label};
  return rows;
}

}  // namespace

// At this point the language is Korean and the width 0, the member defaults, so compact() and the
// layout are worked out for a zero width until the view sets the real one.
LandingPageState::LandingPageState(QObject* parent) : AppBarPageState(QStringLiteral("LandingPage"), parent) {
  texts_ = landingTexts(isKorean_, compact());
  refreshRows();
  refreshLayout();
}

// The explicit refreshes replace what the constructor built from defaults. refreshLanguage reads
// the container, so it must not run earlier than this.
void LandingPageState::onReady() {
  follow(
      localeProvider, [this] { refreshLanguage(); }, QStringLiteral("LandingPage.locale"));
  followTheme();
  refreshLanguage();
  refreshTheme();
}

// ---- what the page shows -------------------------------------------------------------------------------

void LandingPageState::refreshLanguage() {
  // Only the exact value "ko" selects Korean; any other locale gives English.
  const bool korean = container().read(localeProvider) == QStringLiteral("ko");
  const bool changed = korean != isKorean_;
  isKorean_ = korean;
  texts_ = landingTexts(korean, compact());
  // The rows are rebuilt even when the language is the same. If the page starts in Korean and the
  // locale is "ko", no signal is sent, but the persona rows still move from the built-in table to
  // the one in the container.
  refreshRows();
  if (changed) emit languageChanged();
}

// Step colours and preview pictures depend on the theme; the texts do not, so they are left alone.
void LandingPageState::pageDarkChanged() { refreshRows(); }

// Refills the existing models instead of replacing them, because QML holds them through CONSTANT
// properties. It reads isKorean_ and dark(), so both must be up to date before the call.
void LandingPageState::refreshRows() {
  steps_.setItems(LandingStepRow::rows(isKorean_, dark()));
  features_.setItems(LandingFeatureRow::rows(isKorean_));
  previews_.setItems(LandingPreviewRow::rows(isKorean_, dark()));
  // Before the container is known the rows come from the built-in table (names and slugs are the same).
  const DemoPersonaTable table =
      isReady() ? container().read(demoPersonaTableProvider) : DemoPersonaTable::fromConfig(BackendConfig());
  personas_.setItems(LandingPersonaRow::rows(table, isKorean_));
  topLinks_.setItems(linkRows({kGuide, kDeveloper}, isKorean_));
  footerLinks_.setItems(linkRows({kTerms, kPrivacy}, isKorean_));
}

// ---- layout --------------------------------------------------------------------------------------------

void LandingPageState::setWindowWidth(qreal width) {
  // Both sides are shifted by 1 because qFuzzyCompare does not work well against 0, the initial
  // width.
  if (qFuzzyCompare(width + 1, windowWidth_ + 1)) return;
  // Must be read before windowWidth_ changes, since compact() is computed from it.
  const bool wasCompact = compact();
  windowWidth_ = width;
  // The layout is rebuilt before either signal goes out, so a handler that reads it sees the new
  // width's values.
  refreshLayout();
  if (compact() != wasCompact) {
    // Two headlines break into two lines on a narrow window.
    texts_ = landingTexts(isKorean_, compact());
    // The texts property notifies through languageChanged, so the signal is needed here although
    // the language itself is the same.
    emit languageChanged();
  }
  emit layoutChanged();
}

bool LandingPageState::compact() const { return isCompactLandingWindow(windowWidth_); }

// Rebuilds the whole map from windowWidth_ and sends no signal; setWindowWidth does that
// afterwards. The keys are the names QML looks up, so renaming one here without changing its users
// leaves them with undefined.
void LandingPageState::refreshLayout() {
  const qreal window = windowWidth_;
  QVariantMap m;
  const LandingTopBarLayout top = landingTopBarLayout(window);
  m[QStringLiteral("topPadH")] = top.padding.horizontal;
  m[QStringLiteral("topPadV")] = top.padding.vertical;
  m[QStringLiteral("titleSize")] = top.titleSize;
  m[QStringLiteral("wideActions")] = top.showWideActions;

  const LandingSpacing heroPadding = landingHeroPadding(window);
  // The hero gets both the window's width and the width left inside its padding: a 1000 wide
  // window with 24 on each side would leave 952. The lower bound of 0 matters for the first call,
  // when the window is 0 wide and the subtraction could go negative.
  const LandingHeroLayout hero = landingHeroLayout(window, qMax<qreal>(0, window - 2 * heroPadding.horizontal));
  m[QStringLiteral("heroPadH")] = hero.padding.horizontal;
  m[QStringLiteral("heroPadV")] = hero.padding.vertical;
  m[QStringLiteral("heroBodySize")] = hero.bodySize;
  m[QStringLiteral("heroWide")] = hero.wide;
  m[QStringLiteral("heroHeadlineSize")] = hero.headlineSize;
  m[QStringLiteral("heroHeadlineMax")] = hero.headlineMaxWidth;
  m[QStringLiteral("heroBodyMax")] = hero.bodyMaxWidth;
  m[QStringLiteral("heroTextFlex")] = hero.textFlex;
  m[QStringLiteral("heroMockupFlex")] = hero.mockupFlex;
  m[QStringLiteral("heroGap")] = hero.gap;
  m[QStringLiteral("heroMockupHeight")] = hero.mockupHeight;
  m[QStringLiteral("heroRowMax")] = hero.rowMaxWidth;
  m[QStringLiteral("heroPhoneWidth")] = hero.phoneWidth;
  m[QStringLiteral("heroTextWidth")] = hero.textWidth;
  m[QStringLiteral("heroMockupShare")] = hero.mockupShareWidth;
  m[QStringLiteral("heroMockupWidth")] = hero.mockupWidth;
  m[QStringLiteral("heroMockupPictureHeight")] = hero.mockupPictureHeight;

  // The width shared by the philosophy, feature, preview and persona calculations below, also kept
  // from going negative.
  const qreal section = qMax<qreal>(0, window - 2 * kLandingSectionPadding.horizontal);
  m[QStringLiteral("sectionPadH")] = kLandingSectionPadding.horizontal;
  m[QStringLiteral("sectionPadV")] = kLandingSectionPadding.vertical;
  m[QStringLiteral("philosophyRow")] = landingPhilosophyInRow(section);

  const LandingCardsLayout features = landingFeatureCardsLayout(section);
  m[QStringLiteral("featureColumns")] = features.columns;
  m[QStringLiteral("featureCardWidth")] = features.cardWidth;
  m[QStringLiteral("featureSpacing")] = features.spacing;
  m[QStringLiteral("featureRowSpacing")] = features.rowSpacing;

  const LandingCardsLayout previews = landingPreviewCardsLayout(section);
  m[QStringLiteral("previewColumns")] = previews.columns;
  m[QStringLiteral("previewCardWidth")] = previews.cardWidth;
  m[QStringLiteral("previewSpacing")] = previews.spacing;
  m[QStringLiteral("previewRowSpacing")] = previews.rowSpacing;

  m[QStringLiteral("personaColumns")] = landingPersonaColumns(section);
  m[QStringLiteral("personaCardWidth")] = landingPersonaCardWidth(section);
  layout_ = std::move(m);
}

// Built anew on each read, so after darkChanged a binding picks up the pictures of the current
// theme.
QVariantMap LandingPageState::mockupPictures() const {
  return {{QStringLiteral("weekly"), landingPicture(QStringLiteral("weekly"), dark())},
          {QStringLiteral("plan"), landingPicture(QStringLiteral("plan"), dark())}};
}

QVariantMap LandingPageState::cardFrame(bool hovered) const {
  const LandingCardFrame frame = landingPersonaFrame(hovered);
  return {{QStringLiteral("scale"), frame.scale},
          {QStringLiteral("borderAlpha"), frame.borderAlpha},
          {QStringLiteral("borderWidth"), frame.borderWidth},
          {QStringLiteral("shadowOffsetY"), frame.shadowOffsetY},
          {QStringLiteral("shadowBlur"), frame.shadowBlur}};
}

// Computes the glow for one pulse value without storing anything, so QML can call it for each card
// and animation step.
QVariantMap LandingPageState::glow(bool hovered, qreal t) const {
  const LandingGlow glow = landingPersonaGlow(hovered, t);
  return {{QStringLiteral("opacity"), glow.opacity},
          {QStringLiteral("blur"), glow.blur},
          {QStringLiteral("offsetY"), glow.offsetY}};
}

// ---- actions -------------------------------------------------------------------------------------------

void LandingPageState::goToLogin() {
  runSafely(QStringLiteral("LandingPage.goToLogin"),
            [this] { container().read(appRouterProvider)->go(QStringLiteral("/login")); });
}

void LandingPageState::openPersona(int row) {
  // The index comes from QML and is checked against the model, whose length can be smaller than
  // the number of cards.
  if (row < 0 || row >= personas_.count()) return;
  // Copied out of the model and captured by value, so the navigation does not depend on the row
  // staying in place.
  const QString location = personas_.at(row).location;
  runSafely(QStringLiteral("LandingPage.openPersona"),
            [this, location] { container().read(appRouterProvider)->go(location); });
}

// Resolves the key first, so an unknown one returns before the container or router is used.
void LandingPageState::openLink(const QString& key) {
  const std::optional<LandingSitePage> page = sitePageFor(key);
  if (!page) return;
  runSafely(QStringLiteral("LandingPage.openLink"), [&] {
    // The language and brightness of the moment of the tap decide the page, title and theme query.
    const LandingSiteLink link = landingSiteLink(*container().read(backendConfigProvider), *page, isKorean_, dark());
    container()
        .read(appRouterProvider)
        ->openPage(QStringLiteral("LegalPage"), {{QStringLiteral("url"), link.address.toString(QUrl::FullyEncoded)},
                                                 {QStringLiteral("title"), link.title}});
  });
}

}  // namespace tarvo
