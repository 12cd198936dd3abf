// Laying out a week on the grid: every block cut into day segments, then overlap columns for all segments,
// as the weekly view does on each change of its blocks. Baselines in the same run: an empty loop, and
// copying the week's blocks (the least any layout pass must touch). The layout runs under TZ=UTC and with TZ
// unset (as on a desktop), both in this one run.
#include "core/utils/managed_sleep_rules.h"
#include "core/utils/time_block_day_segments.h"
#include "platform/runtime/local_time_zone.h"

#include <benchmark/benchmark.h>

#include <QDate>
#include <QDateTime>
#include <QList>

#include <random>

#include <ctime>

namespace {

using tarvo::PlannerTimeBlock;

// 200 blocks over the week starting Monday 30 March 2026: mostly 15 minutes to 3 hours, many overlapping,
// some over midnight, and a managed sleep block each night. Their times are UTC date-times, as the store
// reads them back.
QList<PlannerTimeBlock> weekOfBlocks(int count) {
  std::mt19937 rng(20260330);
  std::uniform_int_distribution<int> day(0, 6);
  std::uniform_int_distribution<int> slot(24, 95);
  std::uniform_int_distribution<int> length(1, 12);
  const QDate monday(2026, 3, 30);
  QList<PlannerTimeBlock> blocks;
  for (int i = 0; i < 7; ++i) {
    PlannerTimeBlock b;
    b.id = QStringLiteral("sleep-%1").arg(i);
    b.category = QStringLiteral("_managed_sleep_");
    b.startAt = QDateTime(monday.addDays(i), QTime(23, 0)).toUTC();
    b.endAt = QDateTime(monday.addDays(i + 1), QTime(7, 0)).toUTC();
    b.status = QStringLiteral("planned");
    blocks.append(b);
  }
  while (blocks.size() < count) {
    PlannerTimeBlock b;
    b.id = QStringLiteral("block-%1").arg(blocks.size());
    b.title = QStringLiteral("Block");
    b.category = QStringLiteral("growth");
    const int s = slot(rng);
    b.startAt = QDateTime(monday.addDays(day(rng)), QTime(s / 4, (s % 4) * 15)).toUTC();
    b.endAt = b.startAt.addSecs(qint64(length(rng)) * 15 * 60);
    b.status = QStringLiteral("planned");
    blocks.append(b);
  }
  return blocks;
}

void BM_EmptyLoop(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(state.iterations());
}
BENCHMARK(BM_EmptyLoop);

void BM_CopyWeekBlocks(benchmark::State& state) {
  const auto blocks = weekOfBlocks(int(state.range(0)));
  for (auto _ : state) {
    std::vector<PlannerTimeBlock> copy(blocks.begin(), blocks.end());
    benchmark::DoNotOptimize(copy.data());
  }
}
BENCHMARK(BM_CopyWeekBlocks)->Arg(200);

void BM_SplitWeek(benchmark::State& state) {
  const auto blocks = weekOfBlocks(int(state.range(0)));
  for (auto _ : state) {
    QList<tarvo::TimeBlockDaySegment> segments;
    for (const auto& b : blocks) segments += tarvo::splitBlockByLocalDay(b);
    benchmark::DoNotOptimize(segments.data());
  }
}
BENCHMARK(BM_SplitWeek)->Arg(200);

// How the process's local zone is given: the layout converts every block to local time.
enum class Zone { tzUtc, systemPinned, systemUnpinned };

// Sets the zone for one benchmark the way a process would have it: TZ=UTC; TZ unset and then pinned as the
// host does at start (runtime::pinLocalTimeZone); TZ unset and left so (the C library then looks at the
// system zone file on every conversion).
class ZoneScope {
 public:
  explicit ZoneScope(Zone zone) : saved_(qgetenv("TZ")), hadTz_(qEnvironmentVariableIsSet("TZ")) {
    if (zone == Zone::tzUtc) {
      qputenv("TZ", "UTC");
    } else {
      qunsetenv("TZ");
      if (zone == Zone::systemPinned) tarvo::runtime::pinLocalTimeZone();
    }
    tarvo::runtime::noteLocalTimeZoneChanged();
  }
  ~ZoneScope() {
    if (hadTz_) {
      qputenv("TZ", saved_);
    } else {
      qunsetenv("TZ");
    }
    tarvo::runtime::noteLocalTimeZoneChanged();
  }

 private:
  QByteArray saved_;
  bool hadTz_;
};

void BM_DayLayoutWeek(benchmark::State& state) {
  const auto blocks = weekOfBlocks(int(state.range(0)));
  const ZoneScope zone(Zone(state.range(1)));
  qsizetype columns = 0;
  for (auto _ : state) {
    QList<tarvo::TimeBlockDaySegment> segments;
    for (const auto& b : blocks) segments += tarvo::splitBlockByLocalDay(b);
    const auto layout = tarvo::computeSegmentColumns(segments, tarvo::isManagedSleepBlock);
    columns = layout.size();
    benchmark::DoNotOptimize(columns);
  }
  state.counters["columns"] = double(columns);
}
// Second argument: 0 = TZ=UTC, 1 = TZ unset as on a desktop, pinned at start as the host does, 2 = TZ unset
// and not pinned. The figures of 0 and 1 are to stay close; 2 shows what the pin saves.
BENCHMARK(BM_DayLayoutWeek)
    ->ArgNames({"blocks", "zone"})
    ->Args({200, int(Zone::tzUtc)})
    ->Args({200, int(Zone::systemPinned)})
    ->Args({200, int(Zone::systemUnpinned)})
    ->Args({1000, int(Zone::tzUtc)})
    ->Args({1000, int(Zone::systemPinned)})
    ->Args({1000, int(Zone::systemUnpinned)});

}  // namespace

BENCHMARK_MAIN();
