/*
 * Brings a page to its started, settled state so that a test can act on it at once: stored data
 * goes in first, then width and route, then the start, and the event loop runs until loading ends.
 * The repository is shared by the test and the page's container, so a test can seed it and later
 * read the recorded calls from it.
 */
#pragma once

// A weekly page state over the fake repository, for the page-state tests.

#include "core/composition/planner_repository_provider.h"
#include "features/weekly/presentation/weekly_page_state.h"
#include "support/async.h"
#include "support/fake_planner_repository.h"
#include "support/screen_harness.h"

#include <QCoreApplication>

#include <functional>
#include <memory>
#include <vector>

namespace tarvo {

using testing::FakePlannerRepository;
using testing::ScreenHarness;
using testing::spinUntil;

inline PlannerCycle cycleOf(int index, QDate start, Json habits = Json::array()) {
  PlannerCycle c;
  c.id = QStringLiteral("cycle_%1").arg(index);
  c.title = QStringLiteral("Cycle %1").arg(index);
  c.cycleIndex = index;
  c.startDate = start.startOfDay();
  // A cycle is 91 days counting both ends, so the last day is start + 90.
  c.endDate = start.addDays(90).startOfDay();
  c.status = QStringLiteral("planned");
  c.habitItems = std::move(habits);
  return c;
}

inline std::vector<ProviderOverride> withRepository(std::shared_ptr<FakePlannerRepository> repo,
                                                    std::vector<ProviderOverride> overrides) {
  overrides.insert(overrides.begin(),
                   plannerRepositoryProvider.overrideWithValue(std::shared_ptr<PlannerRepositoryInterface>(repo)));
  return overrides;
}

// A weekly page state over the fake repository, with the clock at `now`.
struct WeeklyFixture {
  explicit WeeklyFixture(QDateTime now, QVariantMap params = {}, double width = 1280,
                         std::function<void(FakePlannerRepository&)> seed = {},
                         std::vector<ProviderOverride> overrides = {})
      : repo(std::make_shared<FakePlannerRepository>()),
        harness(nullptr, withRepository(repo, std::move(overrides)), now) {
    if (seed) seed(*repo);
    page = std::make_unique<WeeklyPageState>();
    page->setAvailableWidth(width);
    page->setRouteParams(params.isEmpty() ? QVariantMap{{QStringLiteral("from"), QStringLiteral("none")}} : params);
    page->start(harness.containerPointer());
    settle();
  }
  void settle() {
    spinUntil([&] { return !page->loading(); });
    QCoreApplication::processEvents();
    // The condition never holds, so this runs the event loop for the full limit and lets late
    // deliveries land.
    spinUntil([] { return false; }, 20);
  }
  QList<FakePlannerRepository::Call> callsOf(const QString& name) const {
    QList<FakePlannerRepository::Call> out;
    for (const auto& c : repo->calls())
      if (c.operation == name) out.append(c);
    return out;
  }

  // Declaration order matters: the harness is built from repo, and the page, declared last, is
  // destroyed first, while the container it was started with still exists.
  std::shared_ptr<FakePlannerRepository> repo;
  ScreenHarness harness;
  std::unique_ptr<WeeklyPageState> page;
};

}  // namespace tarvo
