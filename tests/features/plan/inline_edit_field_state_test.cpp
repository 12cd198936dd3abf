/*
 * Plays the QML engine, the user and the page around one inline edit field, without a scene. A
 * recording target stands in for the page: it notes what the field saves and which fields are
 * attached to it. The cases create a field through the QML creation calls, then mix focus changes,
 * typing and text arriving from outside, and compare the saves with the shown and last saved text.
 * The order of these calls is what is tested, since arriving text is taken at once without focus
 * but held back during an edit.
 */
#include "features/plan/presentation/inline_edit_field_state.h"

#include <gtest/gtest.h>

#include <QSignalSpy>

#include <memory>

namespace tarvo {
namespace {

class RecordingTarget : public QObject, public InlineEditTarget {
 public:
  // Kept in call order, so comparing the whole list also catches a repeated or surplus save.
  QStringList saves;
  // Not owned: a field must detach itself before it is gone, or its pointer would stay here
  // dangling.
  QList<InlineEditFieldState*> fields;
  // An emptied text is recorded as "goal_cycle_1=", which stays distinct from no save at all.
  void saveInlineField(const QString& key, const QString& text) override { saves << key + QLatin1Char('=') + text; }
  void attachInlineField(InlineEditFieldState* f) override { fields << f; }
  void detachInlineField(InlineEditFieldState* f) override { fields.removeOne(f); }
};

// A field as QML creates it: properties first, then complete.
std::unique_ptr<InlineEditFieldState> makeField(RecordingTarget& target, const QString& key, const QString& text) {
  // The field gets only the target's address, so tests declare the target first; the field is then
  // destroyed first and can still save into it.
  auto field = std::make_unique<InlineEditFieldState>();
  field->classBegin();
  field->setTarget(&target);
  field->setKey(key);
  field->setText(text);
  field->componentComplete();
  return field;
}

// A view that shows editText through a binding sees the text the field was created with: it is announced when
// the field completes, not only when it changes later.
TEST(InlineEditFieldState, TheTextItIsCreatedWithIsAnnouncedAsWhatItShows) {
  RecordingTarget target;
  InlineEditFieldState field;
  // Connected before creation starts, so the single signal expected below covers setText and
  // completion together.
  QSignalSpy shown(&field, &InlineEditFieldState::editTextChanged);
  field.classBegin();
  field.setTarget(&target);
  field.setKey(QStringLiteral("goal_cycle_1"));
  field.setText(QStringLiteral("Launch"));
  EXPECT_EQ(field.editText(), QString()) << "taken at completion";
  field.componentComplete();
  EXPECT_EQ(field.editText(), QStringLiteral("Launch"));
  EXPECT_EQ(shown.count(), 1);
  EXPECT_EQ(field.lastSaved(), QStringLiteral("Launch"));
}

TEST(InlineEditFieldState, SavesTheTrimmedTextWhenFocusLeavesOnlyIfItChanged) {
  struct Case {
    const char* name;
    QString stored;
    QString typed;  // null: the user types nothing
    QStringList saves;
  };
  // The trimmed text is compared with the stored text as it stands. "  Launch  " trims to the
  // stored "Launch" and is not sent, while an untouched " Launch " differs from its own trimmed
  // form and is.
  const Case cases[] = {
      {"typing saves on blur", "", "Launch", {"goal_cycle_1=Launch"}},
      {"only blanks at the ends: nothing", "Launch", "  Launch  ", {}},
      {"clearing saves an empty goal", "Launch", "", {"goal_cycle_1="}},
      {"stored blanks are written back trimmed", " Launch ", QString(), {"goal_cycle_1=Launch"}},
      {"nothing typed, nothing saved", "Launch", QString(), {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RecordingTarget target;
    auto field = makeField(target, QStringLiteral("goal_cycle_1"), c.stored);
    EXPECT_EQ(field->editText(), c.stored);
    field->setFocused(true);
    // Tests for null, not empty: the clearing case's "" is empty but not null, so it still reaches
    // edited().
    if (!c.typed.isNull()) field->edited(c.typed);
    field->setFocused(false);
    EXPECT_EQ(target.saves, c.saves);
    // A second blur with the same text sends nothing again.
    field->setFocused(true);
    field->setFocused(false);
    EXPECT_EQ(target.saves, c.saves);
  }
}

TEST(InlineEditFieldState, TextFromElsewhereNeverOverwritesTyping) {
  RecordingTarget target;
  auto field = makeField(target, QStringLiteral("one_2026-01-05"), QStringLiteral("Old"));
  QSignalSpy applied(field.get(), &InlineEditFieldState::applyText);

  field->setText(QStringLiteral("From the weekly page"));  // no focus: taken
  EXPECT_EQ(applied.count(), 1);
  EXPECT_EQ(field->editText(), QStringLiteral("From the weekly page"));
  // Text from outside counts as saved already, so a later blur has no difference to write back.
  EXPECT_EQ(field->lastSaved(), QStringLiteral("From the weekly page"));

  field->setFocused(true);
  field->edited(QStringLiteral("Mine"));
  field->setText(QStringLiteral("Changed on another device"));  // focused: the typing stays
  EXPECT_EQ(applied.count(), 1);
  EXPECT_EQ(field->editText(), QStringLiteral("Mine"));
  field->setFocused(false);  // saved over the other change
  EXPECT_EQ(target.saves, QStringList{"one_2026-01-05=Mine"});
}

TEST(InlineEditFieldState, LeavingUntouchedShowsWhatArrivedMeanwhile) {
  RecordingTarget target;
  auto field = makeField(target, QStringLiteral("sub_2026-01-05_1"), QStringLiteral("a"));
  QSignalSpy applied(field.get(), &InlineEditFieldState::applyText);
  field->setFocused(true);
  field->setText(QStringLiteral("b"));
  field->setFocused(false);
  // Saving the untouched "a" here would undo the "b" that arrived during the focus.
  EXPECT_TRUE(target.saves.isEmpty());
  // Stops the test on a mismatch, because the next line reads the first recorded signal.
  ASSERT_EQ(applied.count(), 1);
  EXPECT_EQ(applied.at(0).at(0).toString(), QStringLiteral("b"));
  EXPECT_EQ(field->lastSaved(), QStringLiteral("b"));
}

TEST(InlineEditFieldState, SubmitAndRemovalSaveWhatWasTyped) {
  RecordingTarget target;
  {
    // The inner scope destroys the field while the target still lives, so the last typed text can
    // be saved on the way out.
    auto field = makeField(target, QStringLiteral("appt_2026-01-07"), QString());
    EXPECT_EQ(target.fields.size(), 1);
    field->setFocused(true);
    field->edited(QStringLiteral(" Dentist "));
    field->submitted();
    EXPECT_EQ(target.saves, QStringList{"appt_2026-01-07=Dentist"});
    field->edited(QStringLiteral("Dentist 10:00"));
    // The field goes (back arrow, move) while focused and unsaved.
  }
  // The extra parentheses keep the macro from splitting its argument at the comma inside the
  // braces.
  EXPECT_EQ(target.saves, (QStringList{"appt_2026-01-07=Dentist", "appt_2026-01-07=Dentist 10:00"}));
  EXPECT_TRUE(target.fields.isEmpty());
}

TEST(InlineEditFieldState, ATargetThatIsGoneIsNotCalled) {
  auto target = std::make_unique<RecordingTarget>();
  auto field = makeField(*target, QStringLiteral("goal_none"), QString());
  // Reverses the usual lifetime: both the commit below and the field's own destruction run without
  // a target.
  target.reset();
  field->edited(QStringLiteral("typed"));
  field->commit();  // nothing to save into; must not crash
  EXPECT_EQ(field->lastSaved(), QStringLiteral("typed"));
}

}  // namespace
}  // namespace tarvo
