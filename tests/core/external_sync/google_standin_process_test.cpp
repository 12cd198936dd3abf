// The queue worker against the Google stand-in running as a process of its own (fixture google_standin):
// tokens that the stand-in expires early or whose consent it revokes stop the flush with the reconnect flag
// and keep every row; once signed in again the same rows reach the calendar.
#include "core/external_sync/google_calendar_sync_worker.h"

#include "calendar_test_env.h"
#include "support/backend_fixtures.h"
#include "support/log_capture.h"
#include "support/qt_printers.h"
#include "support/sqlite_file.h"

#include <gtest/gtest.h>

#include <qcoro/qcoronetworkreply.h>

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QUrlQuery>

namespace tarvo {
namespace {

using testing::await;

const QString kUid = QStringLiteral("uid-1");

// A call of the stand-in's admin endpoints; the answer's JSON.
Json admin(const QString& action, const Json& body = Json::object(), const QString& query = {}) {
  // The query decides the method: with one, the call is a GET and body is ignored; without one, it
  // is a POST that carries body as JSON. The coroutine below borrows these locals by reference,
  // which works because the function waits for its end before returning.
  QNetworkAccessManager network;
  QUrl url(QStringLiteral("http://%1/google-admin/%2").arg(testing::googleStandinHost(), action));
  if (!query.isEmpty()) url.setQuery(query);
  QNetworkRequest request(url);
  request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArray("application/json"));
  auto call = [&]() -> QCoro::Task<QByteArray> {
    QNetworkReply* reply =
        query.isEmpty() ? network.post(request, QByteArray::fromStdString(body.dump())) : network.get(request);
    co_await reply;
    // Deletion is only scheduled here and happens in the event loop, so the error and the answer
    // can still be read below, and the reply is also freed when the error throws.
    reply->deleteLater();
    if (reply->error() != QNetworkReply::NoError) throw std::runtime_error(reply->errorString().toStdString());
    co_return reply->readAll();
  };
  return Json::parse(await(call()).toStdString());
}

class GoogleStandinProcessTest : public ::testing::Test {
 protected:
  GoogleStandinProcessTest() {
    signIn->account = GoogleAccount{email};
    signIn->accessToken = toQ(admin("grant", {{"email", toStd(email)}}).at("access_token").get<std::string>());
    const QUrl base(QStringLiteral("http://%1/").arg(testing::googleStandinHost()));
    auto adapter = std::make_shared<GoogleCalendarAdapter>(signIn, base);
    AppDatabase* database = db.get();
    // The adapter gets a plain pointer to the database, so it must not be asked for a block once
    // db is gone; worker, declared last, is destroyed before db.
    adapter->setBlockReader([database](QString id) { return readStoredTimeBlock(*database, std::move(id)); });
    GoogleCalendarSyncWorker::Parts parts;
    parts.queue = std::shared_ptr<ExternalSyncQueueStore>(&queue, [](ExternalSyncQueueStore*) {});
    parts.database = std::shared_ptr<AppDatabase>(db.get(), [](AppDatabase*) {});
    parts.repository = local;
    parts.adapter = adapter;
    parts.reconnect = reconnect;
    parts.currentUid = [] { return std::optional<QString>(kUid); };
    parts.sleep = [](std::chrono::milliseconds) -> QCoro::Task<> { co_return; };
    worker = std::make_unique<GoogleCalendarSyncWorker>(std::move(parts));
  }
  // Closes the database while all members still exist. The folder in dir is removed after db is
  // destroyed, as dir is declared before it.
  ~GoogleStandinProcessTest() override { await(db->close()); }

  // The hour serves twice: as the block's start and as seconds added to the queue stamp. Hours 10
  // and 11 give the stamps 08:00:10 and 08:00:11, so rows are ordered by hour. The block is
  // inserted straight into the local repository, which is why it has to be queued by hand.
  void queueBlock(const QString& title, int hour) {
    const QDateTime start(QDate(2026, 4, 2), QTime(hour, 0));
    const QString id = await(local->insertTimeBlock(title, QStringLiteral("growth"), start, start.addSecs(3600), 2));
    await(queue.enqueue(id, QDateTime(QDate(2026, 3, 30), QTime(8, 0)).addSecs(hour), "upsert"));
  }
  QStringList queueRows() {
    testing::SqliteFile file(db->filePath());
    QStringList out;
    for (const QStringList& r : file.rows("SELECT t.title, q.attempts FROM local_external_sync_queue q "
                                          "JOIN local_time_blocks t ON t.id = q.block_id ORDER BY q.enqueued_at")) {
      out << r.join('|');
    }
    return out;
  }
  QStringList eventSummaries() {
    QStringList out;
    for (const Json& e : admin("events", {}, "email=" + email)) {
      out << toQ(e.at("summary").get<std::string>());
    }
    out.sort();
    return out;
  }

  // The fixture is shared by the whole run: each test has an account of its own.
  const QString email = testing::uniqueEmail(QStringLiteral("calendar"));
  QTemporaryDir dir;
  testing::FakeClock clock{QDateTime(QDate(2026, 3, 30), QTime(9, 0))};
  std::unique_ptr<AppDatabase> db = std::make_unique<AppDatabase>(dir.filePath(QStringLiteral("tarvo_planner.sqlite")));
  std::shared_ptr<LocalPlannerRepository> local = std::make_shared<LocalPlannerRepository>(*db, clock);
  ExternalSyncQueueStore queue{*db};
  std::shared_ptr<testing::StandinGoogleSignIn> signIn = std::make_shared<testing::StandinGoogleSignIn>();
  std::shared_ptr<InMemoryPreferencesStore> preferences = std::make_shared<InMemoryPreferencesStore>();
  std::shared_ptr<GoogleCalendarReconnectStore> reconnect = std::make_shared<GoogleCalendarReconnectStore>(preferences);
  std::unique_ptr<GoogleCalendarSyncWorker> worker;
};

TEST_F(GoogleStandinProcessTest, LostAccessStopsTheFlushUntilSignedInAgain) {
  queueBlock("a", 9);
  await(worker->flushQueue());
  QStringList written{"a"};
  ASSERT_EQ(eventSummaries(), written);

  // Both ways of losing access must end alike. The first row is tried and fails, so b ends with 1
  // attempt; the flush stops there and c keeps 0. No event is added, so the calendar still equals
  // written.
  for (const char* action : {"expire-tokens", "revoke-consent"}) {
    SCOPED_TRACE(action);
    queueBlock(QStringLiteral("b-") + action, 10);
    queueBlock(QStringLiteral("c-") + action, 11);
    admin(action, {{"email", toStd(email)}});
    testing::LogCapture logs;
    await(worker->flushQueue());
    EXPECT_TRUE(reconnect->needsReconnect(kUid));
    EXPECT_EQ(queueRows(), (QStringList{QStringLiteral("b-%1|1").arg(action), QStringLiteral("c-%1|0").arg(action)}));
    EXPECT_EQ(eventSummaries(), written);
    for (const QString& line : logs.lines()) EXPECT_FALSE(line.contains(signIn->accessToken)) << line.toStdString();

    // Signed in again (new consent, new token): the kept rows are written, nothing twice.
    signIn->accessToken = toQ(admin("grant", {{"email", toStd(email)}}).at("access_token").get<std::string>());
    // Assigning a new token does not touch the reconnect store, so the test clears the flag
    // itself.
    await(reconnect->setNeedsReconnect(kUid, false));
    await(worker->flushQueue());
    EXPECT_TRUE(queueRows().isEmpty());
    // The list grows over both rounds, from 1 title to 3 and then 5. As it is compared whole, an
    // event written twice would show as a repeated title.
    written << QStringLiteral("b-") + action << QStringLiteral("c-") + action;
    written.sort();
    EXPECT_EQ(eventSummaries(), written);
  }
}

}  // namespace
}  // namespace tarvo
