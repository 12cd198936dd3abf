// The landing page in the looks of a visitor (support/screenshots.h): the first screen, each section scrolled into
// view, a hovered persona card and the open theme menu, without a QML warning.

#include "landing_sections.h"
#include "support/screenshots.h"

#include <gtest/gtest.h>

#include <QQuickItem>

#include <algorithm>

namespace tarvo {
namespace {

using testing::UiHarness;
using testing::UiHarnessOptions;

void shoot(const QString& name, const std::function<void(UiHarness&)>& prepare) {
  UiHarnessOptions options;
  options.uid = std::nullopt;
  testing::shootLooks(QStringLiteral("landing-") + name, options, testing::visitorLooks(), [&](UiHarness& ui) {
    ASSERT_TRUE(ui.loadPage(QStringLiteral("LandingPage")));
    ui.runFor(100);
    ASSERT_TRUE(ui.waitFor([&] { return testing::landingSectionsMade(ui); }));
    prepare(ui);
    ui.runFor(700);  // reveals and their fades
  });
}

// Wheels down until the item's top is in the upper part of the window; once the wheel's movement has
// ended, the page is set so that the item's top stands just below the top bar (as far as the page goes).
void scrollTo(UiHarness& ui, const QString& item) {
  QQuickItem* target = ui.find(item);
  QQuickItem* scroll = ui.find(QStringLiteral("landingScroll"));
  ASSERT_TRUE(target && scroll);
  for (int i = 0; i < 80 && target->mapToScene(QPointF(0, 0)).y() > 120 && !scroll->property("atYEnd").toBool(); ++i)
    ui.wheelNotch(ui.toWindow(scroll), -120);
  ui.waitFor([&] { return !scroll->property("moving").toBool(); });
  auto* content = scroll->property("contentItem").value<QQuickItem*>();
  const qreal top = target->mapToItem(content, QPointF(0, 0)).y() - 40;
  const qreal end = scroll->property("contentHeight").toReal() - scroll->height();
  scroll->setProperty("contentY", std::clamp(top, 0.0, std::max(0.0, end)));
}

TEST(LandingScreenshots, EachSection) {
  shoot("top", [](UiHarness&) {});
  shoot("philosophy", [](UiHarness& ui) { scrollTo(ui, "landingPhilosophy"); });
  shoot("features", [](UiHarness& ui) { scrollTo(ui, "landingFeatures"); });
  shoot("previews", [](UiHarness& ui) { scrollTo(ui, "landingPreviews"); });
  shoot("personas", [](UiHarness& ui) { scrollTo(ui, "landingPersonas"); });
  shoot("footer", [](UiHarness& ui) { scrollTo(ui, "landingFooter"); });
}

TEST(LandingScreenshots, HoveredCardAndThemeMenu) {
  shoot("hovered-card", [](UiHarness& ui) {
    scrollTo(ui, "landingPersonas");
    ui.runFor(500);
    if (QQuickItem* card = ui.findAll(QStringLiteral("personaCard")).value(0)) ui.move(ui.toWindow(card));
  });
  shoot("theme-menu", [](UiHarness& ui) {
    if (QQuickItem* button = ui.find(QStringLiteral("landingThemeButton"))) ui.click(button);
  });
}

}  // namespace
}  // namespace tarvo
