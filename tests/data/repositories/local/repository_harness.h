/*
 * Lets one set of tests drive either the database-backed repository or the in-memory fake through
 * the same interface, and put in a block with notes behind that interface's back. Each harness
 * owns its repository and lends it out by reference, so the reference must not outlive the
 * harness. Both store the block as half an hour long.
 */
#pragma once

#include "data/local/connection/app_database.h"
#include "data/repositories/local_planner_repository.h"
#include "data/utils/iso8601.h"

#include "support/async.h"
#include "support/fake_clock.h"
#include "support/fake_planner_repository.h"

#include <QTemporaryDir>

#include <memory>

namespace tarvo::testing {

// A repository under test with the means to store what the contract cannot write itself.
class RepositoryHarness {
 public:
  virtual ~RepositoryHarness() = default;
  virtual PlannerRepositoryInterface& repo() = 0;
  // A live block with notes (no operation of the contract writes notes).
  virtual void putBlockWithNotes(const QString& id, const QString& title, const QString& notes,
                                 const QDateTime& start) = 0;
};

class LocalHarness final : public RepositoryHarness {
 public:
  // Members are initialised in declaration order: the temporary directory, the database file
  // inside it, then the repository on that database. Destruction runs the other way, so the
  // directory goes last.
  explicit LocalHarness(const Clock& clock)
      : db_(std::make_unique<AppDatabase>(dir_.filePath(QStringLiteral("tarvo_planner.sqlite")))), repo_(*db_, clock) {}
  // The body runs before any member is destroyed, so the close completes while the repository and
  // the directory still exist.
  ~LocalHarness() override { await(db_->close()); }

  PlannerRepositoryInterface& repo() override { return repo_; }
  AppDatabase& db() { return *db_; }
  QString path() const { return db_->filePath(); }

  void putBlockWithNotes(const QString& id, const QString& title, const QString& notes,
                         const QDateTime& start) override {
    const QDateTime end = start.addSecs(1800);
    // The row holds each time twice, as UTC text and as epoch milliseconds, and both forms have to
    // come from the same instant.
    auto row =
        LocalTimeBlocksCompanion::insert(id, toIsoUtc(start), toIsoUtc(end), LocalPlannerRepository::epochMs(start),
                                         LocalPlannerRepository::epochMs(end), "c", "u");
    row.title = title;
    row.notes = std::optional<QString>(notes);
    await(db_->insert(row));
  }

 private:
  QTemporaryDir dir_;
  std::unique_ptr<AppDatabase> db_;
  LocalPlannerRepository repo_;
};

class FakeHarness final : public RepositoryHarness {
 public:
  explicit FakeHarness(const Clock& clock) : repo_(clock) {}
  PlannerRepositoryInterface& repo() override { return repo_; }
  FakePlannerRepository& fake() { return repo_; }

  void putBlockWithNotes(const QString& id, const QString& title, const QString& notes,
                         const QDateTime& start) override {
    PlannerTimeBlock b;
    b.id = id;
    b.title = title;
    b.category = QStringLiteral("growth");
    b.startAt = start.toUTC();
    b.endAt = start.addSecs(1800).toUTC();
    b.status = QStringLiteral("planned");
    b.notes = notes;
    repo_.putBlock(b);
  }

 private:
  FakePlannerRepository repo_;
};

}  // namespace tarvo::testing
