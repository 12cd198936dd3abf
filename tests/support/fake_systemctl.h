#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

namespace tarvo::testing {

// A `systemctl` of the test's own, first on PATH while this object lives: it logs its arguments and
// succeeds, or fails as told (an exit code with what it says on stderr, or killed by a signal).
class FakeSystemctl {
 public:
  FakeSystemctl();
  ~FakeSystemctl();
  FakeSystemctl(const FakeSystemctl&) = delete;
  FakeSystemctl& operator=(const FakeSystemctl&) = delete;

  // "<exit code> <message>" (the message may be left out), "signal", or "" to succeed again.
  void failWith(const QByteArray& failure);
  // The argument lines of the calls since the last look, oldest first.
  QStringList takeCalls();
  // PATH without any systemctl (until the object ends).
  void hide();

 private:
  QTemporaryDir dir_;
  QByteArray oldPath_;
};

}  // namespace tarvo::testing
