#pragma once

#include "data/repositories/forwarding_planner_repository.h"

#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace tarvo {

class AppDatabase;

// The calendar-export layer of the local-first stack. It forwards every operation unchanged; queueing
// written blocks for the calendar comes with the calendar export work. The functions it is given are
// asked at each use, so a layer that outlives a sign-out sees nobody signed in.
class GoogleCalendarSyncingPlannerRepository final : public ForwardingPlannerRepository {
 public:
  struct Context {
    std::function<std::optional<QString>()> currentUid;
    std::function<bool()> isDemoAccount;
    std::function<bool()> isCalendarConnected;
    std::shared_ptr<AppDatabase> database;
  };

  GoogleCalendarSyncingPlannerRepository(std::shared_ptr<PlannerRepositoryInterface> inner, Context context)
      : ForwardingPlannerRepository(std::move(inner)), context_(std::move(context)) {}

  const Context& context() const { return context_; }

 private:
  Context context_;
};

}  // namespace tarvo
