/*
 * Gives the search tests one way to fill a store and three kinds of store to search: an in-memory
 * fake, a SQLite file read through its text index, and the same file with the index hidden. A test
 * adds rows through SearchStore and then searches what repository() returns. The add functions
 * pass their arguments to hooks that write the rows straight into the fake or the database, past
 * the repository contract. The local store waits for each write, so a row is there when the call
 * returns, except for blocks inside batch(), which are written together at its end.
 */
#pragma once

#include "data/local/connection/app_database.h"
#include "data/repositories/forwarding_planner_repository.h"
#include "data/repositories/local_planner_repository.h"
#include "data/utils/iso8601.h"
#include "data/utils/planner_date_utils.h"

#include "support/async.h"
#include "support/fake_clock.h"
#include "support/fake_planner_repository.h"

#include <QTemporaryDir>

#include <functional>
#include <memory>

namespace tarvo::testing {

// The local repository seen without its text index: what a decorator that hides it, or any repository
// without one, offers the search.
class PlainView final : public ForwardingPlannerRepository {
 public:
  using ForwardingPlannerRepository::ForwardingPlannerRepository;
  // The one call that is not forwarded. Without an index the search has to go through the ordinary
  // repository reads, on the same data.
  PlannerTextIndex* textIndex() override { return nullptr; }
};

// A store that search results are drawn from, filled with rows the contract cannot write itself (notes,
// unreadable keys, any template data).
class SearchStore {
 public:
  // Virtual because makeSearchStore hands stores out as pointers to this base.
  virtual ~SearchStore() = default;
  virtual const char* name() const = 0;
  virtual std::shared_ptr<PlannerRepositoryInterface> repository() = 0;
  // The default arguments sit on this non-virtual function and on addCycle, not on the hooks.
  // Defaults of a virtual function follow the static type of the call, so an override could
  // silently disagree with its base.
  void addBlock(const QString& id, const QString& title, const std::optional<QString>& notes, const QDateTime& start,
                const QDateTime& end, const QString& category, const QString& status = QStringLiteral("planned")) {
    storeBlock(id, title, notes, start, end, category, status);
  }
  void addCycle(int index, const QDate& start, const QString& title, const QString& goal,
                const Json& goalTodos = Json::array(), const Json& habitItems = Json::array()) {
    storeCycle(index, start, title, goal, goalTodos, habitItems);
  }
  // A second call for the same week replaces the data in the local store, which upserts the row.
  virtual void putTemplate(const QString& weekKey, const Json& data) = 0;
  // Runs `fill`, storing what it adds at once (one commit for a file).
  virtual void batch(const std::function<void()>& fill) { fill(); }

 protected:
  virtual void storeBlock(const QString& id, const QString& title, const std::optional<QString>& notes,
                          const QDateTime& start, const QDateTime& end, const QString& category,
                          const QString& status) = 0;
  virtual void storeCycle(int index, const QDate& start, const QString& title, const QString& goal,
                          const Json& goalTodos, const Json& habitItems) = 0;
};

class FakeSearchStore final : public SearchStore {
 public:
  explicit FakeSearchStore(const Clock& clock) : repo_(std::make_shared<FakePlannerRepository>(clock)) {}
  const char* name() const override { return "fake repository"; }
  std::shared_ptr<PlannerRepositoryInterface> repository() override { return repo_; }
  // The same object that repository() returns, so a failure prepared or a row put here is seen by
  // the search.
  FakePlannerRepository& fake() { return *repo_; }

  void storeBlock(const QString& id, const QString& title, const std::optional<QString>& notes, const QDateTime& start,
                  const QDateTime& end, const QString& category, const QString& status) override {
    PlannerTimeBlock b;
    b.id = id;
    b.title = title;
    b.notes = notes;
    // Stored in UTC, the same instant as the local store writes; callers may pass local times.
    b.startAt = start.toUTC();
    b.endAt = end.toUTC();
    b.category = category;
    b.status = status;
    repo_->putBlock(b);
  }
  void storeCycle(int index, const QDate& start, const QString& title, const QString& goal, const Json& goalTodos,
                  const Json& habitItems) override {
    PlannerCycle c;
    c.id = QStringLiteral("cycle_%1").arg(index);
    c.cycleIndex = index;
    c.title = title;
    c.startDate = start.startOfDay();
    // The end is the last day of the cycle, 90 days after its first: a start on 2025-12-30 gives
    // 2026-03-30. The local store uses the same length, so both kinds place a block in the same
    // cycle.
    c.endDate = start.addDays(90).startOfDay();
    c.goal = goal;
    c.goalTodos = goalTodos;
    c.habitItems = habitItems;
    repo_->putCycle(c);
  }
  void putTemplate(const QString& weekKey, const Json& data) override { repo_->putWeeklyTemplate(weekKey, data); }

 private:
  std::shared_ptr<FakePlannerRepository> repo_;
};

// The local repository on a temporary SQLite file, searched through its index or through the plain reads.
class LocalSearchStore final : public SearchStore {
 public:
  LocalSearchStore(const Clock& clock, bool withIndex)
      : withIndex_(withIndex),
        db_(std::make_unique<AppDatabase>(dir_.filePath(QStringLiteral("tarvo_planner.sqlite")))),
        local_(std::make_shared<LocalPlannerRepository>(*db_, clock)) {}
  // The database is closed while its directory still exists. The repository refers to the database
  // by reference, so one kept from repository() must not be used after the store is gone.
  ~LocalSearchStore() override { await(db_->close()); }

  const char* name() const override { return withIndex_ ? "local store, index" : "local store, plain reads"; }
  std::shared_ptr<PlannerRepositoryInterface> repository() override {
    // Each call without the index makes a new view, but the views share one local repository and
    // therefore the same rows.
    if (withIndex_) return local_;
    return std::make_shared<PlainView>(local_);
  }
  AppDatabase& db() { return *db_; }
  LocalPlannerRepository& local() { return *local_; }
  QString path() const { return db_->filePath(); }

  void storeBlock(const QString& id, const QString& title, const std::optional<QString>& notes, const QDateTime& start,
                  const QDateTime& end, const QString& category, const QString& status) override {
    // The times go in twice, as UTC text and as milliseconds since the epoch. Both come from the
    // same QDateTime and have to agree.
    auto row = LocalTimeBlocksCompanion::insert(id, toIsoUtc(start), toIsoUtc(end), start.toMSecsSinceEpoch(),
                                                end.toMSecsSinceEpoch(), QStringLiteral("c"), QStringLiteral("u"));
    row.title = title;
    row.notes = notes;
    row.category = category;
    row.status = status;
    // Only blocks are held back during a batch; cycles and templates added by the same callback
    // are written at once.
    if (batching_) {
      pending_.push_back(std::move(row));
    } else {
      await(db_->insert(row));
    }
  }
  void batch(const std::function<void()>& fill) override {
    batching_ = true;
    fill();
    batching_ = false;
    // The exchange moves the collected rows into the transaction and leaves the list empty for the
    // next batch. A thousand blocks thus cost one commit instead of a thousand. The callback has
    // to add its rows before it returns, since the flag is down by now.
    await(db_->runInTransaction([rows = std::exchange(pending_, {})](SqlSession& s) {
      for (const auto& row : rows) s.insert(row);
    }));
  }
  void storeCycle(int index, const QDate& start, const QString& title, const QString& goal, const Json& goalTodos,
                  const Json& habitItems) override {
    auto row = LocalCyclesCompanion::insert(
        QStringLiteral("cycle_%1").arg(index), index, LocalPlannerRepository::cycleDateText(start),
        LocalPlannerRepository::cycleDateText(start.addDays(90)), QStringLiteral("c"), QStringLiteral("u"));
    row.title = title;
    row.goal = goal;
    // Lists are stored as JSON text, so an empty one becomes "[]" and not an empty string.
    row.goalTodos = QString::fromStdString(goalTodos.dump());
    row.habitItems = QString::fromStdString(habitItems.dump());
    await(db_->insert(row));
  }
  void putTemplate(const QString& weekKey, const Json& data) override {
    auto row = LocalWeeklyTemplatesCompanion::insert(weekKey, weekKey, QStringLiteral("c"), QStringLiteral("u"));
    row.data = QString::fromStdString(data.dump());
    await(db_->upsert(row));
  }

 private:
  bool withIndex_;
  bool batching_ = false;
  std::vector<LocalTimeBlocksCompanion> pending_;
  // Declared before the database on purpose: members are built in this order and destroyed in
  // reverse, so the directory is there before the file is opened and is removed after the database
  // object has gone.
  QTemporaryDir dir_;
  std::unique_ptr<AppDatabase> db_;
  std::shared_ptr<LocalPlannerRepository> local_;
};

enum class StoreKind { fake, localPlain, localIndex };
// Lets a test run the same checks over every kind. A new kind has to be added here as well as to
// the switch below.
inline constexpr StoreKind kAllStores[] = {StoreKind::fake, StoreKind::localPlain, StoreKind::localIndex};

inline std::unique_ptr<SearchStore> makeSearchStore(StoreKind kind, const Clock& clock) {
  // There is no default branch, so a compiler can warn when a kind is left out; the null after it
  // is reached only by a value outside the enumeration.
  switch (kind) {
    case StoreKind::fake: return std::make_unique<FakeSearchStore>(clock);
    case StoreKind::localPlain: return std::make_unique<LocalSearchStore>(clock, false);
    case StoreKind::localIndex: return std::make_unique<LocalSearchStore>(clock, true);
  }
  return nullptr;
}

}  // namespace tarvo::testing
