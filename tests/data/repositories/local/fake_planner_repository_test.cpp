// What screen tests get from the in-memory repository besides the shared contract: a log of the calls
// with their arguments, failures on demand, and direct access to the stored data.

#include "support/fake_planner_repository.h"
#include "support/async.h"
#include "support/fake_clock.h"

#include <gtest/gtest.h>

namespace tarvo {
namespace {

using testing::await;

TEST(FakePlannerRepositoryTest, LogsEveryCallWithItsArgumentsAndFailsOnDemand) {
  testing::FakeClock clock;
  testing::FakePlannerRepository repo(clock);
  const QDate monday(2026, 3, 30);

  await(repo.saveWeeklyTemplateField(monday, "dontForget", "passport"));
  repo.failNext("createTimeBlock", std::make_exception_ptr(std::runtime_error("User is not authenticated.")));
  EXPECT_THROW(await(repo.createTimeBlock("Focus", "growth", QDateTime(monday, QTime(9, 0)),
                                          QDateTime(monday, QTime(10, 0)), 3)),
               std::runtime_error);
  await(repo.createTimeBlock("Focus", "growth", QDateTime(monday, QTime(9, 0)), QDateTime(monday, QTime(10, 0)), 3));
  Watch<TemplateMap> watch = repo.watchWeeklyTemplate(monday);

  EXPECT_EQ(repo.callNames(),
            (QStringList{"saveWeeklyTemplateField", "createTimeBlock", "createTimeBlock", "watchWeeklyTemplate"}));
  EXPECT_EQ(repo.calls()[0].args, (Json{{"weekStart", "2026-03-30"}, {"key", "dontForget"}, {"value", "passport"}}));
  EXPECT_EQ(repo.calls()[2].args["priority"], 3);
  EXPECT_EQ(repo.callCount("createTimeBlock"), 2);
  EXPECT_EQ(repo.storedBlocks().size(), 1) << "the failed call stored nothing";

  // Data put in directly reaches the reads and the open watches.
  EXPECT_EQ(await(watch.next())["dontForget"], "passport");
  repo.putWeeklyTemplate("2026-03-30", Json{{"dontForget", "tickets"}});
  EXPECT_EQ(await(watch.next()), (Json{{"dontForget", "tickets"}}));

  repo.clearCalls();
  EXPECT_TRUE(repo.calls().isEmpty());
}

TEST(FakePlannerRepositoryTest, ReadsLeaveTheStoredDataInPlace) {
  testing::FakeClock clock;
  testing::FakePlannerRepository repo(clock);
  repo.putWeeklyTemplate("2026-03-30", Json{{"dontForget", "tickets"}});
  await(repo.saveUserSettings(Json{{"visibleStartHour", 6}}));
  for (int read = 0; read < 2; ++read) {
    SCOPED_TRACE(read);
    EXPECT_EQ(await(repo.getAllWeeklyTemplates()).value("2026-03-30"), (Json{{"dontForget", "tickets"}}));
    EXPECT_EQ(await(repo.getUserSettings()), (Json{{"visibleStartHour", 6}}));
  }
}

}  // namespace
}  // namespace tarvo
