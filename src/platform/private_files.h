#pragma once

#include <QString>
#include <QStringList>

namespace tarvo {

// The planner's data is this user's alone: its folders are made with mode 0700 and its files with mode
// 0600, whatever the umask. Folders and files found wider than that (made by an earlier version) are
// tightened, and each change is logged ("Private files: <path> was 0644, now 0600").

// Makes `folder` (and any missing parents, each 0700) and tightens the folder itself to 0700. False when it
// cannot be made.
bool makePrivateFolder(const QString& folder);

// Prepares a SQLite file before it is opened: its folder as makePrivateFolder, the file created empty with
// mode 0600 when it does not exist yet (SQLite gives its "-wal" and "-shm" files the mode of the database
// file), and the file, its "-wal", "-shm" and "-journal" tightened to 0600 when they exist. False when the
// folder cannot be made.
bool preparePrivateDatabaseFile(const QString& path);

// Deletes a SQLite file that nothing has open any more, with its "-wal", "-shm" and "-journal" files; gives
// the names of the files that were there and are gone now.
QStringList removeDatabaseFiles(const QString& path);

// Sets an existing file to 0600 when group or others may read or write it (logged); nothing when it does
// not exist.
void tightenPrivateFile(const QString& path);

}  // namespace tarvo
