#pragma once

#include <QString>

#include <cstdint>
#include <initializer_list>
#include <optional>
#include <vector>

namespace tarvo {

// The six tables of the local database, in the order in which a new file creates them.
enum class TableId : std::uint8_t {
  LocalCycles = 0,
  LocalWeeklyTemplates,
  LocalTimeBlocks,
  LocalSleep,
  LocalReviews,
  LocalExternalSyncQueue,
};
inline constexpr int kTableCount = 6;

// A small set of tables, used for change notices and for what a watched query reads.
class TableSet {
 public:
  constexpr TableSet() = default;
  constexpr TableSet(TableId t) : bits_(bit(t)) {}  // NOLINT(google-explicit-constructor)
  constexpr TableSet(std::initializer_list<TableId> ts) {
    for (TableId t : ts) bits_ |= bit(t);
  }
  static constexpr TableSet all() { return fromBits((1u << kTableCount) - 1); }
  static constexpr TableSet fromBits(std::uint32_t bits) {
    TableSet s;
    s.bits_ = bits;
    return s;
  }

  constexpr bool contains(TableId t) const { return (bits_ & bit(t)) != 0; }
  constexpr bool intersects(TableSet o) const { return (bits_ & o.bits_) != 0; }
  constexpr bool isEmpty() const { return bits_ == 0; }
  constexpr std::uint32_t bits() const { return bits_; }
  constexpr TableSet& operator|=(TableSet o) {
    bits_ |= o.bits_;
    return *this;
  }
  friend constexpr TableSet operator|(TableSet a, TableSet b) { return a |= b; }
  friend constexpr bool operator==(TableSet a, TableSet b) = default;

 private:
  static constexpr std::uint32_t bit(TableId t) { return 1u << static_cast<unsigned>(t); }
  std::uint32_t bits_ = 0;
};

enum class SqlType { Text, Integer, Real };

// One column: its SQL name, the field name of the row record and change set, its kind, whether it may
// hold NULL, its DEFAULT literal as written in the create statement (empty: none), and whether a new
// row must give it.
struct ColumnInfo {
  QString name;
  QString field;
  SqlType type;
  bool nullable = false;
  QString defaultLiteral;
  bool requiredOnInsert = false;
};

// The definition of one table: name, columns in order, the primary key column.
struct TableInfo {
  TableId id;
  QString name;
  std::vector<ColumnInfo> columns;
  int keyColumn = 0;

  const ColumnInfo& key() const { return columns[static_cast<std::size_t>(keyColumn)]; }
  std::optional<int> columnIndex(const QString& columnName) const;
};

const TableInfo& tableInfo(TableId id);
// Every table, in creation order.
const std::vector<const TableInfo*>& allTables();

// SQL text with a name in double quotes (inner quotes doubled).
QString quoteIdentifier(const QString& name);
// "CREATE TABLE IF NOT EXISTS ..." for the table as it is now.
QString createTableStatement(const TableInfo& table);
// The definition of one column as written inside the create statement.
QString columnDefinition(const ColumnInfo& column);

// A secondary index. The schema has one: block reads select a range of start instants, and without it
// a week's read scans every stored block.
struct IndexInfo {
  QString name;
  TableId table;
  QString column;
};
const std::vector<IndexInfo>& allIndexes();
// "CREATE INDEX IF NOT EXISTS ..." for the index.
QString createIndexStatement(const IndexInfo& index);

// Version written into the file header by a new or upgraded database.
inline constexpr int kSchemaVersion = 3;

}  // namespace tarvo
