// The landing page in the looks of a visitor (support/screenshots.h): the first screen, each section scrolled into
// view, a hovered persona card and the open theme menu, without a QML warning. A picture whose state could not be
// reached (a section not in view or not revealed, no card under the pointer, no menu open) fails the test.

#include "landing_sections.h"
#include "support/screenshots.h"

#include <gtest/gtest.h>

#include <QQmlProperty>
#include <QQuickItem>

#include <algorithm>
#include <ostream>

namespace tarvo {
namespace {

using testing::ScreenLook;
using testing::UiHarness;
using testing::UiHarnessOptions;

void shoot(const QString& name, const std::function<void(UiHarness&)>& prepare,
           const std::vector<ScreenLook>& looks = testing::visitorLooks()) {
  UiHarnessOptions options;
  options.uid = std::nullopt;
  testing::shootLooks(QStringLiteral("landing-") + name, options, looks, [&](UiHarness& ui) {
    ASSERT_TRUE(ui.loadPage(QStringLiteral("LandingPage")));
    ui.runFor(100);
    ASSERT_TRUE(ui.waitFor([&] { return testing::landingSectionsMade(ui); }));
    prepare(ui);
    ui.runFor(700);  // reveals and their fades
  });
}

// Scrolls the page so that the item's top comes just below the top of the scrolling area (or the page ends), then
// lets the sections that came into view reveal themselves. The position is set, not wheeled to: a wheel's movement
// runs on after the last notch and would carry the page past the section.
void scrollTo(UiHarness& ui, const QString& name, const QString& reveal = {}) {
  QQuickItem* target = ui.findAll(name).value(0);
  QQuickItem* scroll = ui.find(QStringLiteral("landingScroll"));
  ASSERT_TRUE(target && scroll) << name.toStdString();
  auto* content = scroll->property("contentItem").value<QQuickItem*>();
  ASSERT_TRUE(content);
  const qreal end = std::max(0.0, scroll->property("contentHeight").toDouble() - scroll->height());
  // A little room above the item: a hovered card grows past its top.
  const qreal top = target->mapToItem(content, QPointF(0, 0)).y() - 24;
  QQmlProperty::write(scroll, QStringLiteral("contentY"), std::clamp(top, 0.0, end));
  ui.runFor(400);  // the reveal delays
  const qreal shownTop = target->mapToItem(scroll, QPointF(0, 0)).y();
  EXPECT_TRUE(shownTop < scroll->height() && shownTop + target->height() > 0)
      << name.toStdString() << " is in view (top " << shownTop << ")";
  if (!reveal.isEmpty()) {
    QQuickItem* section = ui.findAll(reveal).value(0);
    ASSERT_TRUE(section);
    EXPECT_TRUE(ui.waitFor([&] { return section->property("revealed").toBool(); })) << reveal.toStdString();
  }
}

// One case per section, so that the sections' pictures are taken side by side.
struct Section {
  const char* picture;
  const char* item;    // scrolled to; none for the first screen
  const char* reveal;  // the reveal that must have run; none where the section has none
};

void PrintTo(const Section& section, std::ostream* out) { *out << section.picture; }

class LandingSectionScreenshots : public ::testing::TestWithParam<Section> {};

TEST_P(LandingSectionScreenshots, EachSection) {
  const Section section = GetParam();
  shoot(QString::fromLatin1(section.picture), [&](UiHarness& ui) {
    if (*section.item) scrollTo(ui, QString::fromLatin1(section.item), QString::fromLatin1(section.reveal));
  });
}

INSTANTIATE_TEST_SUITE_P(Landing, LandingSectionScreenshots,
                         ::testing::Values(Section{"top", "", ""},
                                           Section{"philosophy", "landingPhilosophy", "philosophyReveal"},
                                           Section{"features", "landingFeatures", "featuresReveal"},
                                           Section{"previews", "landingPreviews", "featuresReveal"},
                                           Section{"personas", "landingPersonas", "personasReveal"},
                                           Section{"footer", "landingFooter", ""}),
                         [](const ::testing::TestParamInfo<Section>& info) { return std::string(info.param.picture); });

TEST(LandingScreenshots, HoveredCardAndThemeMenu) {
  shoot("hovered-card", [](UiHarness& ui) {
    scrollTo(ui, "personaCard", "personasReveal");
    ui.runFor(500);
    QQuickItem* card = ui.findAll(QStringLiteral("personaCard")).value(0);
    ASSERT_TRUE(card);
    ui.move(ui.toWindow(card));
    ASSERT_TRUE(ui.waitFor([&] { return card->scale() > 1.0; })) << "the card under the pointer grows";
  });
  // The theme menu belongs to the wide top bar: a window under 500 wide has none to open.
  std::vector<ScreenLook> wide = testing::visitorLooks();
  std::erase_if(wide, [](const ScreenLook& look) { return look.size.width() < 500; });
  shoot(
      "theme-menu",
      [](UiHarness& ui) {
        QQuickItem* button = ui.find(QStringLiteral("landingThemeButton"));
        ASSERT_TRUE(button) << "the wide top bar shows the theme button";
        ui.click(button);
        ASSERT_TRUE(ui.waitFor([&] { return ui.find(QStringLiteral("landingThemeDarkRow")) != nullptr; }))
            << "the theme menu is open";
      },
      wide);
}

}  // namespace
}  // namespace tarvo
