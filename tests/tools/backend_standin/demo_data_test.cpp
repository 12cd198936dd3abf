// The demo personas' sample planners: layout, dates in local time, and determinism.

#include "demo_data.h"

#include "data/utils/iso8601.h"
#include "data/utils/planner_date_utils.h"

#include <gtest/gtest.h>

#include <QSet>

namespace tarvo::standin {
namespace {

// A Wednesday in week 12 of the cycle that began on 2026-01-05 (the first Monday of 2026 starts a count).
const QDate kToday(2026, 3, 25);
// A fixed UTC instant for the seeding time, so the expected documents do not depend on when the
// test runs. The review test below passes the same instant with a later `today`.
const QDateTime kSeededAt(QDate(2026, 3, 25), QTime(6, 0), Qt::UTC);

// The empty JSON and the empty process environment leave the built-in settings in force, so
// variables set on the test machine cannot change the personas.
BackendConfig defaults() { return BackendConfig::fromJson(Json(), QProcessEnvironment()); }

// Selects by the third path segment: "users/x/sleep/2026-01-05" gives "sleep", while the user
// document has two segments and so falls in no collection. The order of `docs` is kept, which the
// first() and last() checks below rely on.
QList<DemoDocument> under(const QList<DemoDocument>& docs, const QString& collection) {
  QList<DemoDocument> out;
  for (const DemoDocument& d : docs) {
    if (d.path.section(QLatin1Char('/'), 2, 2) == collection) out << d;
  }
  return out;
}

// Personas, slugs and account settings are matched by index, so all three lists must keep the same
// order. The lookup at the end is by exact slug: "Academic" with a capital finds nothing.
TEST(DemoDataTest, TenPersonasWithTheDeploymentAccounts) {
  const QList<DemoPersona> personas = demoPersonas(defaults());
  ASSERT_EQ(personas.size(), 10);
  QSet<QString> uids;
  for (int i = 0; i < personas.size(); ++i) {
    EXPECT_EQ(personas[i].slug, BackendConfig::demoPersonaSlugs().at(i));
    EXPECT_EQ(personas[i].uid, defaults().demoAccounts.at(i).uid);
    EXPECT_EQ(personas[i].email, defaults().demoAccounts.at(i).email);
    EXPECT_EQ(personas[i].korean, personas[i].slug.startsWith(QStringLiteral("kr-")));
    uids.insert(personas[i].uid);
  }
  // A set drops duplicates, so ten entries here mean that no two personas share an account.
  EXPECT_EQ(uids.size(), 10);
  EXPECT_EQ(findPersona(personas, QStringLiteral("kr-academic"))->displayName, QStringLiteral("대학생"));
  EXPECT_EQ(findPersona(personas, QStringLiteral("Academic")), nullptr);
}

TEST(DemoDataTest, TwelveWeeksInTheCloudLayout) {
  const DemoPersona developer = demoPersonas(defaults()).at(0);
  const QList<DemoDocument> docs = demoDocuments(developer, kToday, kSeededAt);
  const QString root = QStringLiteral("users/") + developer.uid;
  ASSERT_FALSE(docs.isEmpty());
  EXPECT_EQ(docs.first().path, root);
  for (const DemoDocument& d : docs) EXPECT_TRUE(d.path.startsWith(root)) << d.path.toStdString();

  // Weekly templates: the twelve Mondays up to this week's.
  const QList<DemoDocument> templates = under(docs, QStringLiteral("weeklyTemplates"));
  // Stops the test on a wrong count, before first() and last() touch a list that may be empty.
  // Eleven weeks before Monday 2026-03-23 is 2026-01-05.
  ASSERT_EQ(templates.size(), 12);
  EXPECT_EQ(templates.last().path, root + QStringLiteral("/weeklyTemplates/2026-03-23"));
  EXPECT_EQ(templates.first().path, root + QStringLiteral("/weeklyTemplates/2026-01-05"));
  for (const DemoDocument& t : templates) {
    EXPECT_EQ(t.fields.at("dontForget").size(), 1u);
    EXPECT_EQ(t.fields.at("plan_subgoals").size(), 3u);
    EXPECT_EQ(t.fields.at("day_1_todo").size(), 6u);
    EXPECT_EQ(t.fields.at("checkHabit").size(), 3u);
    EXPECT_EQ(toQ(t.fields.at("weekKey").get<std::string>()), t.path.section(QLatin1Char('/'), -1));
  }

  // Cycles: the cycle of today covers all twelve weeks.
  const QList<DemoDocument> cycles = under(docs, QStringLiteral("cycles"));
  ASSERT_EQ(cycles.size(), 1);
  const QDate start(2026, 1, 5);
  EXPECT_EQ(cycles.at(0).fields.at("cycleIndex"), PlannerDateUtils::cycleIndexForStart(start));
  // startOfDay() gives the first moment the day has in the local zone, which also holds where a
  // clock change skips midnight.
  EXPECT_EQ(toQ(cycles.at(0).fields.at("startDate").get<std::string>()), toIsoLocal(start.startOfDay()));
  // The end date is the last day itself, not the day after: 13 weeks are 91 days, so 2026-01-05
  // plus 90 days is 2026-04-05.
  EXPECT_EQ(toQ(cycles.at(0).fields.at("endDate").get<std::string>()), toIsoLocal(start.addDays(90).startOfDay()));
  EXPECT_EQ(cycles.at(0).fields.at("status"), "active");
  EXPECT_TRUE(under(docs, QStringLiteral("reviews")).isEmpty()) << "its strategy week lies ahead";

  // Blocks: every day up to the end of this week, at local wall times; sleep only before today.
  QSet<QDate> blockDays;
  for (const DemoDocument& b : under(docs, QStringLiteral("timeBlocks"))) {
    const QDateTime s = *parseIso8601(toQ(b.fields.at("startAt").get<std::string>()));
    const QDateTime e = *parseIso8601(toQ(b.fields.at("endAt").get<std::string>()));
    EXPECT_EQ(b.fields.at("startAtMs").get<qint64>(), s.toMSecsSinceEpoch());
    EXPECT_EQ(b.fields.at("endAtMs").get<qint64>(), e.toMSecsSinceEpoch());
    EXPECT_LT(s, e);
    EXPECT_EQ(b.fields.at("status"), "planned");
    const int priority = b.fields.at("priority").get<int>();
    EXPECT_TRUE(priority >= 1 && priority <= 10);
    EXPECT_EQ(toQ(b.fields.at("blockId").get<std::string>()), b.path.section(QLatin1Char('/'), -1));
    // The day is taken after conversion to local time, since the UTC date of an early or late
    // block can be the neighbouring one.
    blockDays.insert(s.toLocalTime().date());
    if (b.fields.at("title") == "Deep work: sync engine") EXPECT_EQ(s.toLocalTime().time(), QTime(9, 0));
  }
  // Twelve weeks of seven days, 2026-01-05 to 2026-03-29, with at least one block on each.
  EXPECT_EQ(blockDays.size(), 84);
  EXPECT_TRUE(blockDays.contains(QDate(2026, 3, 29)));
  EXPECT_FALSE(blockDays.contains(QDate(2026, 3, 30)));
  const QList<DemoDocument> sleep = under(docs, QStringLiteral("sleep"));
  // Eleven full weeks give 77 nights, and Monday and Tuesday of this week make 79; today, a
  // Wednesday, has none yet.
  EXPECT_EQ(sleep.size(), 79);  // 2026-01-05 .. 2026-03-24
  for (const DemoDocument& s : sleep) {
    const double hours = s.fields.at("hours").get<double>();
    EXPECT_TRUE(hours >= 6.0 && hours <= 8.0);
  }

  // A second call with equal arguments must give as many documents and an equal last one, which a
  // random or clock-based value in that document would break.
  EXPECT_EQ(demoDocuments(developer, kToday, kSeededAt).size(), docs.size());
  EXPECT_EQ(demoDocuments(developer, kToday, kSeededAt).last().fields, docs.last().fields)
      << "the same day gives the same data";
}

// The twelve weeks ending with that of 2026-04-06 begin on 2026-01-19, so they reach into two
// cycles, and the older one is far enough along to be reviewed.
TEST(DemoDataTest, ACycleWhoseStrategyWeekHasBegunGetsItsReview) {
  // 2026-04-08: the cycle of today started 2026-04-06; the one before it (2026-01-05) had its strategy
  // week from 2026-03-30.
  const DemoPersona academic = demoPersonas(defaults()).at(3);
  const QList<DemoDocument> docs = demoDocuments(academic, QDate(2026, 4, 8), kSeededAt);
  ASSERT_EQ(under(docs, QStringLiteral("cycles")).size(), 2);
  const QList<DemoDocument> reviews = under(docs, QStringLiteral("reviews"));
  ASSERT_EQ(reviews.size(), 1);
  EXPECT_EQ(reviews.at(0).path.section(QLatin1Char('/'), -1), QStringLiteral("2026-01-05"));
  // One achievement value for each of the cycle's 13 weeks, although the sample data starts in its
  // third week.
  EXPECT_EQ(reviews.at(0).fields.at("weeklyAchievement").size(), 13u);
  EXPECT_EQ(reviews.at(0).fields.at("reflections").size(), 6u);
  EXPECT_EQ(reviews.at(0).fields.at("cycleKey"), "2026-01-05");
}

}  // namespace
}  // namespace tarvo::standin
