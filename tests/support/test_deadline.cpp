/*
 * Keeps one clock for the whole process and a budget read once from the environment, and reports
 * the time left between them.
 */
#include "support/test_deadline.h"

#include <QElapsedTimer>
#include <QtGlobal>

#include <algorithm>

namespace tarvo::testing {

namespace {

QElapsedTimer& sinceTestStart() {
  static QElapsedTimer timer = [] {
    QElapsedTimer t;
    t.start();
    return t;
  }();
  return timer;
}

}  // namespace

int testDeadlineBudgetMs() {
  static const int budget = [] {
    bool ok = false;
    const int seconds = qEnvironmentVariableIntValue("TARVO_TEST_TIMEOUT", &ok);
    // A value of 60 gives 54000 ms; an unset, non-numeric, zero or negative one gives 120000 ms.
    if (!ok || seconds <= 0) return 120000;
    return seconds * 900;
  }();
  return budget;
}

int msUntilTestDeadline() {
  return int(std::max<qint64>(0, testDeadlineBudgetMs() - sinceTestStart().elapsed()));
}

void restartTestDeadline() { sinceTestStart().restart(); }

}  // namespace tarvo::testing
