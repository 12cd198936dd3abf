#pragma once

// Another user's planner store beside a harness's own: a second SQLite file with its local repository.
// Its repositoryOverride() hands the page the harness's local repository while "u1" is signed in, and this
// store's for anyone else and for nobody, so that another user's sign-in or a sign-out replaces the
// repository stack as it does in the application:
//
//   testing::SecondUserStore second;                // made before the harness, ends after it
//   UiHarness ui({.overrides = {second.repositoryOverride()}});
//   ui.auth().signIn(testing::FakeAuthClient::user("u2"));   // the page now reads second.repository()

#include "data/local/connection/app_database.h"
#include "data/repositories/local_planner_repository.h"
#include "platform/providers/provider_container.h"
#include "support/sqlite_file.h"

#include <QTemporaryDir>

#include <memory>

namespace tarvo::testing {

class SecondUserStore {
 public:
  SecondUserStore();
  // Closes the file (after the harness that used it has ended).
  ~SecondUserStore();
  SecondUserStore(const SecondUserStore&) = delete;
  SecondUserStore& operator=(const SecondUserStore&) = delete;

  std::shared_ptr<LocalPlannerRepository> repository() const { return repository_; }
  // A connection of the test's own to the second file.
  SqliteFile& file();
  ProviderOverride repositoryOverride() const;

 private:
  QTemporaryDir dir_;
  std::shared_ptr<AppDatabase> database_;
  std::shared_ptr<LocalPlannerRepository> repository_;
  std::unique_ptr<SqliteFile> file_;
};

}  // namespace tarvo::testing
