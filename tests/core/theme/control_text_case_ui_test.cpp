// Every button of the real scene shows its text as written: the sign-in page, the weekly page with its
// settings dialog open, the day page and its sleep-hours dialog (English, the Material style as in the host).

#include "data/utils/iso8601.h"
#include "support/qt_printers.h"
#include "support/ui_harness.h"

#include <gtest/gtest.h>

#include <QFont>
#include <QQuickItem>

#include <functional>

namespace tarvo {
namespace {

using testing::UiHarness;
using testing::UiHarnessOptions;

void collectButtons(QQuickItem* item, QList<QQuickItem*>& out) {
  if (!item || !item->isVisible()) return;
  if (item->inherits("QQuickAbstractButton") && !item->property("text").toString().isEmpty()) out << item;
  for (QQuickItem* child : item->childItems()) collectButtons(child, out);
}

// The buttons whose text is drawn in another case than written ("CANCEL" for "Cancel"), as "text (what draws
// it)"; `count` is how many buttons with text were looked at.
QStringList buttonsOutOfCase(UiHarness& ui, int& count) {
  QList<QQuickItem*> buttons;
  collectButtons(ui.window()->contentItem(), buttons);
  count = int(buttons.size());
  QStringList out;
  for (QQuickItem* button : buttons) {
    const QString text = button->property("text").toString();
    if (button->property("font").value<QFont>().capitalization() != QFont::MixedCase)
      out << text + QStringLiteral(" (button)");
    auto* content = button->property("contentItem").value<QQuickItem*>();
    const QVariant font = content ? content->property("font") : QVariant();
    if (font.isValid() && font.value<QFont>().capitalization() != QFont::MixedCase)
      out << text + QStringLiteral(" (its content)");
  }
  return out;
}

TEST(ControlTextCaseUiTest, ButtonsShowTheirTextAsWrittenOnEveryScreen) {
  const QDate day(2026, 3, 25);
  struct Screen {
    const char* page;
    QVariantMap params;
    bool signedIn;
    // Clicked once the page shows (a dialog's buttons are looked at too); empty: none.
    const char* opener;
    // A button that must be among those looked at.
    QString expected;
  };
  const std::vector<Screen> screens = {
      {"LoginPage", {}, false, "", QStringLiteral("No account yet? Create one")},
      {"WeeklyPage", {{"from", "none"}}, true, "weekSettingsButton", QStringLiteral("Cancel")},
      {"WeeklyPage", {{"from", "none"}}, true, "", QStringLiteral("Mon-Wed")},
      {"DailyPage", {{"date", QVariant(day.startOfDay())}, {"from", "none"}}, true, "", QStringLiteral("Today")},
      {"DailyPage", {{"date", QVariant(day.startOfDay())}, {"from", "none"}}, true, "sleepChip", QStringLiteral("Save")},
  };
  for (const Screen& s : screens) {
    SCOPED_TRACE(std::string(s.page) + " " + s.opener);
    UiHarnessOptions options{.now = QDateTime(day, QTime(9, 0)), .locale = "en"};
    if (!s.signedIn) options.uid.reset();
    UiHarness ui(options);
    ASSERT_TRUE(ui.loadPage(QString::fromLatin1(s.page), s.params));
    if (*s.opener) {
      const QString opener = QString::fromLatin1(s.opener);
      ASSERT_TRUE(ui.waitFor([&] { return ui.find(opener) && ui.find(opener)->isEnabled(); }));
      ui.click(ui.find(opener));
    }
    int count = 0;
    QStringList wrong;
    // Until the expected button is on screen (a dialog opens over a short transition).
    const bool shown = ui.waitFor([&] {
      wrong = buttonsOutOfCase(ui, count);
      QList<QQuickItem*> buttons;
      collectButtons(ui.window()->contentItem(), buttons);
      return std::any_of(buttons.begin(), buttons.end(),
                         [&](QQuickItem* b) { return b->property("text").toString() == s.expected; });
    });
    EXPECT_TRUE(shown) << s.expected.toStdString();
    EXPECT_GT(count, 0);
    EXPECT_TRUE(wrong.isEmpty()) << wrong.join(QStringLiteral(", ")).toStdString();
  }
}

}  // namespace
}  // namespace tarvo
