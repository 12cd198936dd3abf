/*
 * Guards the non-null rules of the tables in both directions. On reading, readRecord picks a
 * readColumn overload by field type, and a NULL in a non-optional field throws. On writing,
 * checkIntegrity compares a change set's values with the column definitions and throws one error
 * that covers all the failures.
 */
#include "data/local/tables/table_records.h"

#include <SQLiteCpp/Column.h>

namespace tarvo {
namespace detail {

void throwNullValue(const TableInfo& table, const ColumnInfo& column) {
  throw NullValueError(
      QStringLiteral("Null value in the column %1 of %2, which may not hold null").arg(column.name, table.name));
}

namespace {
SQLite::Column columnOrThrow(SQLite::Statement& st, int index, const TableInfo& table, const ColumnInfo& column) {
  SQLite::Column c = st.getColumn(index);
  // Tested before conversion, because SQLite would otherwise turn NULL into 0 or empty text and
  // hide the bad row.
  if (c.isNull()) throwNullValue(table, column);
  return c;
}
}  // namespace

void readColumn(SQLite::Statement& st, int index, const TableInfo& table, const ColumnInfo& column, QString& out) {
  SQLite::Column c = columnOrThrow(st, index, table, column);
  // The explicit byte count keeps text that contains embedded zero bytes whole.
  out = QString::fromUtf8(static_cast<const char*>(c.getBlob()), c.getBytes());
}

void readColumn(SQLite::Statement& st, int index, const TableInfo& table, const ColumnInfo& column, qint64& out) {
  out = columnOrThrow(st, index, table, column).getInt64();
}

void readColumn(SQLite::Statement& st, int index, const TableInfo& table, const ColumnInfo& column, double& out) {
  out = columnOrThrow(st, index, table, column).getDouble();
}

void readColumn(SQLite::Statement& st, int index, const TableInfo&, const ColumnInfo&, std::optional<QString>& out) {
  SQLite::Column c = st.getColumn(index);
  if (c.isNull()) {
    out.reset();
  } else {
    // Text of the column (getText converts other stored kinds the way SQLite does).
    const char* text = c.getText();
    // The length is asked for after getText, since converting a number to text can change the byte
    // count.
    out = QString::fromUtf8(text, c.getBytes());
  }
}

}  // namespace detail

void checkIntegrity(const TableInfo& table, const ColumnValues& values, bool inserting, const QString& changeSetText) {
  // Capturing by reference works because the callback runs, if at all, before this call returns.
  checkIntegrity(table, values, inserting, std::function<QString()>([&changeSetText] { return changeSetText; }));
}

void checkIntegrity(const TableInfo& table, const ColumnValues& values, bool inserting,
                    const std::function<QString()>& changeSetText) {
  QStringList failures;
  for (std::size_t col = 0; col < table.columns.size(); ++col) {
    const ColumnInfo& info = table.columns[col];
    const SqlValue* given = nullptr;
    // Values carry their column index since absent fields leave gaps: with only columns 0 and 2
    // present, column 1 finds no match and given stays null.
    for (std::size_t k = 0; k < values.size(); ++k) {
      if (values[k].first == static_cast<int>(col)) {
        given = &values[k].second;
        break;
      }
    }
    // A NULL given for a non-nullable column fails on updates too, whereas a missing required
    // column fails only when inserting, as an update leaves it unchanged.
    if (given) {
      if (isNull(*given) && !info.nullable) {
        failures << QStringLiteral("• ") + info.field +
                        QStringLiteral(
                            ": This column is not nullable and doesn't have a default value. Null fields "
                            "thus can't be inserted.");
      }
    } else if (inserting && info.requiredOnInsert) {
      failures << QStringLiteral("• ") + info.field + QStringLiteral(": This value was required, but isn't present");
    }
  }
  if (failures.isEmpty()) return;
  QString message =
      QStringLiteral("Sorry, ") + changeSetText() + QStringLiteral(" cannot be used for that because: \n");
  for (const QString& f : failures) message += f + QLatin1Char('\n');
  throw InvalidDataError(message);
}

}  // namespace tarvo
