#pragma once

#include <SQLiteCpp/Database.h>

#include <QString>

#include <memory>

namespace tarvo {

// How long a statement waits for another connection to the same file to let go of its lock.
inline constexpr int kBusyTimeoutMs = 5000;

// The file name of the local database inside the application data folder.
inline constexpr const char* kDatabaseFileName = "tarvo_planner.sqlite";

// The application data folder (QStandardPaths::AppDataLocation: on Linux $XDG_DATA_HOME or ~/.local/share,
// then organization and application name) joined with the file name; empty when the platform reports none.
QString defaultDatabasePath();

// Opens the file (creating it and its folder when missing) and brings its schema to the current version.
// Throws DatabaseError with a clear message when the file cannot be opened, is not a database, was
// written by a newer version (it is then left untouched), or the upgrade fails (nothing of it is kept).
std::unique_ptr<SQLite::Database> openDatabaseFile(const QString& path);
// True when the file exists on a medium mounted read-only: openDatabaseFile then opens it read-only and
// immutable (a store in write-ahead logging cannot be read there otherwise), and every write fails.
bool isReadOnlyDatabaseFile(const QString& path);

// Brings an open connection's schema to the current version, all in one transaction with the version.
void migrateSchema(SQLite::Database& db, const QString& path);

}  // namespace tarvo
