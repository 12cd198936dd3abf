#include "data/utils/local_time.h"

#include "platform/runtime/local_time_zone.h"
#include "support/qt_printers.h"

#include <gtest/gtest.h>

#include <QDateTime>

#include <limits>

namespace tarvo {
namespace {

LocalWallTime fromQt(qint64 ms) {
  const QDateTime local = QDateTime::fromMSecsSinceEpoch(ms, Qt::LocalTime);
  if (!local.isValid()) return {};  // beyond what the zone can place
  return {local.date(), local.time().msecsSinceStartOfDay()};
}

// Every instant 7 min 30 s apart over the days around `day`, and each day's first instant with its
// neighbours, read through the table and by Qt.
void expectQtAnswersAround(const QDate& day) {
  const qint64 from = day.addDays(-3).startOfDay(Qt::UTC).toMSecsSinceEpoch();
  const qint64 to = day.addDays(3).startOfDay(Qt::UTC).toMSecsSinceEpoch();
  for (qint64 ms = from; ms < to; ms += 450'000)
    ASSERT_EQ(localWallTime(ms), fromQt(ms))
        << QDateTime::fromMSecsSinceEpoch(ms, Qt::UTC).toString(Qt::ISODate).toStdString();
  for (QDate d = day.addDays(-2); d <= day.addDays(2); d = d.addDays(1)) {
    const qint64 start = d.startOfDay().toMSecsSinceEpoch();
    ASSERT_EQ(localDayStartMsecs(d), start) << d.toString(Qt::ISODate).toStdString();
    for (const qint64 ms : {start - 1, start, start + 1})
      ASSERT_EQ(localWallTime(ms), fromQt(ms)) << d.toString(Qt::ISODate).toStdString() << " " << ms - start;
  }
}

TEST(LocalWallTime, AgreesWithQtAroundClockChangesAndMidnight) {
  for (const QDate& day :
       {QDate(2026, 3, 29), QDate(2026, 10, 25), QDate(2026, 7, 1), QDate(1987, 5, 10), QDate(2038, 3, 28)})
    expectQtAnswersAround(day);
  // A local date-time and a UTC one of the same instant read alike.
  const QDateTime local(QDate(2026, 3, 29), QTime(3, 30));
  EXPECT_EQ(localWallTime(local), localWallTime(local.toUTC()));
  EXPECT_EQ(localWallTime(local).slot(), 14);
  EXPECT_EQ(localWallTime(local).time(), QTime(3, 30));
}

TEST(LocalWallTime, InvalidInstantsReadAsQtReadsThem) {
  const LocalWallTime none = localWallTime(QDateTime());
  EXPECT_FALSE(none.date.isValid());
  EXPECT_EQ(none.slot(), -4);  // QTime's -1 hour × 4 + -1 minute ÷ 15
  EXPECT_FALSE(none.time().isValid());
  EXPECT_EQ(localDayStartMsecs(QDate()), std::nullopt);
  // Instants at the ends of the range read as Qt reads them (and never overflow the day guess).
  for (const qint64 ms : {std::numeric_limits<qint64>::max(), std::numeric_limits<qint64>::min(),
                          std::numeric_limits<qint64>::max() - 1000, 1'000'000'000'000'001LL})
    EXPECT_EQ(localWallTime(ms), fromQt(ms)) << ms;
}

// Sets TZ for the test and says so to the caches; restores it afterwards.
class ZoneScope {
 public:
  explicit ZoneScope(const char* zone) : saved_(qgetenv("TZ")), wasSet_(qEnvironmentVariableIsSet("TZ")) {
    qputenv("TZ", zone);
    runtime::noteLocalTimeZoneChanged();
  }
  ~ZoneScope() {
    if (wasSet_)
      qputenv("TZ", saved_);
    else
      qunsetenv("TZ");
    runtime::noteLocalTimeZoneChanged();
  }

 private:
  QByteArray saved_;
  bool wasSet_;
};

TEST(LocalWallTime, FollowsAChangeOfZoneIncludingOneThatSkipsMidnight) {
  // 4 November 2018 in São Paulo had no midnight: the clocks went from 00:00 to 01:00.
  const QDate skipped(2018, 11, 4);
  const qint64 noonUtc = QDateTime(skipped, QTime(12, 0), Qt::UTC).toMSecsSinceEpoch();
  const LocalWallTime before = localWallTime(noonUtc);  // read into this thread's table
  {
    const ZoneScope zone("America/Sao_Paulo");
    EXPECT_EQ(localWallTime(noonUtc).time(), QTime(10, 0));
    EXPECT_EQ(localDayStartMsecs(skipped), QDateTime(skipped, QTime(3, 0), Qt::UTC).toMSecsSinceEpoch());
    expectQtAnswersAround(skipped);
    expectQtAnswersAround(QDate(2019, 2, 17));  // summer time ends at midnight: 23:00 to 23:59 twice
  }
  EXPECT_EQ(localWallTime(noonUtc), before);
}

}  // namespace
}  // namespace tarvo
