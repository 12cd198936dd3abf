/*
 * Drives BlockEditorModel without a window and checks the heading, choices, times and result it
 * derives from a tapped slot or an existing block. Slots are quarter hours counted from midnight,
 * so slot 36 is 09:00. A model comes from forCreate or forEdit, may be widened with offerStarts or
 * pickDatesFromCalendar, takes the user's choices through its setters and ends with finish, which
 * emits the result. Start times follow the local wall clock, so they are compared with
 * localDateTime.
 */
#include "core/widgets/block_editor_model.h"

#include "data/utils/iso8601.h"
#include "data/utils/planner_date_utils.h"
#include "support/qt_printers.h"

#include <gtest/gtest.h>

#include <QSignalSpy>
#include <QVariantMap>

namespace tarvo {
namespace {

// Fixed label functions keep the expected texts independent of the app's own wording. Slot 37
// gives 37 / 4 = 9 and 37 % 4 * 15 = 15, padded to "09:15".
const BlockEditorLabels kLabels{
    [](const QDate& d) { return d.toString(QStringLiteral("ddd M/d")); },
    [](int slot) {
      return QStringLiteral("%1:%2").arg(slot / 4, 2, 10, QLatin1Char('0')).arg(slot % 4 * 15, 2, 10, QLatin1Char('0'));
    }};

// The end is found by adding elapsed seconds, so across a clock change the wall-clock span would
// differ from the minutes given.
PlannerTimeBlock blockAt(QDateTime start, int minutes, QString category = QStringLiteral("growth")) {
  PlannerTimeBlock b;
  b.id = QStringLiteral("b1");
  b.title = QStringLiteral("Deep work");
  b.category = std::move(category);
  b.priority = 3;
  b.startAt = start;
  b.endAt = start.addSecs(qint64(minutes) * 60);
  return b;
}

// Reduces a choice list to its keys. Each choice is a map with a shown text and a value, and the
// value is what the setters take.
QList<QVariant> valuesOf(const QVariantList& choices) {
  QList<QVariant> out;
  for (const QVariant& c : choices) out.append(c.toMap().value(QStringLiteral("value")));
  return out;
}

TEST(BlockEditorModel, CreateStartsEmptyFillsSleepAndPutsTheBlockOnTheWallClock) {
  // Sunday 29 March 2026: Berlin's clocks skip 02:00-03:00; a 09:00 tap is still 09:00.
  const QDate sunday(2026, 3, 29);
  // Adding 36 * 15 minutes of elapsed time to Berlin's midnight would give 10:00 on this day, so
  // the start has to be built from the clock time instead.
  auto m = BlockEditorModel::forCreate(QStringLiteral("Add block (Weekly)"), sunday, 36, 1, kLabels);
  EXPECT_FALSE(m->editing());
  EXPECT_EQ(m->heading(), QStringLiteral("Sun 3/29 · 09:00"));
  EXPECT_EQ(m->title(), QString());
  EXPECT_EQ(m->category(), QStringLiteral("impact_direct"));
  EXPECT_EQ(m->duration(), 1);
  EXPECT_EQ(m->startAt(), localDateTime(sunday, QTime(9, 0)));
  EXPECT_EQ(m->startAt().toLocalTime().time(), QTime(9, 0));
  EXPECT_EQ(m->endAt(), m->startAt().addSecs(15 * 60));
  // The nine categories with their default names, in order.
  ASSERT_EQ(m->categoryChoices().size(), 9);
  EXPECT_EQ(m->categoryChoices()[0].toMap()[QStringLiteral("text")].toString(), QStringLiteral("Neon Amber"));
  EXPECT_EQ(m->categoryChoices()[8].toMap()[QStringLiteral("value")].toString(), QStringLiteral("sleep"));

  // "sleep" fills an empty title, never a typed one.
  m->setCategory(QStringLiteral("sleep"));
  EXPECT_EQ(m->title(), QStringLiteral("Sleep"));
  // A fresh model is needed because the first one now holds a title, and the rule depends on the
  // title being empty when the category is set.
  auto typed = BlockEditorModel::forCreate(QStringLiteral("Add block (Weekly)"), sunday, 36, 1, kLabels);
  typed->setTitle(QStringLiteral("Nap"));
  typed->setCategory(QStringLiteral("sleep"));
  EXPECT_EQ(typed->title(), QStringLiteral("Nap"));
  // Titles stop at 200 characters.
  typed->setTitle(QString(250, QLatin1Char('x')));
  EXPECT_EQ(typed->title().size(), 200);

  // Created by a drag over 6 slots: 6 is the current value (and offered).
  auto dragged = BlockEditorModel::forCreate(QStringLiteral("Add block (Weekly)"), sunday, 36, 6, kLabels);
  // Six slots are 6 * 15 = 90 minutes, so a drag from 09:00 ends at 10:30.
  EXPECT_EQ(dragged->duration(), 6);
  EXPECT_TRUE(dragged->durationOptions().contains(6));
  EXPECT_EQ(dragged->endAt(), dragged->startAt().addSecs(6 * 15 * 60));
}

// The offer is half open: first may be chosen, end may not. With 20 to 92, a tap on 36 stays, 10
// is raised to 20 and 95 falls to 91, which is 22:45. That leaves 92 - 20 = 72 options.
TEST(BlockEditorModel, OfferedStartsClampTheTappedSlotAndShowTheStartChoice) {
  const QDate sunday(2026, 3, 29);
  struct Case {
    int tapped, first, end, start;
  } cases[] = {{36, 20, 92, 36}, {10, 20, 92, 20}, {95, 20, 92, 91}};
  for (const Case& c : cases) {
    auto m = BlockEditorModel::forCreate(QStringLiteral("New Time Block"), sunday, c.tapped, 1, kLabels);
    // A new model keeps the tapped slot and hides the start choice until offerStarts is called.
    // The bounds arrive with that call, so the clamping happens there.
    EXPECT_FALSE(m->showsStart());
    m->offerStarts(c.first, c.end, kLabels.slot);
    EXPECT_TRUE(m->showsStart());
    EXPECT_EQ(m->startSlot(), c.start) << c.tapped;
    EXPECT_EQ(m->startOptions().size(), c.end - c.first);
    EXPECT_EQ(m->startChoices().first().toMap()[QStringLiteral("text")].toString(), QStringLiteral("05:00"));
    m->setStartSlot(c.end);  // outside the offer: ignored
    EXPECT_EQ(m->startSlot(), c.start);
    // QTime arithmetic knows no date, so 36 * 900 = 32400 seconds gives 09:00 even on the day of
    // the clock change.
    EXPECT_EQ(m->startAt(), localDateTime(sunday, QTime(0, 0).addSecs(c.start * 900)));
  }
  EXPECT_EQ(BlockEditorModel::forCreate(QStringLiteral("x"), sunday, 36, 1, kLabels)->confirmText(),
            QStringLiteral("Save"));
}

// Lengths are counted in slots: 7 * 15 = 105 minutes reads as 1h 45m. A part that is zero is left
// out, so 4 slots give 1h.
TEST(BlockEditorModel, DurationLabels) {
  const std::pair<int, const char*> cases[] = {{1, "15m"}, {2, "30m"}, {4, "1h"}, {7, "1h 45m"}, {96, "24h"}};
  for (const auto& [count, text] : cases) EXPECT_EQ(BlockEditorModel::durationLabel(count), QString::fromUtf8(text));
}

// Opening a block must not hide where it is now, so its date and start join the offer when they
// lie outside the shown week or grid. Starts are rounded down to a slot, and the length is capped
// at one day, 96 slots.
TEST(BlockEditorModel, EditOffersTheBlocksOwnDateAndSlotAndClampsTheDuration) {
  const QDate monday(2026, 3, 23);
  QList<QDate> week;
  for (int i = 0; i < 7; ++i) week.append(monday.addDays(i));
  struct Case {
    const char* name;
    PlannerTimeBlock block;
    int startSlot, endSlot;
    // Category the editor shows. It equals the block's own except for _managed_sleep_, which is
    // edited as plain sleep.
    QString category;
    int duration;
    // 30 hours are 120 slots; the flag checks that this length is not offered beside the capped
    // 96.
    bool offers120;
    QString firstDate;
    // 09:10 becomes slot 9 * 4 + 10 / 15 = 36. 04:00 is slot 16, so the offer opens at 16 instead
    // of 20, and a block from midnight opens it at 0. The last start stays 91.
    int firstStart, lastStart, start;
  } cases[] = {
      {"09:10 inside the week", blockAt(localDateTime(monday.addDays(1), QTime(9, 10)), 60), 20, 92, "growth", 4, false,
       weekKey(monday), 20, 91, 36},
      {"Sunday before the week", blockAt(localDateTime(monday.addDays(-1), QTime(22, 0)), 240), 20, 92, "growth", 16,
       false, weekKey(monday.addDays(-1)), 20, 91, 88},
      {"30 hours", blockAt(localDateTime(monday, QTime(6, 0)), 30 * 60), 20, 92, "growth", 96, false, weekKey(monday),
       20, 91, 24},
      {"starts before the grid", blockAt(localDateTime(monday, QTime(4, 0)), 30), 20, 92, "growth", 2, false,
       weekKey(monday), 16, 91, 16},
      {"managed sleep", blockAt(localDateTime(monday, QTime(0, 0)), 420, QStringLiteral("_managed_sleep_")), 20, 92,
       "sleep", 28, false, weekKey(monday), 0, 91, 0},
  };
  for (const Case& c : cases) {
    auto m =
        BlockEditorModel::forEdit(QStringLiteral("Edit / Move Block"), c.block, week, c.startSlot, c.endSlot, kLabels);
    EXPECT_TRUE(m->editing()) << c.name;
    EXPECT_EQ(m->title(), QStringLiteral("Deep work")) << c.name;
    EXPECT_EQ(m->category(), c.category) << c.name;
    EXPECT_EQ(m->duration(), c.duration) << c.name;
    EXPECT_EQ(m->durationOptions().contains(120), c.offers120) << c.name;
    EXPECT_EQ(m->dateChoices().first().toMap()[QStringLiteral("value")].toString(), c.firstDate) << c.name;
    EXPECT_EQ(m->startOptions().first(), c.firstStart) << c.name;
    EXPECT_EQ(m->startOptions().last(), c.lastStart) << c.name;
    EXPECT_EQ(m->startSlot(), c.start) << c.name;
    EXPECT_TRUE(m->startOptions().contains(c.start)) << c.name;
  }
  // The Sunday before the week comes first, then the seven shown days.
  auto sunday = BlockEditorModel::forEdit(QStringLiteral("Edit / Move Block"), cases[1].block, week, 20, 92, kLabels);
  EXPECT_EQ(sunday->dateOptions().size(), 8);
  // Unchanged, the 09:10 block is saved from 09:00 for its whole slots.
  auto unchanged =
      BlockEditorModel::forEdit(QStringLiteral("Edit / Move Block"), cases[0].block, week, 20, 92, kLabels);
  // Rounding moves the start back ten minutes and the end with it, from 10:10 to 10:00, so the
  // length of four slots is kept.
  EXPECT_EQ(unchanged->startAt(), localDateTime(monday.addDays(1), QTime(9, 0)));
  EXPECT_EQ(unchanged->endAt(), localDateTime(monday.addDays(1), QTime(10, 0)));
  // Another date and start move it; an unknown date key changes nothing.
  unchanged->setDateKey(weekKey(monday.addDays(3)));
  // This key is not among the offered days, so the Thursday chosen just before stands, and slot 40
  // then gives 10:00 on that day.
  unchanged->setDateKey(QStringLiteral("1999-01-01"));
  unchanged->setStartSlot(40);
  EXPECT_EQ(unchanged->startAt(), localDateTime(monday.addDays(3), QTime(10, 0)));
}

// An unfamiliar key is kept rather than replaced by a default, so saving an untouched block does
// not change its category.
TEST(BlockEditorModel, ACategoryOutsideTheNineIsOfferedFirstUnderItsKey) {
  auto m = BlockEditorModel::forEdit(QStringLiteral("Edit / Move Block"),
                                     blockAt(localDateTime(QDate(2026, 3, 24), QTime(9, 0)), 60, "focus_work"),
                                     {QDate(2026, 3, 24)}, 20, 92, kLabels);
  ASSERT_EQ(m->categoryChoices().size(), 10);
  EXPECT_EQ(valuesOf(m->categoryChoices()).first().toString(), QStringLiteral("focus_work"));
  EXPECT_EQ(m->category(), QStringLiteral("focus_work"));
}

// Calendar picking is a mode; until it is switched on, pickDate leaves the date alone. Both bounds
// are included, so 2 January 2100 is pulled back by one day, and a null date changes nothing. The
// time of day stays 09:00 throughout.
TEST(BlockEditorModel, TheCalendarPicksAnyDayWithinItsBoundsAndMovesTheBlockThere) {
  const PlannerTimeBlock block = blockAt(localDateTime(QDate(2026, 3, 24), QTime(9, 0)), 60);
  struct Case {
    const char* name;
    bool calendar;
    QDate picked, date;
  } cases[] = {
      {"another month", true, QDate(2026, 5, 2), QDate(2026, 5, 2)},
      {"before the first day", true, QDate(2019, 12, 31), QDate(2020, 1, 1)},
      {"after the last day", true, QDate(2100, 1, 2), QDate(2100, 1, 1)},
      {"no day", true, QDate(), QDate(2026, 3, 24)},
      {"without the calendar", false, QDate(2026, 5, 2), QDate(2026, 3, 24)},
  };
  for (const Case& c : cases) {
    // The week list is empty, yet the model still has a date, because it starts from the block's
    // own day.
    auto m = BlockEditorModel::forEdit(QStringLiteral("Edit Time Block"), block, {}, 20, 92, kLabels);
    if (c.calendar) m->pickDatesFromCalendar();
    EXPECT_EQ(m->picksDate(), c.calendar) << c.name;
    m->pickDate(c.picked);
    EXPECT_EQ(m->date(), c.date) << c.name;
    EXPECT_EQ(m->dateText(), kLabels.day(c.date)) << c.name;
    EXPECT_EQ(m->startAt(), localDateTime(c.date, QTime(9, 0))) << c.name;
  }
}

// An empty answer counts as cancel. A block that is still being created cannot be deleted, so
// "delete" becomes cancel there too.
TEST(BlockEditorModel, FinishReportsOnceAndOnlyEditsDelete) {
  struct Case {
    bool editing;
    QString answer;
    BlockEditorModel::Result result;
  } cases[] = {
      {false, "save", BlockEditorModel::Result::save}, {false, "delete", BlockEditorModel::Result::cancel},
      {false, "", BlockEditorModel::Result::cancel},   {true, "delete", BlockEditorModel::Result::remove},
      {true, "save", BlockEditorModel::Result::save},  {true, "", BlockEditorModel::Result::cancel},
  };
  for (const Case& c : cases) {
    auto m = c.editing ? BlockEditorModel::forEdit(QStringLiteral("Edit / Move Block"),
                                                   blockAt(localDateTime(QDate(2026, 3, 24), QTime(9, 0)), 60),
                                                   {QDate(2026, 3, 24)}, 20, 92, kLabels)
                       : BlockEditorModel::forCreate(QStringLiteral("Add block (Weekly)"), QDate(2026, 3, 24), 36, 1,
                                                     kLabels);
    QSignalSpy spy(m.get(), &BlockEditorModel::finished);
    m->finish(c.answer);
    // This late save must be swallowed. If it were emitted, the count would be 2 and a cancelled
    // or deleted edit would be reported as saved as well.
    m->finish(QStringLiteral("save"));
    ASSERT_EQ(spy.count(), 1);
    EXPECT_EQ(spy[0][0].value<BlockEditorModel::Result>(), c.result) << c.answer.toStdString();
  }
}

}  // namespace
}  // namespace tarvo
