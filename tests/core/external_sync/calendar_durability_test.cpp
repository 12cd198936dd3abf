// The calendar export survives being killed: a planner process (calendar_durability_child) runs the stack
// over its own files against the Google stand-in process, and is SIGKILLed at seeded points of its writes
// and flushes (between the calendar's answer and the link write among them) or after a seeded time, then
// started again; a last start flushes to rest. Then every live block has exactly one event of its title,
// deleted blocks none, no event belongs to no block, the queue is empty, and no write that returned was lost.

#include "platform/firebase/http_json.h"
#include "support/async.h"
#include "support/backend_fixtures.h"
#include "support/qt_printers.h"
#include "support/sqlite_file.h"

#include <gtest/gtest.h>

#include <QHash>
#include <QNetworkAccessManager>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>

#include <random>

namespace tarvo {
namespace {

using testing::await;

struct Acked {
  QString title;
  bool deleted = false;
};

// Where a start is killed: at the n-th point of that name ("" for any point).
struct KillPoint {
  QString name;
  int occurrence = 1;
};

struct ChildRun {
  int points = 0;
  QString killedAt;  // the point the child was killed at, if any
  bool killed = false;
  bool ended = false;
  QString output;
};

// One start of the child. Killed at a point, or `killAfterMs` after the start (then it does not wait at
// its points); the writes it acknowledged are added to `acked`.
ChildRun runChild(const QStringList& args, std::optional<KillPoint> killAt, std::optional<int> killAfterMs,
                  QHash<QString, Acked>& acked) {
  QHash<QString, int> seen;
  QProcess child;
  ChildRun run;
  QByteArray pending;
  QObject::connect(&child, &QProcess::readyReadStandardOutput, &child, [&] {
    pending += child.readAllStandardOutput();
    qsizetype end;
    while ((end = pending.indexOf('\n')) >= 0) {
      const QString line = QString::fromUtf8(pending.left(end));
      pending.remove(0, end + 1);
      run.output += line + '\n';
      if (line.startsWith('@')) {
        ++run.points;
        const bool named = killAt && !killAt->name.isEmpty();
        const int n = ++seen[named ? line : QString()];
        if (killAt && (!named || line == '@' + killAt->name) && n == killAt->occurrence) {
          run.killed = true;
          run.killedAt = line;
          child.kill();
          return;
        }
        if (!killAfterMs) child.write("go\n");
      } else if (line.startsWith(QStringLiteral("ack "))) {
        const QStringList parts = line.split(' ');
        Acked& a = acked[parts.at(2)];
        a.title = parts.at(3);
        a.deleted = parts.at(1) == QStringLiteral("delete");
      }
    }
  });
  QObject::connect(&child, &QProcess::finished, &child, [&] { run.ended = true; });
  QTimer timer;
  if (killAfterMs) {
    timer.setSingleShot(true);
    QObject::connect(&timer, &QTimer::timeout, &child, [&] {
      if (child.state() == QProcess::NotRunning) return;
      run.killed = true;
      child.kill();
    });
    timer.start(*killAfterMs);
  }
  child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
  child.start(QStringLiteral(TARVO_DURABILITY_CHILD), killAfterMs ? args + QStringList{"nopause"} : args);
  EXPECT_TRUE(testing::spinUntil([&] { return run.ended; }, 60000)) << run.output.toStdString();
  if (!run.killed) EXPECT_EQ(child.exitCode(), 0) << run.output.toStdString();
  return run;
}

Json googleAdmin(QNetworkAccessManager& network, const QString& action, const Json& body = Json::object(),
                 const QString& query = {}) {
  QUrl url(QStringLiteral("http://%1/google-admin/%2").arg(testing::googleStandinHost(), action));
  url.setQuery(query);
  QNetworkRequest request(url);
  request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json"));
  const HttpReply reply =
      query.isEmpty()
          ? await(httpPost(network, request, QByteArray::fromStdString(body.dump()), std::chrono::seconds(10)))
          : await(httpSend(network, "GET", request, {}, std::chrono::seconds(10)));
  EXPECT_EQ(reply.status, 200);
  return reply.json ? *reply.json : Json();
}

TEST(CalendarDurability, KilledAtAnyPointAndStartedAgainTheCalendarMatchesTheBlocks) {
  QNetworkAccessManager network;
  for (unsigned seed : {1u, 2u, 3u, 4u}) {
    SCOPED_TRACE(seed);
    QTemporaryDir dir;
    const QString email = testing::uniqueEmail(QStringLiteral("durable"));
    const QString token = toQ(googleAdmin(network, "grant", {{"email", toStd(email)}}).value("access_token", ""));
    const QStringList base{dir.path(), testing::googleStandinHost(), token, QString::number(seed)};
    std::mt19937 rng(seed);
    QHash<QString, Acked> acked;
    // Killed between a calendar answer and its link write, then at any point, then after some time.
    const ChildRun atLink =
        runChild(base + QStringList{"0", "work"}, KillPoint{"link", 1 + int(rng() % 3)}, std::nullopt, acked);
    EXPECT_EQ(atLink.killedAt, "@link") << atLink.output.toStdString();
    const ChildRun anywhere =
        runChild(base + QStringList{"1", "work"}, KillPoint{"", 1 + int(rng() % 24)}, std::nullopt, acked);
    EXPECT_TRUE(anywhere.killed) << anywhere.output.toStdString();
    runChild(base + QStringList{"2", "work"}, std::nullopt, 150 + int(rng() % 900), acked);
    const ChildRun rest = runChild(base + QStringList{"9", "rest"}, std::nullopt, std::nullopt, acked);
    EXPECT_TRUE(rest.output.contains("rest 0\n")) << rest.output.toStdString();

    // The blocks as stored, and the calendar's live events by the block id they carry.
    testing::SqliteFile file(dir.filePath("tarvo_planner.sqlite"));
    EXPECT_EQ(file.integer("SELECT COUNT(*) FROM local_external_sync_queue"), 0);
    QHash<QString, Acked> stored;
    for (const QStringList& r : file.rows("SELECT id, title, status FROM local_time_blocks"))
      stored.insert(r.at(0), {r.at(1), r.at(2) == QStringLiteral("deleted")});
    QHash<QString, QStringList> events;
    for (const Json& e : googleAdmin(network, "events", {}, "email=" + email)) {
      const std::string id = e.value("extendedProperties", Json::object())
                                 .value("private", Json::object())
                                 .value("tarvoPlannerBlockId", "");
      events[toQ(id)] << toQ(e.value("summary", std::string()));
    }
    for (auto it = stored.constBegin(); it != stored.constEnd(); ++it) {
      const QStringList expected = it->deleted ? QStringList() : QStringList{it->title};
      EXPECT_EQ(events.value(it.key()), expected) << it.key().toStdString();
    }
    for (auto it = events.constBegin(); it != events.constEnd(); ++it)
      EXPECT_TRUE(stored.contains(it.key())) << "an event of no block: " << it.key().toStdString();
    for (auto it = acked.constBegin(); it != acked.constEnd(); ++it) {
      ASSERT_TRUE(stored.contains(it.key())) << "an acknowledged create was lost: " << it.key().toStdString();
      // A later write may have been cut off after its own change landed: it can only be newer.
      if (it->deleted) EXPECT_TRUE(stored.value(it.key()).deleted) << it.key().toStdString();
      if (!stored.value(it.key()).deleted)
        EXPECT_TRUE(stored.value(it.key()).title.startsWith(it->title)) << it.key().toStdString();
    }
    EXPECT_FALSE(stored.isEmpty());
  }
}

}  // namespace
}  // namespace tarvo
