#include "data/local/connection/schema_migrations.h"

#include "data/local/database_errors.h"
#include "data/local/tables/table_schema.h"
#include "platform/log.h"
#include "platform/private_files.h"

#include <SQLiteCpp/Exception.h>
#include <SQLiteCpp/Statement.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUrl>
#include <QStandardPaths>

#include <sqlite3.h>
#include <sys/statvfs.h>

namespace tarvo {
namespace {

int readUserVersion(SQLite::Database& db) { return db.execAndGet("PRAGMA user_version;").getInt(); }

QString describe(const SQLite::Exception& e) { return QString::fromUtf8(e.what()); }

DatabaseError newerVersionError(const QString& path, int version) {
  return DatabaseError(QStringLiteral("The database file %1 has schema version %2, which this version of the app "
                                      "cannot read (it reads up to version %3). The file was left unchanged.")
                           .arg(path)
                           .arg(version)
                           .arg(kSchemaVersion));
}

// The upgrade steps from `from` (0 = a new file) to the current version.
void upgrade(SQLite::Database& db, int from) {
  if (from == 0) {
    for (const TableInfo* t : allTables()) db.exec(createTableStatement(*t).toStdString());
    return;
  }
  if (from < 2) {
    const TableInfo& blocks = tableInfo(TableId::LocalTimeBlocks);
    for (const char* name : {"notes", "external_event_id", "sync_hash"}) {
      const ColumnInfo& col = blocks.columns[static_cast<std::size_t>(*blocks.columnIndex(QLatin1String(name)))];
      db.exec((QStringLiteral("ALTER TABLE ") + quoteIdentifier(blocks.name) + QStringLiteral(" ADD COLUMN ") +
               columnDefinition(col) + QLatin1Char(';'))
                  .toStdString());
    }
  }
  if (from < 3) db.exec(createTableStatement(tableInfo(TableId::LocalExternalSyncQueue)).toStdString());
}

bool hasIndex(SQLite::Database& db, const IndexInfo& index) {
  SQLite::Statement st(db, "SELECT 1 FROM sqlite_master WHERE type = 'index' AND name = ?");
  st.bind(1, index.name.toStdString());
  return st.executeStep();
}

// Whether the file lacks one of the indexes (a file of the current version written without them).
bool missesIndexes(SQLite::Database& db) {
  for (const IndexInfo& index : allIndexes()) {
    if (!hasIndex(db, index)) return true;
  }
  return false;
}

void createIndexes(SQLite::Database& db) {
  for (const IndexInfo& index : allIndexes()) db.exec(createIndexStatement(index).toStdString());
}

void rollbackIfOpen(SQLite::Database& db) {
  if (sqlite3_get_autocommit(db.getHandle()) != 0) return;
  try {
    db.exec("ROLLBACK");
  } catch (...) {
  }
}

// Adds the indexes that a file at the current version lacks. They only make reads faster, so a file
// that cannot take the write right now (read-only, or another connection is writing) opens without
// them, at once rather than after the busy wait; a later opening tries again.
void addMissingIndexes(SQLite::Database& db) {
  sqlite3_busy_timeout(db.getHandle(), 0);
  try {
    db.exec("BEGIN IMMEDIATE");
    createIndexes(db);
    db.exec("COMMIT");
  } catch (const SQLite::Exception& e) {
    rollbackIfOpen(db);
    logLine(QStringLiteral("AppDatabase: the block index was not added this time (%1); a later start adds it")
                .arg(describe(e)));
  }
  sqlite3_busy_timeout(db.getHandle(), kBusyTimeoutMs);
}

// The store runs in write-ahead logging: readers (sync, later background work on the same file) never wait
// for the application's writes, and a commit appends to the log instead of writing a journal and the pages.
// The mode is kept in the file, so it is set once. FULL syncing makes each acknowledged write survive a
// power loss (it is a connection setting, set at every opening). A file that cannot switch right now
// (read-only, or another connection is using it) works on in its mode; a later opening tries again.
void useWriteAheadLog(SQLite::Database& db) {
  try {
    db.exec("PRAGMA synchronous = FULL");
    sqlite3_busy_timeout(db.getHandle(), 0);
    const std::string mode = db.execAndGet("PRAGMA journal_mode").getString();
    if (mode != "wal") {
      const std::string now = db.execAndGet("PRAGMA journal_mode = WAL").getString();
      if (now != "wal") {
        logLine(QStringLiteral("AppDatabase: the file stays in journal mode %1 this time; a later start switches it")
                    .arg(QString::fromStdString(now)));
      }
    }
  } catch (const SQLite::Exception& e) {
    logLine(QStringLiteral("AppDatabase: the file stays in its journal mode this time (%1); a later start switches it")
                .arg(describe(e)));
  }
  sqlite3_busy_timeout(db.getHandle(), kBusyTimeoutMs);
}

}  // namespace

QString defaultDatabasePath() {
  const QString folder = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
  if (folder.isEmpty()) return {};
  return QDir(folder).filePath(QLatin1String(kDatabaseFileName));
}

void migrateSchema(SQLite::Database& db, const QString& path) {
  int version = 0;
  try {
    version = readUserVersion(db);
  } catch (const SQLite::Exception& e) {
    throw DatabaseError(QStringLiteral("Cannot open the database file %1: %2").arg(path, describe(e)),
                        e.getExtendedErrorCode());
  }
  if (version > kSchemaVersion || version < 0) throw newerVersionError(path, version);
  if (version == kSchemaVersion) {
    try {
      // A file already at the current version is only read, unless it lacks an index.
      if (!missesIndexes(db)) return;
    } catch (const SQLite::Exception& e) {
      throw DatabaseError(QStringLiteral("Cannot open the database file %1: %2").arg(path, describe(e)),
                          e.getExtendedErrorCode());
    }
    addMissingIndexes(db);
    return;
  }

  // The steps and the new version are written in one transaction, so a file is either at its old
  // version or fully upgraded, whatever happens half-way. The version is read again inside: another
  // connection may have upgraded the file meanwhile.
  try {
    db.exec("BEGIN IMMEDIATE");
  } catch (const SQLite::Exception& e) {
    throw DatabaseError(QStringLiteral("Cannot prepare the database file %1: %2").arg(path, describe(e)),
                        e.getExtendedErrorCode());
  }
  try {
    version = readUserVersion(db);
    if (version > kSchemaVersion || version < 0) throw newerVersionError(path, version);
    if (version != kSchemaVersion) {
      upgrade(db, version);
      db.exec("PRAGMA user_version = " + std::to_string(kSchemaVersion) + ";");
    }
    createIndexes(db);
    db.exec("COMMIT");
  } catch (const SQLite::Exception& e) {
    rollbackIfOpen(db);
    throw DatabaseError(QStringLiteral("Cannot upgrade the database file %1 from version %2: %3")
                            .arg(path)
                            .arg(version)
                            .arg(describe(e)),
                        e.getExtendedErrorCode());
  } catch (...) {
    rollbackIfOpen(db);
    throw;
  }
}

namespace {

// True when the file lies on a medium mounted read-only (a write-protected card, a read-only share).
bool onReadOnlyMedium(const QString& path) {
  struct statvfs info {};
  return ::statvfs(QFile::encodeName(QFileInfo(path).absolutePath()).constData(), &info) == 0 &&
         (info.f_flag & ST_RDONLY) != 0;
}

// A store in write-ahead logging cannot be read where its shared-memory file cannot be made: such a file is
// opened read-only and immutable (SQLite then reads the file alone, with no locks and no other files).
std::unique_ptr<SQLite::Database> openReadOnlyImmutable(const QString& path) {
  const QByteArray uri = "file:" + QUrl::toPercentEncoding(QFileInfo(path).absoluteFilePath(), "/") + "?immutable=1";
  std::unique_ptr<SQLite::Database> db;
  try {
    db = std::make_unique<SQLite::Database>(uri.toStdString(), SQLite::OPEN_READONLY | SQLite::OPEN_URI);
    const int version = readUserVersion(*db);
    if (version != kSchemaVersion) {
      throw DatabaseError(QStringLiteral("Cannot open the database file %1: it is on a read-only medium and of "
                                         "another version (%2) than this application's (%3)")
                              .arg(path)
                              .arg(version)
                              .arg(kSchemaVersion));
    }
  } catch (const SQLite::Exception& e) {
    throw DatabaseError(QStringLiteral("Cannot open the database file %1: %2").arg(path, describe(e)),
                        e.getExtendedErrorCode());
  }
  logLine(QStringLiteral("AppDatabase: %1 is on a read-only medium; it is opened read-only").arg(path));
  return db;
}

}  // namespace

bool isReadOnlyDatabaseFile(const QString& path) { return QFileInfo::exists(path) && onReadOnlyMedium(path); }

namespace {

std::unique_ptr<SQLite::Database> openWritableDatabaseFile(const QString& path);

}  // namespace

std::unique_ptr<SQLite::Database> openDatabaseFile(const QString& path) {
  if (path.isEmpty())
    throw DatabaseError(QStringLiteral("Cannot open the database: no application data folder was found"));
  if (isReadOnlyDatabaseFile(path)) return openReadOnlyImmutable(path);
  return openWritableDatabaseFile(path);
}

namespace {

std::unique_ptr<SQLite::Database> openWritableDatabaseFile(const QString& path) {
  if (path.isEmpty())
    throw DatabaseError(QStringLiteral("Cannot open the database: no application data folder was found"));
  const QString folder = QFileInfo(path).absolutePath();
  if (!preparePrivateDatabaseFile(path)) {
    throw DatabaseError(QStringLiteral("Cannot open the database file %1: the folder cannot be created").arg(path));
  }
  std::unique_ptr<SQLite::Database> db;
  try {
    db = std::make_unique<SQLite::Database>(path.toStdString(), SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE,
                                            kBusyTimeoutMs);
  } catch (const SQLite::Exception& e) {
    throw DatabaseError(QStringLiteral("Cannot open the database file %1: %2").arg(path, describe(e)),
                        e.getExtendedErrorCode());
  }
  migrateSchema(*db, path);
  useWriteAheadLog(*db);
  return db;
}

}  // namespace

}  // namespace tarvo
