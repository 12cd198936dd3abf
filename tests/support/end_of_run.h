#pragma once

// What a program run outside CTest (a benchmark) starts beside itself with the repository's start/stop
// scripts (emulators, a keyring) is stopped once the program has ended, however it ends: its last line, a
// signal or a crash. A program that is ended by a signal runs no destructor, and one signal comes from the
// program's own libraries: the desktop bus connection of the keyring client ends the process with SIGTERM
// when that bus goes away, so a program cannot stop the keyring it uses and then go on.
//
// A watcher in a session of its own (a signal to the program's process group does not reach it) reads the
// stop commands from a pipe whose writing end only this process holds. When the pipe ends, with the
// process, it runs `<script> stop <folder>` for each folder that still exists, the last added first, and
// removes the folder.

#include <QString>

namespace tarvo::testing {

void stopWhenThisProcessEnds(const QString& script, const QString& stateFolder);

}  // namespace tarvo::testing
