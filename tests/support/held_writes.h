#pragma once

// Holds each block write of a page at its read-only check until the test opens the gate, then lets it
// through or refuses it as a demo account does:
//
//   HeldWrites held;
//   DayWrites w(kDay, true, false, "en", held.guard());   // the page's read-only guard
//   ... gestures: their writes wait ...
//   held.gate.open();

#include "features/demo/application/demo_read_only_guard.h"
#include "support/gate.h"

#include <qcoro/qcorosignal.h>

namespace tarvo::testing {

struct HeldWrites {
  Gate gate;
  bool refuse = false;
  DemoReadOnlyGuard guard() {
    return [this]() -> QCoro::Task<bool> {
      if (!gate.isOpen()) co_await qCoro(&gate, &Gate::opened);
      co_return refuse;
    };
  }
};

}  // namespace tarvo::testing
