/*
 * Puts a shell script named systemctl into a temporary directory and that directory at the front
 * of PATH. The test and the script meet only in files beside it: `fail` tells each run how to end,
 * and each run appends its arguments to `calls`.
 */
#include "support/fake_systemctl.h"

#include <QDir>
#include <QFile>

namespace tarvo::testing {

FakeSystemctl::FakeSystemctl() : oldPath_(qgetenv("PATH")) {
  QDir().mkpath(dir_.filePath("bin"));
  QFile script(dir_.filePath("bin/systemctl"));
  if (script.open(QIODevice::WriteOnly)) {
    // Without `fail` the script exits 0. Otherwise read splits at the first blank, so "5 Unit not
    // found" exits 5 with "Unit not found" on stderr.
    script.write("#!/bin/sh\n"
                 "here=\"$(dirname \"$0\")\"\n"
                 "echo \"$*\" >> \"$here/calls\"\n"
                 "[ -f \"$here/fail\" ] || exit 0\n"
                 "read code message < \"$here/fail\"\n"
                 "[ \"$code\" = signal ] && kill -9 $$\n"
                 "[ -n \"$message\" ] && echo \"$message\" >&2\n"
                 "exit \"$code\"\n");
    script.close();
  }
  script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
  qputenv("PATH", dir_.filePath("bin").toUtf8() + ':' + oldPath_);
}

FakeSystemctl::~FakeSystemctl() { qputenv("PATH", oldPath_); }

void FakeSystemctl::failWith(const QByteArray& failure) {
  QFile fail(dir_.filePath("bin/fail"));
  if (failure.isEmpty()) {
    fail.remove();
    return;
  }
  if (fail.open(QIODevice::WriteOnly)) fail.write(failure + '\n');
}

QStringList FakeSystemctl::takeCalls() {
  QFile log(dir_.filePath("bin/calls"));
  const QStringList lines =
      log.open(QIODevice::ReadOnly) ? QString::fromUtf8(log.readAll()).split(u'\n', Qt::SkipEmptyParts) : QStringList();
  // The script's >> makes the file again, so the next take holds only newer calls.
  log.remove();
  return lines;
}

void FakeSystemctl::hide() {
  QDir().mkpath(dir_.filePath("empty"));
  // PATH is replaced, not extended, so a systemctl of the system is not found either.
  qputenv("PATH", dir_.filePath("empty").toUtf8());
}

}  // namespace tarvo::testing
