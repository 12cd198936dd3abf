#pragma once

#include "data/repositories/forwarding_planner_repository.h"
#include "support/gate.h"

#include <qcoro/qcorosignal.h>

#include <QObject>

#include <deque>
#include <memory>

namespace tarvo::testing {

// A stack that holds each search's first read until the test lets it go: answers can be released in any
// order, as a slow store would deliver them.
class HeldRepository final : public ForwardingPlannerRepository {
 public:
  using ForwardingPlannerRepository::ForwardingPlannerRepository;

  QCoro::Task<QList<PlannerCycle>> getAllCycles() override {
    auto gate = std::make_shared<Gate>();
    gates_.push_back(gate);
    co_await qCoro(gate.get(), &Gate::opened);
    co_return co_await inner()->getAllCycles();
  }
  int waiting() const { return int(gates_.size()); }
  // Lets the n-th held read (in the order they started) go on.
  void release(int n) {
    QMetaObject::invokeMethod(gates_.at(std::size_t(n)).get(), &Gate::opened, Qt::QueuedConnection);
  }
  void releaseAll() {
    for (int i = released_; i < waiting(); ++i) release(i);
    released_ = waiting();
  }

 private:
  std::deque<std::shared_ptr<Gate>> gates_;
  int released_ = 0;
};

}  // namespace tarvo::testing
