/*
 * Keeps a second user's planner data in its own SQLite file and supplies a provider override that
 * picks the repository by who is signed in.
 */
#include "support/second_user_store.h"

#include "core/composition/planner_repository_provider.h"
#include "core/session/auth_providers.h"
#include "data/repositories/local_store_providers.h"
#include "support/async.h"

namespace tarvo::testing {

SecondUserStore::SecondUserStore()
    : database_(std::make_shared<AppDatabase>(dir_.filePath(QStringLiteral("second-user.sqlite")))),
      repository_(std::make_shared<LocalPlannerRepository>(*database_)) {}

SecondUserStore::~SecondUserStore() {
  // The test's own connection goes first, so it no longer holds the file when the database closes.
  file_.reset();
  await(database_->close());
}

SqliteFile& SecondUserStore::file() {
  if (!file_) {
    // The file and its tables are made by the first statement of the store.
    await(repository_->getUserSettings());
    file_ = std::make_unique<SqliteFile>(database_->filePath());
  }
  return *file_;
}

ProviderOverride SecondUserStore::repositoryOverride() const {
  // The lambda holds its own reference to the repository, not to this store; the repository still
  // works on database_, so the store has to outlive the container.
  return plannerRepositoryProvider.overrideWith(
      [second = repository_](Ref& ref) -> std::shared_ptr<PlannerRepositoryInterface> {
        // The watched value is not used: watching makes the provider run again when the sign-in
        // state changes.
        ref.watch(authStateProvider);
        const std::optional<AuthUser> user = currentAuthUser(ref);
        if (user && user->uid == QStringLiteral("u1")) return ref.watch(localPlannerRepositoryProvider);
        return second;
      });
}

}  // namespace tarvo::testing
