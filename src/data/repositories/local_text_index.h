#pragma once

#include "data/local/connection/sql_session.h"
#include "data/repositories/planner_text_index.h"
#include "platform/clock.h"

#include <QString>

#include <memory>
#include <optional>
#include <unordered_map>
#include <unordered_set>
#include <vector>

struct sqlite3;

namespace SQLite {
class Statement;
}

namespace tarvo {

// The folded texts of the time blocks and weekly templates of one connection, kept in memory on the
// database worker, so that a search compares prepared texts instead of reading and lower-casing every row.
//
// It is built either whole at a search that finds it unbuilt, or ahead of the first search in steps
// (buildStep), each a separate piece of work on the worker so that reads and writes issued meanwhile run
// between them. Either way it is kept current without ever answering from stale data:
// - SQLite's update hook marks each row this connection inserts, updates or deletes; before a search the
//   marked rows are read again by rowid.
// - The hook does not report a DELETE of a whole table (a statement that changed rows without a single
//   mark) nor rows removed by a REPLACE. Every insert is reported, so rows removed unreported are exactly
//   the entries the table no longer has: after reading marked rows the index compares its row count with
//   the table's, and any difference (or an unmarked change) rebuilds that table.
// - Commits of other connections (another process or database object on the file) move PRAGMA
//   data_version; everything is rebuilt.
// - While a table is built in steps, its rows changed meanwhile are marked like those of a built table
//   and read again before the first search; an unreported removal or another connection's commit starts
//   that build over.
// Marks of writes that are later rolled back are harmless: the rows are simply read again.
class LocalTextIndex final : public SessionExtension {
 public:
  explicit LocalTextIndex(SqlSession& session);
  ~LocalTextIndex() override;
  LocalTextIndex(const LocalTextIndex&) = delete;
  LocalTextIndex& operator=(const LocalTextIndex&) = delete;

  // Brings the index up to date and returns the matches of the normalised query, exactly as the plain
  // reads would give them (unparsable block times become `clock.now()` like theirs).
  PlannerTextMatches match(const QString& normalizedQuery, const Clock& clock);

  // Reads up to `rowBudget` more rows (a template row counting as kTemplateRowWeight) of the tables not
  // yet built; true once both are built (then a search only reads the rows changed since).
  bool buildStep(int rowBudget);
  static constexpr int kTemplateRowWeight = 100;

  // What the index did so far (for tests and benchmarks).
  struct Counters {
    int blockBuilds = 0;  // whole or stepped, counted once finished
    int templateBuilds = 0;
    int buildSteps = 0;
    int rowsReread = 0;
  };
  const Counters& counters() const { return counters_; }
  std::size_t entryCount() const;

  void rowsChanged(TableSet tables) override;

  // One block row as indexed.
  struct BlockEntry {
    QString title;                 // lower-cased
    std::optional<QString> notes;  // lower-cased
    bool live = false;
  };
  // One template row as indexed: its entries with their folded texts.
  struct IndexedEntry {
    TemplateEntry entry;
    QString folded;  // trimmed and lower-cased
  };
  struct TemplateEntryRow {
    QString weekKey;
    std::vector<IndexedEntry> entries;
  };

 private:
  // Marks and rebuild flags of one indexed table.
  struct TableMarks {
    bool built = false;
    bool rebuild = false;
    bool stepping = false;  // being built in steps, rows up to `cursor` read
    qint64 cursor = 0;
    std::unordered_set<qint64> rows;
    quint64 hookEvents = 0;
    quint64 hookEventsSeen = 0;
  };

  static void onUpdate(void* self, int operation, const char* database, const char* table, long long rowid);
  void refresh();
  void buildBlocks();
  void buildTemplates();
  // Starts or continues a stepped build of one table; true once it is built.
  bool stepBlocks(int& budget);
  bool stepTemplates(int& budget);
  static void startStepping(TableMarks& marks);
  void rereadBlock(qint64 rowid);
  void rereadTemplate(qint64 rowid);
  qint64 tableRowCount(const char* table);
  qint64 dataVersion();

  SqlSession& session_;
  sqlite3* handle_;
  std::optional<qint64> dataVersion_;
  TableMarks blockMarks_;
  TableMarks templateMarks_;
  std::unordered_map<qint64, BlockEntry> blocks_;
  std::unordered_map<qint64, TemplateEntryRow> templates_;
  std::unique_ptr<SQLite::Statement> blockRow_;
  std::unique_ptr<SQLite::Statement> templateRow_;
  std::unique_ptr<SQLite::Statement> matchedRows_;
  std::unique_ptr<SQLite::Statement> blockRange_;
  std::unique_ptr<SQLite::Statement> templateRange_;
  Counters counters_;
};

}  // namespace tarvo
