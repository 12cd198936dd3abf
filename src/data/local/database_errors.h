#pragma once

#include <QString>

#include <stdexcept>

namespace tarvo {

// Any failure of the local database: the file cannot be opened or migrated, a statement fails, the
// connection is closed. `code()` is SQLite's extended result code when SQLite reported one, else -1.
class DatabaseError : public std::runtime_error {
 public:
  explicit DatabaseError(const QString& message, int code = -1)
      : std::runtime_error(message.toStdString()), code_(code) {}
  int code() const { return code_; }
  QString message() const { return QString::fromStdString(what()); }

 private:
  int code_;
};

// A statement issued after the database was closed.
class DatabaseClosedError : public DatabaseError {
 public:
  DatabaseClosedError()
      : DatabaseError(QStringLiteral("Can't re-open a database after closing it. Please create a new database "
                                     "connection and open that instead.")) {}
};

// A change set failed the integrity check; nothing was written.
class InvalidDataError : public DatabaseError {
 public:
  using DatabaseError::DatabaseError;
};

// A stored row holds NULL in a column that may not hold it (only a file changed by hand can).
class NullValueError : public DatabaseError {
 public:
  using DatabaseError::DatabaseError;
};

}  // namespace tarvo
