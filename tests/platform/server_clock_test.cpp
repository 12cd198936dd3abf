// The clock that follows the store's time: which reports of the store's time move it, and by how much.

#include "platform/server_clock.h"
#include "support/fake_clock.h"

#include <gtest/gtest.h>

namespace tarvo {
namespace {

using std::chrono::milliseconds;

struct Report {
  qint64 serverAheadMs;  // the store's time minus the local clock at the report's middle
  qint64 roundTripMs;    // 0: pushed by the stream
};

struct Case {
  const char* what;
  std::vector<Report> reports;
  qint64 expectedOffsetMs;
};

TEST(ServerClock, FollowsTheStoreOnlyWhenTheLocalClockIsOffByMoreThanTheReportsCanTell) {
  const std::vector<Case> cases = {
      {"no report: the local clock", {}, 0},
      {"a local clock 10 minutes ahead", {{-600000, 40}}, -600000},
      {"a local clock within a second keeps its own time", {{700, 40}}, 0},
      {"a slow call cannot tell 2 s from its own uncertainty", {{2000, 5000}}, 0},
      {"a quicker call refines a correction in use", {{-600000, 400}, {-600150, 20}}, -600150},
      {"a slower call does not", {{-600000, 20}, {-600150, 400}}, -600000},
      {"the clock set again: a year ahead, then right", {{-31536000000, 40}, {0, 40}}, 0},
      {"the stream's first time counts", {{-600000, 0}}, -600000},
      {"the stream's later times only for a large jump", {{-600000, 40}, {-630000, 0}, {3600000, 0}}, 3600000},
  };
  for (const Case& c : cases) {
    auto local = std::make_shared<testing::FakeClock>(QDateTime(QDate(2026, 3, 30), QTime(9, 0), Qt::UTC));
    ServerClock clock(local);
    for (const Report& r : c.reports) {
      const QDateTime middle = local->now().addMSecs(-r.roundTripMs / 2);
      clock.noteServerTime(middle.addMSecs(r.serverAheadMs), milliseconds(r.roundTripMs));
    }
    EXPECT_EQ(local->now().msecsTo(clock.now()), c.expectedOffsetMs) << c.what;
    EXPECT_EQ(clock.offsetMs().has_value(), !c.reports.empty()) << c.what;
    // What any user of a clock is told: it follows the store's time, with the offset once it is known.
    const StoreTimeOffset told = static_cast<const Clock&>(clock).storeOffset();
    EXPECT_TRUE(told.followed) << c.what;
    EXPECT_EQ(told.ms, clock.offsetMs()) << c.what;
  }
}

// A clock that does not follow the store's time knows no offset to it.
TEST(ServerClock, AnyOtherClockKnowsNoOffsetToTheStoresTime) {
  const testing::FakeClock fake;
  const testing::SkewedClock skewed;
  for (const Clock* clock : {static_cast<const Clock*>(&fake), static_cast<const Clock*>(&skewed), &systemClock()}) {
    EXPECT_FALSE(clock->storeOffset().followed);
    EXPECT_FALSE(clock->storeOffset().ms.has_value());
  }
}

}  // namespace
}  // namespace tarvo
