/*
 * Tests when an inline text field saves and when text from outside may replace its content, with a
 * plain struct in place of the QML item. The field passes its text, caret and focus to the rules,
 * which answer through two signals: saveRequested with the text to store, applyText with a new
 * text and caret. The last saved text ties them together: saves and accepted outside text both
 * move it, and leaving asks for a save only when the trimmed text differs from it.
 */
#include "core/widgets/section_text_state.h"

#include "support/qt_printers.h"

#include <gtest/gtest.h>

#include <QSignalSpy>

namespace tarvo {
namespace {

// A field as the QML item drives it: its text, caret and focus, and what the rules asked for.
struct Field {
  SectionTextState rules;
  QString text;
  int caret = -1;
  bool focused = false;
  bool composing = false;
  QStringList saves;

  // The connected lambdas capture this, so a Field has to stay where it was made, neither copied
  // nor moved.
  explicit Field(const QString& stored) {
    QObject::connect(&rules, &SectionTextState::saveRequested, [this](const QString& t) { saves << t; });
    QObject::connect(&rules, &SectionTextState::applyText, [this](const QString& t, int c) {
      text = t;
      caret = c;
    });
    rules.init(stored);
    text = stored;
  }
  void type(const QString& t) {
    focused = true;
    text = t;
    caret = int(t.size());
    // edited() carries no text; the rules are given what was typed by the later focusLost(),
    // submitted(), removed() or outsideText().
    rules.edited();
  }
  void leave() {
    focused = false;
    // The rules may answer with applyText, so text and caret can be different once this returns.
    rules.focusLost(text, caret);
  }
  void outside(const QString& t) { rules.outsideText(t, focused, composing, text, caret); }
};

TEST(SectionTextStateTest, LeavingSavesTheTrimmedTextOnlyWhenItChanged) {
  struct Case {
    const char* name;
    const char* typed;
    QStringList saves;
  };
  // "  plan\t" trims to the stored "plan" and asks for no save, while clearing is a change and
  // saves the empty string.
  const std::vector<Case> cases = {
      {"changed", "  new plan ", {"new plan"}},
      {"unchanged", "plan", {}},
      {"only white space around", "  plan\t", {}},
      {"cleared", "", {""}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Field f("plan");
    f.type(c.typed);
    f.leave();
    EXPECT_EQ(f.saves, c.saves);
    // Leaving again saves nothing more.
    f.rules.focusLost(f.text, f.caret);
    EXPECT_EQ(f.saves, c.saves);
  }
}

TEST(SectionTextStateTest, EnterSavesAndARemovalSavesWhatWasNotSavedYet) {
  Field f("a");
  f.type("ab");
  f.rules.submitted(f.text);
  EXPECT_EQ(f.saves, QStringList({"ab"}));
  f.rules.removed(f.text);
  EXPECT_EQ(f.saves, QStringList({"ab"})) << "nothing new to save";

  Field g("a");
  g.type("typed then gone ");
  // The field goes away while it still has focus, so no focusLost() has saved the text before.
  g.rules.removed(g.text);
  EXPECT_EQ(g.saves, QStringList({"typed then gone"}));
}

TEST(SectionTextStateTest, OutsideTextWaitsWhileTheFieldHasFocusOrIsComposing) {
  struct Case {
    const char* name;
    bool focused;
    bool composing;
    bool appliedAtOnce;
  };
  const std::vector<Case> cases = {
      {"idle", false, false, true},
      {"focused", true, false, false},
      {"composing without focus", false, true, false},
      {"focused and composing", true, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Field f("old");
    f.focused = c.focused;
    f.composing = c.composing;
    f.outside("from another device");
    EXPECT_EQ(f.text, c.appliedAtOnce ? "from another device" : "old");
    EXPECT_EQ(f.rules.hasPendingOutsideText(), !c.appliedAtOnce);
    if (!c.appliedAtOnce) {
      // Unedited, it is applied when the field is left.
      f.composing = false;
      f.leave();
      EXPECT_EQ(f.text, "from another device");
      EXPECT_FALSE(f.rules.hasPendingOutsideText());
    }
    EXPECT_TRUE(f.saves.isEmpty()) << "outside text is never saved back";
    // The accepted text now counts as saved; otherwise the next leave would find a difference and
    // save it back.
    EXPECT_EQ(f.rules.lastSaved(), "from another device");
  }
}

TEST(SectionTextStateTest, TheUsersEditWinsOverOutsideTextThatArrivedMeanwhile) {
  // Typed before and after the outside text arrived.
  for (bool typedFirst : {true, false}) {
    SCOPED_TRACE(typedFirst ? "typed before" : "typed after");
    Field f("old");
    // Needed when typing comes second: type() would set the focus too late, and the outside text
    // would be applied at once.
    f.focused = true;
    if (typedFirst) f.type("mine");
    f.outside("theirs");
    if (!typedFirst) f.type("mine");
    f.leave();
    EXPECT_EQ(f.text, "mine");
    EXPECT_EQ(f.saves, QStringList({"mine"}));
  }
}

TEST(SectionTextStateTest, OutsideTextPlacesTheCaretWhereItWasClampedToTheNewLength) {
  struct Case {
    int caret;
    const char* outside;
    int expected;
  };
  // -1: no valid selection, the caret goes to the end.
  const std::vector<Case> cases = {{2, "abcdef", 2}, {5, "ab", 2}, {-1, "abcd", 4}, {0, "xyz", 0}};
  for (const Case& c : cases) {
    Field f("hello");
    f.caret = c.caret;
    f.outside(c.outside);
    EXPECT_EQ(f.text, c.outside);
    EXPECT_EQ(f.caret, c.expected) << c.outside;
  }
  // Text equal to the field's only moves what counts as saved.
  Field f("same");
  QSignalSpy applied(&f.rules, &SectionTextState::applyText);
  f.type("typed");
  // type() set the focus; without it the outside text is dealt with at once instead of waiting.
  f.focused = false;
  f.outside("typed");
  EXPECT_EQ(applied.count(), 0);
  EXPECT_EQ(f.rules.lastSaved(), "typed");
  EXPECT_FALSE(f.rules.dirty());
  // The same outside text twice counts once.
  f.outside("typed");
  EXPECT_EQ(applied.count(), 0);
}

}  // namespace
}  // namespace tarvo
