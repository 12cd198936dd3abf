/*
 * Checks the conversion between ISO 8601 text and date-times in both directions. Text with a zone
 * gives a UTC date-time, text without one is taken as local wall time, and text outside the
 * accepted forms gives no value. The writers are compared with fixed strings first and then fed
 * back into the parser, which must return the same instant. The rolling of months and days past
 * their ends is also checked on its own.
 */
#include "data/utils/iso8601.h"

#include "support/fake_clock.h"

#include <gtest/gtest.h>

namespace tarvo {
namespace {

// Years follow QDate, which has no year 0: -1 is 1 BC, so ISO year 0 is written here as -1.
QDateTime utc(int y, int mo, int d, int h = 0, int mi = 0, int s = 0, int ms = 0) {
  return QDateTime(QDate(y, mo, d), QTime(h, mi, s, ms), Qt::UTC);
}
// Reads the fields in the machine's own zone: the wall time is fixed, the instant depends on where
// the test runs.
QDateTime local(int y, int mo, int d, int h = 0, int mi = 0, int s = 0, int ms = 0) {
  return QDateTime(QDate(y, mo, d), QTime(h, mi, s, ms), Qt::LocalTime);
}

struct ParseCase {
  const char* text;
  QDateTime expected;  // compared as instants; UTC expectations also require a UTC result
};

// The body is empty because TestWithParam supplies GetParam(); each ParseCase in the table runs as
// a test of its own.
class ParseIso8601Accepts : public ::testing::TestWithParam<ParseCase> {};

TEST_P(ParseIso8601Accepts, GivesTheInstant) {
  const auto& c = GetParam();
  const auto parsed = parseIso8601(QString::fromUtf8(c.text));
  ASSERT_TRUE(parsed.has_value()) << c.text;
  EXPECT_EQ(parsed->toMSecsSinceEpoch(), c.expected.toMSecsSinceEpoch())
      << c.text << " gave " << toIsoUtc(*parsed).toStdString();
  // The millisecond count says nothing about the kind of date-time, so it is checked apart:
  // "09:15+09:00" must come back as 00:15 in UTC, not as a local time of the same instant.
  EXPECT_EQ(parsed->timeSpec(), c.expected.timeSpec()) << c.text;
}

// Fractions are cut to milliseconds, not rounded: .9999999 gives 999 and does not reach the next
// second. An offset is subtracted to get UTC, so 09:15-05:30 is 14:45, and 23:30-01:00 on 31 March
// is 00:30 on 1 April. Month 0 is December of the year before, day 0 the last day of the month
// before, and 10:75 is 11:15.
INSTANTIATE_TEST_SUITE_P(
    Forms, ParseIso8601Accepts,
    ::testing::Values(
        // Dates alone are local midnight; hyphens are optional.
        ParseCase{"2026-03-30", local(2026, 3, 30)}, ParseCase{"20260330", local(2026, 3, 30)},
        ParseCase{"2026-0330", local(2026, 3, 30)},
        // Time parts: space or T, minutes/seconds/fraction optional, colons optional.
        ParseCase{"2026-03-30T09", local(2026, 3, 30, 9)}, ParseCase{"2026-03-30T09:15", local(2026, 3, 30, 9, 15)},
        ParseCase{"2026-03-30 09:15:30.123", local(2026, 3, 30, 9, 15, 30, 123)},
        ParseCase{"20260330T091530", local(2026, 3, 30, 9, 15, 30)},
        ParseCase{"2026-03-30T09:15:30,5Z", utc(2026, 3, 30, 9, 15, 30, 500)},
        ParseCase{"2026-03-30T09:15:30.123456Z", utc(2026, 3, 30, 9, 15, 30, 123)},
        ParseCase{"2026-03-30T09:15:30.9999999z", utc(2026, 3, 30, 9, 15, 30, 999)},
        // Zones: Z or an offset in three spellings; the result is UTC.
        ParseCase{"2026-03-29T15:00:00.000Z", utc(2026, 3, 29, 15)},
        ParseCase{"2026-03-30T09:15+09:00", utc(2026, 3, 30, 0, 15)},
        ParseCase{"2026-03-30T09:15+0900", utc(2026, 3, 30, 0, 15)},
        ParseCase{"2026-03-30T09:15+09", utc(2026, 3, 30, 0, 15)},
        ParseCase{"2026-03-30T09:15-05:30", utc(2026, 3, 30, 14, 45)},
        ParseCase{"2026-03-31T23:30:00-01:00", utc(2026, 4, 1, 0, 30)},
        // Fields out of range roll over, also in the stored form.
        ParseCase{"2026-02-30T10:00:00.000Z", utc(2026, 3, 2, 10)},
        ParseCase{"2026-03-30T24:00:00.000Z", utc(2026, 3, 31)}, ParseCase{"2026-12-31T23:59:60.000Z", utc(2027, 1, 1)},
        ParseCase{"0000-03-01T00:00:00.000Z", utc(-1, 3, 1)},  // year 0 is 1 BC
        ParseCase{"2026-13-01", local(2027, 1, 1)}, ParseCase{"2026-02-30", local(2026, 3, 2)},
        ParseCase{"2026-00-10", local(2025, 12, 10)}, ParseCase{"2026-03-00", local(2026, 2, 28)},
        ParseCase{"2026-03-30T24:00:00Z", utc(2026, 3, 31)}, ParseCase{"2026-12-31T23:59:60Z", utc(2027, 1, 1)},
        ParseCase{"2026-03-30T10:75Z", utc(2026, 3, 30, 11, 15)},
        // Signed and six-digit years.
        ParseCase{"+002026-03-30T00:00:00Z", utc(2026, 3, 30)}, ParseCase{"0999-01-05", local(999, 1, 5)},
        ParseCase{"-000001-06-01T00:00:00Z", utc(-2, 6, 1)}));  // year -1 is 2 BC in QDate's count

TEST(ParseIso8601, RefusesTextOutsideTheForms) {
  // Refusal is about form, not range: one-digit fields, slashes, a dangling T or fraction point, a
  // zone after a bare date, stray blanks, an offset of one digit or with seconds. A month 13 in
  // the right form is accepted above.
  for (const char* text :
       {"", "2026-3-30", "2026-03-3", "26-03-30", "2026/03/30", "2026-03-30T", "2026-03-30T9:15",
        "2026-03-30T09:15:30.Z", "2026-03-30Z", "2026-03-30 ", " 2026-03-30", "2026-03-30T09:15 Z",
        "2026-03-30T09:15+9", "2026-03-30T09:15+09:00:00", "1234567-01-01", "today", "2026-03-30x"}) {
    EXPECT_FALSE(parseIso8601(QString::fromUtf8(text)).has_value()) << '"' << text << '"';
  }
}

TEST(ParseIso8601, SkippedLocalWallTimeLandsAfterTheGap) {
  // 02:30 on 29 March 2026 does not exist in Europe/Berlin; other zones keep the wall time.
  const bool skipped = !QDateTime(QDate(2026, 3, 29), QTime(2, 30), Qt::LocalTime).isValid();
  const auto parsed = parseIso8601(QStringLiteral("2026-03-29T02:30:00"));
  ASSERT_TRUE(parsed.has_value());
  EXPECT_TRUE(parsed->isValid());
  EXPECT_EQ(parsed->toLocalTime().date(), QDate(2026, 3, 29));
  // The missing hour is added to the wall time, so 02:30 becomes 03:30 where the gap exists.
  // Asking Qt whether the time exists lets the test run in other zones too.
  EXPECT_EQ(parsed->toLocalTime().time(), skipped ? QTime(3, 30) : QTime(2, 30));
}

TEST(Iso8601Text, UtcAndLocalForms) {
  struct Case {
    QDateTime t;
    const char* utcText;
  };
  // Years have four digits up to 9999, beyond that a sign and six. ISO counts a year 0 and QDate
  // does not, so BC years differ by one: QDate's -6 is written -0005.
  for (const auto& c :
       {Case{utc(2026, 3, 29, 15), "2026-03-29T15:00:00.000Z"},
        Case{utc(2026, 1, 5, 7, 8, 9, 45), "2026-01-05T07:08:09.045Z"},
        Case{utc(999, 1, 5), "0999-01-05T00:00:00.000Z"}, Case{utc(-6, 2, 3), "-0005-02-03T00:00:00.000Z"},
        Case{utc(12345, 6, 7), "+012345-06-07T00:00:00.000Z"},
        Case{utc(-12346, 6, 7), "-012345-06-07T00:00:00.000Z"}}) {
    EXPECT_EQ(toIsoUtc(c.t), QString::fromUtf8(c.utcText));
    // toIso8601 follows the kind of its argument: UTC is written with Z as here, a local date-time
    // without a zone as further below.
    EXPECT_EQ(toIso8601(c.t), QString::fromUtf8(c.utcText));
    // The same instant held as local time still writes as UTC.
    EXPECT_EQ(toIsoUtc(c.t.toLocalTime()), QString::fromUtf8(c.utcText));
  }

  EXPECT_EQ(toIsoLocal(local(2026, 3, 30)), QStringLiteral("2026-03-30T00:00:00.000"));
  EXPECT_EQ(toIso8601(local(2026, 3, 30, 23, 59, 59, 999)), QStringLiteral("2026-03-30T23:59:59.999"));

  // A UTC instant written in local form carries the local wall time and no zone.
  const QDateTime instant = utc(2026, 3, 29, 20);
  const QDateTime wall = instant.toLocalTime();
  // The expected text is built from the wall-clock fields because hour and even date depend on the
  // zone: 20:00 UTC is 22:00 in Berlin that day, but 05:00 on the 30th in Seoul.
  EXPECT_EQ(toIsoLocal(instant),
            QString::asprintf("%04d-%02d-%02dT%02d:%02d:00.000", wall.date().year(), wall.date().month(),
                              wall.date().day(), wall.time().hour(), wall.time().minute()));
}

TEST(Iso8601Text, ReadsBackToTheSameInstant) {
  // 00:30 UTC on 25 October 2026 is the second 02:30 of Berlin's autumn change: its local text is ambiguous,
  // which is why stored instants are written in UTC form.
  for (const QDateTime& t : {utc(2026, 3, 29, 0, 59, 59, 1), utc(2026, 10, 25, 0, 30), utc(1970, 1, 1),
                             utc(2026, 3, 30, 12, 0, 0, 999), local(2026, 3, 30), local(2026, 7, 1, 13, 45)}) {
    const auto fromUtc = parseIso8601(toIsoUtc(t));
    ASSERT_TRUE(fromUtc.has_value());
    // QDateTime's == compares instants, so a local t equals its UTC copy; the kind is checked
    // separately.
    EXPECT_EQ(*fromUtc, t);
    EXPECT_EQ(fromUtc->timeSpec(), Qt::UTC);
  }
  // Local text has no offset, so the repeated hour of 25 October is left out and 04:00, after it,
  // is used. The two March instants lie on either side of Berlin's jump: 01:59:59.001 and 03:00.
  for (const QDateTime& t : {utc(2026, 3, 29, 0, 59, 59, 1), utc(2026, 3, 29, 1, 0), utc(1970, 1, 1),
                             local(2026, 3, 30), local(2026, 7, 1, 13, 45), local(2026, 10, 25, 4, 0)}) {
    const auto fromLocal = parseIso8601(toIsoLocal(t));
    ASSERT_TRUE(fromLocal.has_value());
    EXPECT_EQ(*fromLocal, t) << toIsoUtc(t).toStdString();
    EXPECT_EQ(fromLocal->timeSpec(), Qt::LocalTime);
  }
}

TEST(Iso8601Text, EveryStoredStampReadsBackExactly) {
  // Instants over five centuries in irregular steps (leap days, millisecond ends of days included).
  QDateTime t = utc(1900, 1, 1);
  for (int i = 0; i < 5000; ++i) {
    const auto parsed = parseIso8601(toIsoUtc(t));
    ASSERT_TRUE(parsed.has_value()) << toIsoUtc(t).toStdString();
    ASSERT_EQ(*parsed, t) << toIsoUtc(t).toStdString();
    ASSERT_EQ(parsed->timeSpec(), Qt::UTC);
    // Pass 1 adds 86,399,999 + 1,000,003 ms, a day and 16 min 40.002 s, so the time of day and the
    // milliseconds keep shifting. When i is a multiple of 97 only the second term moves t.
    t = t.addMSecs(qint64(i % 97) * 86'399'999 + 1'000'003LL * i);
  }
}

TEST(Iso8601Text, NowIsTheClockInUtcWithZ) {
  // The clock is set in local time, so nowIso has to convert to UTC before writing the Z.
  testing::FakeClock clock(local(2026, 3, 30, 9, 0, 0, 250));
  const QString text = nowIso(clock);
  EXPECT_TRUE(text.endsWith(QLatin1Char('Z')));
  EXPECT_EQ(text, toIsoUtc(clock.now()));
  // An empty optional compares unequal to a date-time, so a failed parse fails here without a
  // separate check.
  EXPECT_EQ(parseIso8601(text), clock.now());
  // Without an argument the time is not under the test's control, so only the ending is checked.
  EXPECT_TRUE(nowIso().endsWith(QLatin1Char('Z')));
}

TEST(RolledDate, MonthsAndDaysRollOverBothWays) {
  // February 2026 has 28 days, so day 30 is 2 March; in leap year 2024 it is 1 March. Month 25 is
  // 24 months past January 2026, and month -11 is 12 months before it.
  EXPECT_EQ(rolledDate(2026, 2, 30), QDate(2026, 3, 2));
  EXPECT_EQ(rolledDate(2024, 2, 30), QDate(2024, 3, 1));
  EXPECT_EQ(rolledDate(2026, 13, 1), QDate(2027, 1, 1));
  EXPECT_EQ(rolledDate(2026, 25, 1), QDate(2028, 1, 1));
  EXPECT_EQ(rolledDate(2026, 0, 1), QDate(2025, 12, 1));
  EXPECT_EQ(rolledDate(2026, -11, 1), QDate(2025, 1, 1));
  EXPECT_EQ(rolledDate(2026, 1, 0), QDate(2025, 12, 31));
  EXPECT_EQ(rolledDate(2026, 1, 366), QDate(2027, 1, 1));
  EXPECT_EQ(rolledDate(0, 1, 1), QDate(-1, 1, 1));
  // A year far beyond what QDate can hold gives an invalid date instead of wrapping round to some
  // other year.
  EXPECT_FALSE(rolledDate(9'000'000'000LL, 1, 1).isValid());
}

}  // namespace
}  // namespace tarvo
