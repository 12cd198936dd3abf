#pragma once

#include "core/external_sync/external_sync_queue_store.h"
#include "core/external_sync/google_calendar_adapter.h"
#include "data/local/connection/app_database.h"
#include "data/local/tables/local_time_blocks.h"
#include "data/repositories/local_planner_repository.h"
#include "data/utils/iso8601.h"

#include "google_standin.h"
#include "support/async.h"
#include "support/fake_clock.h"

#include <qcoro/qcorotimer.h>

#include <QHostAddress>
#include <QTemporaryDir>

#include <coroutine>
#include <memory>
#include <utility>
#include <vector>

namespace tarvo::testing {

// A Google client signed in (or not) with a token that the stand-in granted; counts its header fetches.
class StandinGoogleSignIn final : public GoogleSignInClient {
 public:
  std::optional<GoogleAccount> account;
  QString accessToken;
  bool grantOnRequest = true;
  int headerFetches = 0;

  std::optional<GoogleAccount> currentUser() const override { return account; }
  QCoro::Task<std::optional<GoogleAccount>> signInSilently() override { co_return account; }
  QCoro::Task<std::optional<GoogleAccount>> signIn() override { co_return account; }
  QCoro::Task<bool> requestScopes(QStringList) override { co_return grantOnRequest; }
  QCoro::Task<std::optional<HttpHeaders>> authHeaders() override {
    ++headerFetches;
    if (!account) co_return std::nullopt;
    co_return HttpHeaders{{"Authorization", "Bearer " + accessToken.toLatin1()}};
  }
  QCoro::Task<> signOut() override {
    account.reset();
    co_return;
  }
};

// A Google client whose sign-in never ends (a connect that is still running).
class HangingGoogleSignIn final : public GoogleSignInClient {
 public:
  std::optional<GoogleAccount> currentUser() const override { return std::nullopt; }
  QCoro::Task<std::optional<GoogleAccount>> signInSilently() override {
    co_await QCoro::sleepFor(std::chrono::minutes(10));
    co_return std::nullopt;
  }
  QCoro::Task<std::optional<GoogleAccount>> signIn() override { co_return std::nullopt; }
  QCoro::Task<bool> requestScopes(QStringList) override { co_return false; }
  QCoro::Task<std::optional<HttpHeaders>> authHeaders() override { co_return std::nullopt; }
  QCoro::Task<> signOut() override { co_return; }
};

// The Google stand-in answering on a loopback port of this process. While writes are held, a calendar
// write is done at once but its answer waits on the event loop until releaseWrites(): the calendar already
// has the change while the client is still waiting for the answer.
class LoopbackGoogle {
 public:
  LoopbackGoogle() : server_([this](HttpRequest r) { return answer(std::move(r)); }, standin::standinHttpOptions()) {
    server_.listen(QHostAddress::LocalHost, 0);
  }
  ~LoopbackGoogle() { releaseWrites(); }
  QUrl apiBase() const { return QUrl(QStringLiteral("http://127.0.0.1:%1/").arg(server_.port())); }
  QString host() const { return QStringLiteral("127.0.0.1:%1").arg(server_.port()); }
  // A Google client signed in as `email` with calendar access granted.
  std::shared_ptr<StandinGoogleSignIn> signedIn(const QString& email) {
    auto client = std::make_shared<StandinGoogleSignIn>();
    client->account = GoogleAccount{email};
    client->accessToken = google.grantTokens(email, {kGoogleCalendarEventsScope}).accessToken;
    return client;
  }

  void holdWrites() { holdWrites_ = true; }
  // Sends the held answers, oldest first, and stops holding.
  void releaseWrites() {
    holdWrites_ = false;
    for (std::coroutine_handle<> h : std::exchange(held_, {})) h.resume();
  }
  int heldWrites() const { return int(held_.size()); }

  standin::GoogleStandin google;

 private:
  struct Held {
    std::vector<std::coroutine_handle<>>& held;
    bool await_ready() const noexcept { return false; }
    void await_suspend(std::coroutine_handle<> h) { held.push_back(h); }
    void await_resume() const noexcept {}
  };

  QCoro::Task<HttpResponse> answer(HttpRequest request) {
    const bool hold =
        holdWrites_ && request.method != "GET" && request.url.path().startsWith(QStringLiteral("/calendar/"));
    QCoro::Task<HttpResponse> handled = google.handle(std::move(request));
    HttpResponse response = co_await handled;
    if (hold) {
      Held wait{held_};
      co_await wait;
    }
    co_return response;
  }

  bool holdWrites_ = false;
  std::vector<std::coroutine_handle<>> held_;
  HttpServer server_;
};

// The Google stand-in, a planner database in a temporary folder and an adapter signed in as one account.
class CalendarTestEnv {
 public:
  static inline const QString kEmail = QStringLiteral("planner-user@example.com");

  CalendarTestEnv()
      : google(loopback_.google),
        db(std::make_unique<AppDatabase>(dir_.filePath(QStringLiteral("tarvo_planner.sqlite")))),
        local(std::make_shared<LocalPlannerRepository>(*db, clock)),
        queue(*db),
        signIn(loopback_.signedIn(kEmail)) {
    adapter = std::make_shared<GoogleCalendarAdapter>(signIn, apiBase());
    AppDatabase* database = db.get();
    adapter->setBlockReader([database](QString id) { return readStoredTimeBlock(*database, std::move(id)); });
  }
  ~CalendarTestEnv() { await(db->close()); }

  QUrl apiBase() const { return loopback_.apiBase(); }
  QString host() const { return loopback_.host(); }
  LoopbackGoogle& server() { return loopback_; }

  // A live block stored straight into the table.
  PlannerTimeBlock putBlock(const QString& id, const QString& title, const QDateTime& start,
                            const QString& category = QStringLiteral("growth")) {
    const QDateTime end = start.addSecs(3600);
    auto row =
        LocalTimeBlocksCompanion::insert(id, toIsoUtc(start), toIsoUtc(end), LocalPlannerRepository::epochMs(start),
                                         LocalPlannerRepository::epochMs(end), nowIso(clock), nowIso(clock));
    row.title = title;
    row.category = category;
    await(db->insert(row));
    return *stored(id);
  }
  std::optional<PlannerTimeBlock> stored(const QString& id) { return await(readStoredTimeBlock(*db, id, clock)); }

 private:
  LoopbackGoogle loopback_;
  QTemporaryDir dir_;

 public:
  standin::GoogleStandin& google;
  FakeClock clock{QDateTime(QDate(2026, 3, 30), QTime(9, 0))};
  std::unique_ptr<AppDatabase> db;
  std::shared_ptr<LocalPlannerRepository> local;
  ExternalSyncQueueStore queue;
  std::shared_ptr<StandinGoogleSignIn> signIn;
  std::shared_ptr<GoogleCalendarAdapter> adapter;
};

}  // namespace tarvo::testing
