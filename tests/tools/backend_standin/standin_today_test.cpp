// The stand-in program started with --today: the demo accounts' sample planners sit around that day (the
// week of the day is the last of the twelve, sleep runs up to the day before, the active cycle holds the
// day), across a month's and a year's end; the persona's demo session still signs in. Each start uses
// demo accounts of its own (ids and mail domain from its settings file), so the shared accounts of the
// other tests stay as they are.

#include "emulator_clients.h"

#include "data/utils/iso8601.h"
#include "data/utils/planner_date_utils.h"
#include "platform/backend_config.h"
#include "platform/firebase/auth/rest_auth_client.h"
#include "platform/firebase/functions/http_callable_client.h"
#include "support/async.h"
#include "support/backend_fixtures.h"
#include "support/emulator_hosts.h"
#include "support/qt_printers.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QNetworkAccessManager>
#include <QProcess>
#include <QSet>
#include <QTemporaryDir>
#include <QUuid>

namespace tarvo {
namespace {

using testing::await;
using testing::spinUntil;

// A stand-in process with demo accounts of its own, on the test's emulators.
class StandinProcess {
 public:
  explicit StandinProcess(const QStringList& extraArguments) {
    const QString tag = QUuid::createUuid().toString(QUuid::Id128).left(10);
    Json uids = Json::object();
    for (const QString& slug : BackendConfig::demoPersonaSlugs())
      uids[toStd(slug)] = toStd(QStringLiteral("today-%1-%2").arg(tag, slug));
    const Json config = {{"demoEmailDomain", toStd(QStringLiteral("today-%1.example").arg(tag))},
                         {"demoAccountUids", uids}};
    QFile file(dir_.filePath(QStringLiteral("backend.json")));
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(QByteArray::fromStdString(config.dump()));
    file.close();
    config_ = BackendConfig::fromJson(config, QProcessEnvironment());

    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("TARVO_BACKEND_CONFIG"), file.fileName());
    process_.setProcessEnvironment(env);
    process_.setProcessChannelMode(QProcess::MergedChannels);
    process_.start(
        QStringLiteral(TARVO_STANDIN_PATH),
        QStringList{QStringLiteral("--auth-emulator"), testing::authEmulatorHost(),
                    QStringLiteral("--firestore-emulator"), testing::firestoreEmulatorHost(),
                    QStringLiteral("--project"), testing::kLocalProjectId, QStringLiteral("--env-file"), envFile()} +
            extraArguments);
  }
  ~StandinProcess() {
    process_.terminate();
    if (!process_.waitForFinished(5000)) process_.kill();
  }

  // True once it listens (its address file is written); false when it ended first.
  bool ready() {
    spinUntil([&] { return QFile::exists(envFile()) || process_.state() == QProcess::NotRunning; }, 120000);
    return QFile::exists(envFile());
  }
  // Its exit code once it ended by itself (-1 while it runs after the wait).
  int exitCode() {
    spinUntil([&] { return process_.state() == QProcess::NotRunning; }, 30000);
    return process_.state() == QProcess::NotRunning ? process_.exitCode() : -1;
  }
  QString output() { return QString::fromUtf8(process_.readAll()); }
  QString host() {
    QFile file(envFile());
    if (!file.open(QIODevice::ReadOnly)) return {};
    for (const QByteArray& line : file.readAll().split('\n')) {
      if (line.startsWith("TARVO_BACKEND_STANDIN_HOST=")) return QString::fromLatin1(line.mid(27));
    }
    return {};
  }
  const BackendConfig& config() const { return config_; }
  QString uidOf(const QString& slug) const {
    for (const DemoAccountSetting& account : config_.demoAccounts) {
      if (account.slug == slug) return account.uid;
    }
    return {};
  }

 private:
  QString envFile() const { return dir_.filePath(QStringLiteral("standin.env")); }

  QTemporaryDir dir_;
  BackendConfig config_;
  QProcess process_;
};

QStringList documentIds(const QString& collection) {
  QNetworkAccessManager network;
  standin::FirestoreEmulator store(network, testing::firestoreEmulatorHost(), testing::kLocalProjectId);
  QStringList ids;
  for (const auto& [path, fields] : await(store.list(collection))) ids << path.section(QLatin1Char('/'), -1);
  ids.sort();
  return ids;
}

QList<Json> documents(const QString& collection) {
  QNetworkAccessManager network;
  standin::FirestoreEmulator store(network, testing::firestoreEmulatorHost(), testing::kLocalProjectId);
  QList<Json> out;
  for (const auto& [path, fields] : await(store.list(collection))) out << fields;
  return out;
}

QDate dayOfLocalStamp(const Json& text) {
  return QDateTime::fromString(toQ(text.get<std::string>()), Qt::ISODate).date();
}

TEST(BackendStandinTodayTest, ThePersonasPlannersMoveWithTheChosenDay) {
  struct Case {
    QDate today;
    const char* what;
  };
  const std::vector<Case> cases = {
      {QDate(2026, 5, 13), "a Wednesday in the middle of a cycle"},
      {QDate(2026, 3, 1), "a Sunday: the week began in February"},
      {QDate(2027, 1, 1), "New Year's Day: yesterday and this week's Monday lie in the year before"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    StandinProcess standin({QStringLiteral("--today"), c.today.toString(Qt::ISODate)});
    ASSERT_TRUE(standin.ready()) << standin.output().toStdString();
    const QString uid = standin.uidOf(QStringLiteral("kr-developer"));
    const QString root = QStringLiteral("users/") + uid;

    // Twelve weeks, the last one the week of the day.
    const QDate monday = mondayOf(c.today);
    QStringList weeks;
    for (int w = 0; w < 12; ++w) weeks << weekKey(monday.addDays(-7 * (11 - w)));
    EXPECT_EQ(documentIds(root + QStringLiteral("/weeklyTemplates")), weeks);

    // Sleep up to the day before; time blocks up to this week's Sunday.
    const QStringList sleep = documentIds(root + QStringLiteral("/sleep"));
    ASSERT_FALSE(sleep.isEmpty());
    EXPECT_EQ(sleep.first(), weekKey(monday.addDays(-77)));
    EXPECT_EQ(sleep.last(), weekKey(c.today.addDays(-1)));
    EXPECT_EQ(sleep.size(), 77 + monday.daysTo(c.today));
    QSet<QDate> blockDays;
    for (const Json& block : documents(root + QStringLiteral("/timeBlocks")))
      blockDays.insert(QDateTime::fromMSecsSinceEpoch(block.at("startAtMs").get<qint64>()).date());
    // Every day of the twelve weeks has blocks (weekends at least one).
    EXPECT_EQ(blockDays.size(), 84);
    EXPECT_TRUE(blockDays.contains(monday.addDays(-77)));
    EXPECT_TRUE(blockDays.contains(monday.addDays(6)));
    EXPECT_FALSE(blockDays.contains(monday.addDays(7)));

    // The one active cycle holds the day; the cycle before it has its review once its strategy week began.
    int active = 0;
    for (const Json& cycle : documents(root + QStringLiteral("/cycles"))) {
      const QDate start = dayOfLocalStamp(cycle.at("startDate"));
      const QDate end = dayOfLocalStamp(cycle.at("endDate"));
      if (cycle.value("status", std::string()) != "active") {
        EXPECT_LT(end, c.today);
        if (start.addDays(84) <= c.today)
          EXPECT_TRUE(documentIds(root + QStringLiteral("/reviews")).contains(weekKey(start)));
        continue;
      }
      ++active;
      EXPECT_LE(start, c.today);
      EXPECT_GE(end, c.today);
      EXPECT_EQ(end, start.addDays(90));
      EXPECT_EQ(start.dayOfWeek(), 1);
    }
    EXPECT_EQ(active, 1);

    // The persona's demo session signs in to this stand-in's own account.
    std::unique_ptr<RestAuthClient> visitor = testing::emulatorAuthClient();
    HttpCallableClient functions(testing::callableFunctionsAt(standin.host()), idTokenSourceFor(*visitor));
    const Json answer = await(functions.call(QStringLiteral("startDemoSession"), Json{{"persona", "kr-developer"}}));
    const UserCredential credential = await(visitor->signInWithCustomToken(toQ(answer.value("token", std::string()))));
    EXPECT_EQ(credential.user->uid, uid);
  }
}

TEST(BackendStandinTodayTest, ADayThatIsNotACalendarDateIsRefused) {
  for (const char* day : {"2026-02-30", "13/05/2026", "tomorrow"}) {
    SCOPED_TRACE(day);
    StandinProcess standin({QStringLiteral("--today"), QString::fromLatin1(day)});
    EXPECT_EQ(standin.exitCode(), 2);
    EXPECT_TRUE(standin.output().contains(QStringLiteral("bad --today"))) << standin.output().toStdString();
  }
}

}  // namespace
}  // namespace tarvo
