#include "data/repositories/local_text_index.h"

#include "data/repositories/local_planner_repository.h"
#include "data/repositories/planner_search_query.h"

#include <SQLiteCpp/Statement.h>

#include <QMap>

#include <sqlite3.h>

#include <cstring>

namespace tarvo {
namespace {

constexpr const char* kBlocksTable = "local_time_blocks";
constexpr const char* kTemplatesTable = "local_weekly_templates";

// Changed rows read one by one at most before a table is read whole instead (plus a quarter of its rows).
constexpr std::size_t kRereadLimit = 64;

const char* kBlockColumns = "SELECT rowid, title, notes, status FROM local_time_blocks";
const char* kTemplateColumns = "SELECT rowid, week_key, data FROM local_weekly_templates";

QString columnText(SQLite::Statement& st, int column) {
  const SQLite::Column c = st.getColumn(column);
  return QString::fromUtf8(c.getText(), c.getBytes());
}

std::optional<QString> optionalText(SQLite::Statement& st, int column) {
  if (st.getColumn(column).isNull()) return std::nullopt;
  return columnText(st, column);
}

}  // namespace

LocalTextIndex::LocalTextIndex(SqlSession& session) : session_(session), handle_(session.database().getHandle()) {
  sqlite3_update_hook(handle_, &LocalTextIndex::onUpdate, this);
}

LocalTextIndex::~LocalTextIndex() { sqlite3_update_hook(handle_, nullptr, nullptr); }

void LocalTextIndex::onUpdate(void* self, int, const char*, const char* table, long long rowid) {
  auto* index = static_cast<LocalTextIndex*>(self);
  TableMarks* marks = nullptr;
  if (std::strcmp(table, kBlocksTable) == 0) {
    marks = &index->blockMarks_;
  } else if (std::strcmp(table, kTemplatesTable) == 0) {
    marks = &index->templateMarks_;
  } else {
    return;
  }
  ++marks->hookEvents;
  if ((marks->built || marks->stepping) && !marks->rebuild) marks->rows.insert(rowid);
}

void LocalTextIndex::rowsChanged(TableSet tables) {
  for (auto [id, marks] :
       {std::pair{TableId::LocalTimeBlocks, &blockMarks_}, std::pair{TableId::LocalWeeklyTemplates, &templateMarks_}}) {
    if (!tables.contains(id)) continue;
    // A statement that changed rows of the table without a single mark removed them behind the hook's back.
    if (marks->hookEvents == marks->hookEventsSeen) marks->rebuild = true;
    marks->hookEventsSeen = marks->hookEvents;
  }
}

qint64 LocalTextIndex::dataVersion() { return session_.queryInt(QStringLiteral("PRAGMA data_version")).value_or(0); }

qint64 LocalTextIndex::tableRowCount(const char* table) {
  return session_.queryInt(QStringLiteral("SELECT count(*) FROM ") + QLatin1String(table)).value_or(0);
}

std::size_t LocalTextIndex::entryCount() const {
  std::size_t n = blocks_.size();
  for (const auto& [rowid, row] : templates_) n += row.entries.size();
  return n;
}

// ---- building and refreshing ------------------------------------------------------------------------

namespace {

// The indexed form of one block row of a statement standing on it (rowid, title, notes, status).
std::pair<qint64, LocalTextIndex::BlockEntry> readBlockEntry(SQLite::Statement& st) {
  std::optional<QString> notes = optionalText(st, 2);
  if (notes) *notes = notes->toLower();
  return {st.getColumn(0).getInt64(),
          {columnText(st, 1).toLower(), std::move(notes), columnText(st, 3) != QLatin1String("deleted")}};
}

}  // namespace

void LocalTextIndex::buildBlocks() {
  blocks_.clear();
  SQLite::Statement st(session_.database(), kBlockColumns);
  while (st.executeStep()) blocks_.insert(readBlockEntry(st));
  blockMarks_ = TableMarks{true, false, false, 0, {}, blockMarks_.hookEvents, blockMarks_.hookEvents};
  ++counters_.blockBuilds;
}

void LocalTextIndex::rereadBlock(qint64 rowid) {
  if (!blockRow_) {
    blockRow_ =
        std::make_unique<SQLite::Statement>(session_.database(), std::string(kBlockColumns) + " WHERE rowid = ?");
  }
  SQLite::Statement& st = *blockRow_;
  st.reset();
  st.bind(1, static_cast<int64_t>(rowid));
  ++counters_.rowsReread;
  if (st.executeStep()) {
    auto [id, entry] = readBlockEntry(st);
    blocks_[id] = std::move(entry);
  } else {
    blocks_.erase(rowid);
  }
}

namespace {

// The indexed form of one template row of a statement standing on it (rowid, week_key, data).
LocalTextIndex::TemplateEntryRow readTemplateRow(SQLite::Statement& st) {
  LocalTextIndex::TemplateEntryRow row{columnText(st, 1), {}};
  for (TemplateEntry& e : templateEntries(LocalPlannerRepository::decodeJsonMap(columnText(st, 2)))) {
    QString folded = PlannerSearchQuery::normalize(e.text);
    row.entries.push_back({std::move(e), std::move(folded)});
  }
  return row;
}

}  // namespace

void LocalTextIndex::buildTemplates() {
  templates_.clear();
  SQLite::Statement st(session_.database(), kTemplateColumns);
  while (st.executeStep()) templates_[st.getColumn(0).getInt64()] = readTemplateRow(st);
  templateMarks_ = TableMarks{true, false, false, 0, {}, templateMarks_.hookEvents, templateMarks_.hookEvents};
  ++counters_.templateBuilds;
}

void LocalTextIndex::rereadTemplate(qint64 rowid) {
  if (!templateRow_) {
    templateRow_ =
        std::make_unique<SQLite::Statement>(session_.database(), std::string(kTemplateColumns) + " WHERE rowid = ?");
  }
  SQLite::Statement& st = *templateRow_;
  st.reset();
  st.bind(1, static_cast<int64_t>(rowid));
  ++counters_.rowsReread;
  if (st.executeStep()) {
    templates_[rowid] = readTemplateRow(st);
  } else {
    templates_.erase(rowid);
  }
}

// ---- building in steps ------------------------------------------------------------------------------

void LocalTextIndex::startStepping(TableMarks& marks) {
  marks = TableMarks{false, false, true, 0, {}, marks.hookEvents, marks.hookEvents};
}

bool LocalTextIndex::stepBlocks(int& budget) {
  if (blockMarks_.built && !blockMarks_.rebuild) return true;
  if (!blockMarks_.stepping || blockMarks_.rebuild) {
    blocks_.clear();
    startStepping(blockMarks_);
  }
  if (!blockRange_) {
    blockRange_ = std::make_unique<SQLite::Statement>(
        session_.database(), std::string(kBlockColumns) + " WHERE rowid > ? ORDER BY rowid LIMIT ?");
  }
  SQLite::Statement& st = *blockRange_;
  st.reset();
  st.bind(1, static_cast<int64_t>(blockMarks_.cursor));
  st.bind(2, budget);
  int read = 0;
  while (st.executeStep()) {
    auto [rowid, entry] = readBlockEntry(st);
    blockMarks_.cursor = rowid;
    blocks_[rowid] = std::move(entry);
    ++read;
  }
  st.reset();
  budget -= read;
  if (budget <= 0) return false;
  // The table's end: what changed behind the cursor is marked and read again before the next search.
  blockMarks_.built = true;
  blockMarks_.stepping = false;
  ++counters_.blockBuilds;
  return true;
}

bool LocalTextIndex::stepTemplates(int& budget) {
  if (templateMarks_.built && !templateMarks_.rebuild) return true;
  if (!templateMarks_.stepping || templateMarks_.rebuild) {
    templates_.clear();
    startStepping(templateMarks_);
  }
  if (!templateRange_) {
    templateRange_ = std::make_unique<SQLite::Statement>(
        session_.database(), std::string(kTemplateColumns) + " WHERE rowid > ? ORDER BY rowid LIMIT ?");
  }
  const int rows = std::max(1, budget / kTemplateRowWeight);
  SQLite::Statement& st = *templateRange_;
  st.reset();
  st.bind(1, static_cast<int64_t>(templateMarks_.cursor));
  st.bind(2, rows);
  int read = 0;
  while (st.executeStep()) {
    const qint64 rowid = st.getColumn(0).getInt64();
    templateMarks_.cursor = rowid;
    templates_[rowid] = readTemplateRow(st);
    ++read;
  }
  st.reset();
  budget -= read * kTemplateRowWeight;
  if (read == rows) return false;
  templateMarks_.built = true;
  templateMarks_.stepping = false;
  ++counters_.templateBuilds;
  return true;
}

bool LocalTextIndex::buildStep(int rowBudget) {
  ++counters_.buildSteps;
  const qint64 version = dataVersion();
  if (dataVersion_ != version) {
    // Another connection committed (or nothing was read yet): every stepped read starts over.
    dataVersion_ = version;
    if (blockMarks_.built || blockMarks_.stepping) blockMarks_.rebuild = true;
    if (templateMarks_.built || templateMarks_.stepping) templateMarks_.rebuild = true;
  }
  int budget = std::max(1, rowBudget);
  if (!stepBlocks(budget)) return false;
  if (budget <= 0) return templateMarks_.built && !templateMarks_.rebuild;
  return stepTemplates(budget);
}

void LocalTextIndex::refresh() {
  const qint64 version = dataVersion();
  if (dataVersion_ != version) {
    // First search, or another connection committed: nothing of the index can be trusted.
    blockMarks_.rebuild = true;
    templateMarks_.rebuild = true;
    dataVersion_ = version;
  }
  if (!blockMarks_.built || blockMarks_.rebuild) {
    buildBlocks();
  } else if (!blockMarks_.rows.empty()) {
    const auto rows = std::exchange(blockMarks_.rows, {});
    // Many changed rows (a download, a reset) are read faster in one pass than one by one.
    if (rows.size() > blocks_.size() / 4 + kRereadLimit) {
      buildBlocks();
    } else {
      for (qint64 rowid : rows) rereadBlock(rowid);
      if (tableRowCount(kBlocksTable) != qint64(blocks_.size())) buildBlocks();
    }
  }
  if (!templateMarks_.built || templateMarks_.rebuild) {
    buildTemplates();
  } else if (!templateMarks_.rows.empty()) {
    const auto rows = std::exchange(templateMarks_.rows, {});
    if (rows.size() > templates_.size() / 4 + kRereadLimit) {
      buildTemplates();
    } else {
      for (qint64 rowid : rows) rereadTemplate(rowid);
      if (tableRowCount(kTemplatesTable) != qint64(templates_.size())) buildTemplates();
    }
  }
}

// ---- matching ---------------------------------------------------------------------------------------

PlannerTextMatches LocalTextIndex::match(const QString& q, const Clock& clock) {
  refresh();
  PlannerTextMatches out;

  // Blocks: the rowids of live blocks whose title or notes hold the query, read whole in one statement in
  // the order of the plain read (by start; equal starts by rowid, the order of the start index).
  Json rowids = Json::array();
  for (const auto& [rowid, b] : blocks_) {
    if (b.live && (b.title.contains(q) || (b.notes && b.notes->contains(q)))) rowids.push_back(rowid);
  }
  if (!rowids.empty()) {
    if (!matchedRows_) {
      matchedRows_ = std::make_unique<SQLite::Statement>(
          session_.database(), (QStringLiteral("SELECT ") + LocalPlannerRepository::blockRecordColumns() +
                                QStringLiteral(" FROM local_time_blocks WHERE rowid IN (SELECT value FROM "
                                               "json_each(?)) AND status != 'deleted' ORDER BY start_at_ms ASC, "
                                               "rowid ASC"))
                                   .toStdString());
    }
    SQLite::Statement& st = *matchedRows_;
    st.reset();
    st.bind(1, rowids.dump());
    out.blocks.reserve(qsizetype(rowids.size()));
    while (st.executeStep()) out.blocks.push_back(LocalPlannerRepository::timeBlockFromColumns(st, clock));
    st.reset();
  }

  // Templates: week by week in key order; of rows sharing a week key the last one read (highest rowid)
  // stands, as in a map filled by a plain scan.
  QMap<QString, qint64> weeks;
  for (const auto& [rowid, row] : templates_) {
    auto it = weeks.find(row.weekKey);
    if (it == weeks.end()) {
      weeks.insert(row.weekKey, rowid);
    } else if (rowid > *it) {
      *it = rowid;
    }
  }
  for (auto it = weeks.cbegin(); it != weeks.cend(); ++it) {
    for (const IndexedEntry& e : templates_.at(*it).entries) {
      if (e.folded.contains(q)) out.templateEntries.push_back({it.key(), e.entry});
    }
  }
  return out;
}

}  // namespace tarvo
