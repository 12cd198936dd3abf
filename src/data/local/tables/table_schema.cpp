/*
 * Holds the local database schema as data and turns it into SQL text. The private builders
 * describe each column, buildTables assembles the tables from them, and the accessors hand out
 * references and pointers into one list that is built on first use and never changed afterwards.
 * The statement functions read those descriptions: createTableStatement joins the output of
 * columnDefinition, and createIndexStatement looks its table up through tableInfo. Lookup by
 * TableId is plain indexing, so the order of the list and the values of the enum must stay equal.
 */
#include "data/local/tables/table_schema.h"

#include <QStringList>

namespace tarvo {
namespace {

// A column that is NOT NULL and has no DEFAULT, so an insert that leaves it out cannot succeed;
// that is why requiredOnInsert is true here and false in the other two builders.
ColumnInfo req(const char* name, const char* field, SqlType type) {
  return ColumnInfo{QString::fromLatin1(name), QString::fromLatin1(field), type, false, {}, true};
}
// The literal is pasted into the SQL unchanged, so text must bring its own single quotes:
// "'planned'" becomes DEFAULT 'planned', while the number "2" becomes DEFAULT 2. A new row may
// omit the column, but it can't store NULL in it.
ColumnInfo withDefault(const char* name, const char* field, SqlType type, const char* literal) {
  return ColumnInfo{
      QString::fromLatin1(name), QString::fromLatin1(field), type, false, QString::fromLatin1(literal), false};
}
// With no DEFAULT clause, a row that omits this column gets NULL, which keeps "not set" distinct
// from empty text.
ColumnInfo nullableText(const char* name, const char* field) {
  return ColumnInfo{QString::fromLatin1(name), QString::fromLatin1(field), SqlType::Text, true, {}, false};
}

// The push order is the contract with TableId: the table at position n must be the one whose enum
// value is n, because tableInfo does not search. A new table therefore needs its enumerator, its
// place here and a higher kTableCount together. The last value of each entry is keyColumn; 0 makes
// the first listed column the primary key, so putting another column in front would change the
// key.
std::vector<TableInfo> buildTables() {
  using T = SqlType;
  std::vector<TableInfo> tables;
  tables.push_back(TableInfo{TableId::LocalCycles,
                             QStringLiteral("local_cycles"),
                             {
                                 req("id", "id", T::Text),
                                 req("cycle_index", "cycleIndex", T::Integer),
                                 withDefault("title", "title", T::Text, "''"),
                                 req("start_date", "startDate", T::Text),
                                 req("end_date", "endDate", T::Text),
                                 withDefault("status", "status", T::Text, "'planned'"),
                                 withDefault("goal", "goal", T::Text, "''"),
                                 withDefault("goal_todos", "goalTodos", T::Text, "'[]'"),
                                 withDefault("habit_items", "habitItems", T::Text, "'[]'"),
                                 req("created_at", "createdAt", T::Text),
                                 req("updated_at", "updatedAt", T::Text),
                             },
                             0});
  tables.push_back(TableInfo{TableId::LocalWeeklyTemplates,
                             QStringLiteral("local_weekly_templates"),
                             {
                                 req("id", "id", T::Text),
                                 req("week_key", "weekKey", T::Text),
                                 withDefault("data", "data", T::Text, "'{}'"),
                                 req("created_at", "createdAt", T::Text),
                                 req("updated_at", "updatedAt", T::Text),
                             },
                             0});
  // Each instant is stored twice, as text and as integer milliseconds. All four columns are
  // required, so a writer must supply both forms. The start_at_ms name is repeated in allIndexes
  // and has to be renamed there too.
  tables.push_back(TableInfo{TableId::LocalTimeBlocks,
                             QStringLiteral("local_time_blocks"),
                             {
                                 req("id", "id", T::Text),
                                 withDefault("title", "title", T::Text, "'Untitled'"),
                                 withDefault("category", "category", T::Text, "'impact_direct'"),
                                 withDefault("priority", "priority", T::Integer, "2"),
                                 req("start_at", "startAt", T::Text),
                                 req("end_at", "endAt", T::Text),
                                 req("start_at_ms", "startAtMs", T::Integer),
                                 req("end_at_ms", "endAtMs", T::Integer),
                                 withDefault("status", "status", T::Text, "'planned'"),
                                 req("created_at", "createdAt", T::Text),
                                 req("updated_at", "updatedAt", T::Text),
                                 nullableText("notes", "notes"),
                                 nullableText("external_event_id", "externalEventId"),
                                 nullableText("sync_hash", "syncHash"),
                             },
                             0});
  // The primary key makes id unique; the date column carries no uniqueness rule of its own.
  tables.push_back(TableInfo{TableId::LocalSleep,
                             QStringLiteral("local_sleep"),
                             {
                                 req("id", "id", T::Text),
                                 req("date", "date", T::Text),
                                 withDefault("hours", "hours", T::Real, "0.0"),
                                 req("updated_at", "updatedAt", T::Text),
                             },
                             0});
  tables.push_back(TableInfo{TableId::LocalReviews,
                             QStringLiteral("local_reviews"),
                             {
                                 req("id", "id", T::Text),
                                 req("cycle_key", "cycleKey", T::Text),
                                 withDefault("data", "data", T::Text, "'{}'"),
                                 req("updated_at", "updatedAt", T::Text),
                             },
                             0});
  // The key is block_id, so the queue holds at most one row per block, and a second plain insert
  // for the same block conflicts with the first.
  tables.push_back(TableInfo{TableId::LocalExternalSyncQueue,
                             QStringLiteral("local_external_sync_queue"),
                             {
                                 req("block_id", "blockId", T::Text),
                                 req("operation", "operation", T::Text),
                                 req("enqueued_at", "enqueuedAt", T::Text),
                                 withDefault("attempts", "attempts", T::Integer, "0"),
                                 nullableText("last_error", "lastError"),
                             },
                             0});
  return tables;
}

// The local static is built once, on the first call, and its initialization is thread-safe in C++.
// Its elements never move after that, which keeps the references and pointers given out below
// valid.
const std::vector<TableInfo>& tables() {
  static const std::vector<TableInfo> all = buildTables();
  return all;
}

QString typeName(SqlType t) {
  switch (t) {
    case SqlType::Text: return QStringLiteral("TEXT");
    case SqlType::Integer: return QStringLiteral("INTEGER");
    case SqlType::Real: return QStringLiteral("REAL");
  }
  // Reached only by a value outside the enum; the switch has no default, so a compiler can warn
  // when a new SqlType lacks its case.
  return {};
}

}  // namespace

// A linear search with an exact, case-sensitive match on the SQL name, not the field name: in
// local_cycles "start_date" gives 3 and "startDate" gives nothing. The result is the position in
// the declared column order.
std::optional<int> TableInfo::columnIndex(const QString& columnName) const {
  for (std::size_t i = 0; i < columns.size(); ++i) {
    if (columns[i].name == columnName) return static_cast<int>(i);
  }
  return std::nullopt;
}

// Precondition: id is one of the declared enumerators, as the index is not range-checked.
// LocalSleep has the value 3 and so gives the fourth table.
const TableInfo& tableInfo(TableId id) { return tables()[static_cast<std::size_t>(id)]; }

const std::vector<const TableInfo*>& allTables() {
  static const std::vector<const TableInfo*> list = [] {
    std::vector<const TableInfo*> out;
    // Iterating by reference matters: the stored address must be that of the element in the static
    // list, not of a loop copy.
    for (const auto& t : tables()) out.push_back(&t);
    return out;
  }();
  return list;
}

// Doubling keeps an inner quote from ending the identifier early: a"b becomes "a""b". The escaping
// runs before the outer quotes are added, otherwise those would be doubled as well.
QString quoteIdentifier(const QString& name) {
  QString escaped = name;
  escaped.replace(QLatin1Char('"'), QStringLiteral("\"\""));
  return QLatin1Char('"') + escaped + QLatin1Char('"');
}

// For the priority column this gives "priority" INTEGER NOT NULL DEFAULT 2.
QString columnDefinition(const ColumnInfo& column) {
  QString def = quoteIdentifier(column.name) + QLatin1Char(' ') + typeName(column.type) +
                (column.nullable ? QStringLiteral(" NULL") : QStringLiteral(" NOT NULL"));
  // An empty-text default is the two-character literal '', which is not an empty QString, so title
  // still gets its DEFAULT clause.
  if (!column.defaultLiteral.isEmpty()) def += QStringLiteral(" DEFAULT ") + column.defaultLiteral;
  return def;
}

// For local_sleep the column part reads "id" TEXT NOT NULL, "date" TEXT NOT NULL, "hours" REAL NOT
// NULL DEFAULT 0.0, "updated_at" TEXT NOT NULL, followed by PRIMARY KEY ("id"). IF NOT EXISTS
// leaves an existing table as it is, so a column added to the description does not reach an
// existing database through this statement. The table needs at least one column, since key()
// indexes into the list.
QString createTableStatement(const TableInfo& table) {
  QStringList defs;
  for (const auto& c : table.columns) defs << columnDefinition(c);
  return QStringLiteral("CREATE TABLE IF NOT EXISTS ") + quoteIdentifier(table.name) + QStringLiteral(" (") +
         defs.join(QStringLiteral(", ")) + QStringLiteral(", PRIMARY KEY (") + quoteIdentifier(table.key().name) +
         QStringLiteral("));");
}

// The column is given by its SQL name and is not checked against the table description here.
const std::vector<IndexInfo>& allIndexes() {
  static const std::vector<IndexInfo> indexes = {
      IndexInfo{QStringLiteral("local_time_blocks_start_at_ms"), TableId::LocalTimeBlocks,
                QStringLiteral("start_at_ms")},
  };
  return indexes;
}

// The table name comes from tableInfo, so renaming a table needs no change to its index entry.
QString createIndexStatement(const IndexInfo& index) {
  return QStringLiteral("CREATE INDEX IF NOT EXISTS ") + quoteIdentifier(index.name) + QStringLiteral(" ON ") +
         quoteIdentifier(tableInfo(index.table).name) + QStringLiteral(" (") + quoteIdentifier(index.column) +
         QStringLiteral(");");
}

}  // namespace tarvo
