#pragma once

// One overall deadline per test. A test waits for its event (a signal, a log line, a state change) as long
// as it takes, up to this deadline, which only a hung process reaches: its CTest TIMEOUT (handed over in
// TARVO_TEST_TIMEOUT, in seconds) less a tenth, so that the wait fails with the test's own message before
// CTest ends the process. Run by hand (no TARVO_TEST_TIMEOUT), each test has 120 s. The clock restarts at
// every test's start (test_main.cpp), and at the program's start for what runs before the first test.

namespace tarvo::testing {

// Milliseconds left until the current test's deadline (0 once it has passed).
int msUntilTestDeadline();
// The whole budget of one test, in milliseconds.
int testDeadlineBudgetMs();
// Starts the current test's deadline anew (done by the test programs' main for every test).
void restartTestDeadline();

}  // namespace tarvo::testing
