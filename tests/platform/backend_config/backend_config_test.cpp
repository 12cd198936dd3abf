// Deployment settings: the file, the environment over it, and the addresses derived from them.

#include "platform/backend_config.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

namespace tarvo {
namespace {

// Checks how deployment settings are put together from JSON and environment variables, and which
// addresses and texts come out of them. The tests before the last one pass fromJson a literal and
// an explicit environment, so the variables of the machine running them are not handed in. The
// last test writes real files and goes through load, which finds its file by TARVO_BACKEND_CONFIG.
// The two entry points treat bad input differently: fromJson throws BackendConfigError, while load
// keeps the message in fileProblem and carries on with the environment alone.
QProcessEnvironment envOf(std::initializer_list<std::pair<const char*, const char*>> values) {
  QProcessEnvironment env;
  // Values are read as UTF-8, so a temporary path with non-ASCII characters survives the trip
  // through const char*. A name listed twice would keep its last value, since insert replaces.
  for (const auto& [k, v] : values) env.insert(QString::fromLatin1(k), QString::fromUtf8(v));
  return env;
}

TEST(BackendConfigTest, DefaultsNameTheRegionAndTheTenDemoAccounts) {
  // A null Json counts as "no settings" and gives the defaults; an array, by contrast, is refused
  // as malformed further down.
  const BackendConfig c = BackendConfig::fromJson(Json(), QProcessEnvironment());
  EXPECT_EQ(c.functionsRegion, QStringLiteral("asia-northeast3"));
  EXPECT_FALSE(c.isUsable());
  EXPECT_EQ(c.missingSettings(), (QStringList{QStringLiteral("firebase.apiKey"), QStringLiteral("firebase.appId"),
                                              QStringLiteral("firebase.projectId")}));
  // Stops the test on a wrong size, because at(i) below must not run past the end of the list.
  ASSERT_EQ(c.demoAccounts.size(), 10);
  EXPECT_EQ(BackendConfig::demoPersonaSlugs(),
            (QStringList{"developer", "kr-developer", "academic", "kr-academic", "professional", "kr-professional",
                         "entrepreneur", "kr-entrepreneur", "freelancer", "kr-freelancer"}));
  // A set drops duplicates, so ten entries after the loop mean that no two accounts share a uid.
  QSet<QString> uids;
  for (int i = 0; i < 10; ++i) {
    const DemoAccountSetting& a = c.demoAccounts.at(i);
    EXPECT_EQ(a.slug, BackendConfig::demoPersonaSlugs().at(i));
    // The length holds for the built-in uids; a uid from the file may differ, as the 11-character
    // "academicUid" in the next test does.
    EXPECT_EQ(a.uid.size(), 28) << a.slug.toStdString();
    EXPECT_EQ(a.email, a.slug + QStringLiteral("@demo.tarvoplanner.app"));
    uids.insert(a.uid);
  }
  EXPECT_EQ(uids.size(), 10);
}

TEST(BackendConfigTest, EnvironmentOverridesTheFile) {
  const Json file = Json::parse(R"({
    "firebase": {"apiKey": "file-key", "appId": "file-app", "projectId": "file-project", "storageBucket": "b"},
    "functionsRegion": "europe-west1", "hostingDomain": "planner.example.com",
    "demoEmailDomain": "Demo.Example.COM", "demoAccountUids": {"academic": "academicUid"}
  })");
  const BackendConfig c = BackendConfig::fromJson(file, envOf({{"TARVO_FIREBASE_PROJECT_ID", "demo-tarvo-planner"},
                                                               {"TARVO_FUNCTIONS_REGION", " asia-northeast3 "},
                                                               {"TARVO_FIREBASE_API_KEY", ""},
                                                               {"FIREBASE_AUTH_EMULATOR_HOST", "127.0.0.1:9099"},
                                                               {"FIRESTORE_EMULATOR_HOST", "http://127.0.0.1:8080/"},
                                                               {"TARVO_BACKEND_STANDIN_HOST", "127.0.0.1:5001"}}));
  EXPECT_EQ(c.firebase.apiKey, QStringLiteral("file-key")) << "an empty variable does not override";
  EXPECT_EQ(c.firebase.projectId, QStringLiteral("demo-tarvo-planner"));
  EXPECT_EQ(c.firebase.storageBucket, QStringLiteral("b"));
  EXPECT_EQ(c.functionsRegion, QStringLiteral("asia-northeast3"));
  EXPECT_EQ(c.authEmulatorHost, QStringLiteral("127.0.0.1:9099"));
  EXPECT_EQ(c.firestoreEmulatorHost, QStringLiteral("127.0.0.1:8080"));
  EXPECT_EQ(c.backendStandinHost, QStringLiteral("127.0.0.1:5001"));
  EXPECT_TRUE(c.isUsable());
  // Index 2 is "academic" in the order of demoPersonaSlugs(). Its uid comes from demoAccountUids,
  // and its address joins the slug to the file's demoEmailDomain in lower case.
  EXPECT_EQ(c.demoAccounts.at(2).uid, QStringLiteral("academicUid"));
  EXPECT_EQ(c.demoAccounts.at(2).email, QStringLiteral("academic@demo.example.com"));
}

TEST(BackendConfigTest, AddressesFollowTheStandInWhenOneIsSet) {
  BackendConfig c = BackendConfig::fromJson(
      Json::parse(R"({"firebase": {"projectId": "p1"}, "hostingDomain": "p1.web.app"})"), QProcessEnvironment());
  EXPECT_EQ(c.signInPageOrigin(), QStringLiteral("https://p1.web.app"));
  EXPECT_EQ(c.callableFunctionUrl(QStringLiteral("asia-northeast3"), QStringLiteral("startDemoSession")),
            QUrl(QStringLiteral("https://asia-northeast3-p1.cloudfunctions.net/startDemoSession")));
  // Setting the field is enough: both addresses are worked out from the current fields at each
  // call, so the config need not be built again.
  c.backendStandinHost = QStringLiteral("127.0.0.1:4000");
  EXPECT_EQ(c.signInPageOrigin(), QStringLiteral("http://127.0.0.1:4000"));
  EXPECT_EQ(c.callableFunctionUrl(QStringLiteral("asia-northeast3"), QStringLiteral("startDemoSession")),
            QUrl(QStringLiteral("http://127.0.0.1:4000/p1/asia-northeast3/startDemoSession")));
}

TEST(BackendConfigTest, WebsitePagesExternalHostsAndDeploymentTexts) {
  const BackendConfig defaults = BackendConfig::fromJson(Json(), QProcessEnvironment());
  EXPECT_TRUE(defaults.websiteBaseUrl().isEmpty());
  EXPECT_TRUE(defaults.websitePage(QStringLiteral("terms_ko.html")).isEmpty()) << "no website, no pages";
  EXPECT_EQ(defaults.githubHost, QStringLiteral("github.com"));
  EXPECT_EQ(defaults.appStoreHost, QStringLiteral("apps.apple.com"));
  EXPECT_FALSE(defaults.footerNotice.ko.isEmpty());
  EXPECT_FALSE(defaults.developerSubtitle.en.isEmpty());

  const BackendConfig c =
      BackendConfig::fromJson(Json::parse(R"({"websiteBase": "https://tarvo.example/help", "githubHost": "Code.Example",
                      "footerNotice": {"ko": "알림", "en": "Notice"}, "developerSubtitle": {"en": "Who we are"}})"),
                              QProcessEnvironment());
  // The final slash matters when a page is resolved against the base: by the usual URL rules,
  // "manual_en.html" against ".../help" would replace "help" instead of going below it.
  EXPECT_EQ(c.websiteBaseUrl(), QUrl(QStringLiteral("https://tarvo.example/help/"))) << "the final / is added";
  EXPECT_EQ(c.websitePage(QStringLiteral("manual_en.html?theme=dark")),
            QUrl(QStringLiteral("https://tarvo.example/help/manual_en.html?theme=dark")));
  EXPECT_EQ(c.githubHost, QStringLiteral("code.example"));
  EXPECT_EQ(c.footerNotice.forLanguage(true), QStringLiteral("알림"));
  EXPECT_EQ(c.footerNotice.forLanguage(false), QStringLiteral("Notice"));
  EXPECT_EQ(c.developerSubtitle.en, QStringLiteral("Who we are"));
  EXPECT_EQ(c.developerSubtitle.ko, defaults.developerSubtitle.ko) << "a missing language keeps its default";

  // One base per reason for refusal: a scheme other than http or https, no scheme at all, and an
  // empty host. The field is set directly, so it is websiteBaseUrl() itself that must reject them.
  for (const char* base : {"ftp://tarvo.example/", "tarvo.example", "https:///nohost"}) {
    BackendConfig bad;
    bad.websiteBase = QString::fromUtf8(base);
    EXPECT_TRUE(bad.websiteBaseUrl().isEmpty()) << base;
  }
  const BackendConfig env = BackendConfig::fromJson(Json(), [] {
    QProcessEnvironment e;
    e.insert(QStringLiteral("TARVO_WEBSITE_BASE"), QStringLiteral("http://127.0.0.1:4000/site"));
    return e;
  }());
  EXPECT_EQ(env.websitePage(QStringLiteral("terms_en.html")),
            QUrl(QStringLiteral("http://127.0.0.1:4000/site/terms_en.html")));
}

TEST(BackendConfigTest, MalformedSettingsAreRefusedWithTheirPlace) {
  // The faults sit at different depths: the root, a group, and a value inside a group. The
  // expected text names the place by its dotted path.
  const std::vector<std::pair<const char*, const char*>> cases = {
      {R"([1, 2])", "must hold a JSON object"},
      {R"({"firebase": "key"})", "\"firebase\" must be an object"},
      {R"({"firebase": {"apiKey": 7}})", "\"firebase.apiKey\" must be text"},
      {R"({"demoAccountUids": {"developer": false}})", "\"demoAccountUids.developer\" must be text"},
      {R"({"footerNotice": "x"})", "\"footerNotice\" must be an object"},
      {R"({"developerSubtitle": {"ko": 1}})", "\"developerSubtitle.ko\" must be text"},
  };
  for (const auto& [json, message] : cases) {
    try {
      BackendConfig::fromJson(Json::parse(json), QProcessEnvironment());
      // Reached only if nothing was thrown. An exception of another type passes the catch below
      // and also fails the test.
      ADD_FAILURE() << json;
    } catch (const BackendConfigError& e) {
      EXPECT_TRUE(QString::fromUtf8(e.what()).contains(QString::fromUtf8(message))) << e.what();
    }
  }
}

TEST(BackendConfigTest, LoadReadsTheNamedFile) {
  QTemporaryDir dir;
  const QString path = dir.filePath(QStringLiteral("backend.json"));
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.write(R"({"firebase": {"apiKey": "k", "appId": "a", "projectId": "p"}})");
  // Closing flushes the buffered bytes; load opens the file by its path and could otherwise find
  // it empty.
  file.close();

  // The bytes of toUtf8() live until the end of this full expression, and envOf copies them before
  // then. Keeping the pointer in a variable for later use would leave it dangling.
  const BackendConfig c = BackendConfig::load(envOf({{"TARVO_BACKEND_CONFIG", path.toUtf8().constData()}}));
  EXPECT_TRUE(c.isUsable());
  EXPECT_EQ(c.sourceFile, path);

  // A file that cannot be used is left out as a whole and named; settings complete without it still work.
  struct Case {
    const char* name;
    QByteArray contents;  // none: the file does not exist
    // Only the start of fileProblem, since the JSON parser's own words follow "is not valid JSON:
    // ".
    QString problem;
  };
  const QString none = dir.filePath("none.json");
  const QString bad = dir.filePath("bad.json");
  const std::vector<Case> cases = {
      {"none.json", QByteArray(), "Backend settings file " + none + " (TARVO_BACKEND_CONFIG) does not exist"},
      {"bad.json", "{\"firebase\": {\"apiKey\": ", "Backend settings file " + bad + " is not valid JSON: "},
      {"bad.json", R"({"firebase": {"apiKey": 7, "projectId": "from-file"}})",
       "Backend settings: \"firebase.apiKey\" must be text (in " + bad + ")"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.contents.toStdString());
    const QString casePath = dir.filePath(c.name);
    // isNull() rather than isEmpty(): a default-constructed QByteArray means "write no file",
    // while an empty but non-null one would still create it.
    if (!c.contents.isNull()) {
      QFile f(casePath);
      // WriteOnly truncates, so the second "bad.json" case replaces the contents of the first. The
      // file is closed when f leaves this block, before load reads it.
      ASSERT_TRUE(f.open(QIODevice::WriteOnly));
      f.write(c.contents);
    }
    const BackendConfig alone = BackendConfig::load(envOf({{"TARVO_BACKEND_CONFIG", casePath.toUtf8().constData()}}));
    EXPECT_TRUE(alone.fileProblem.startsWith(c.problem)) << alone.fileProblem.toStdString();
    EXPECT_FALSE(alone.isUsable());
    // The reason puts the file's problem first and the missing settings after it, so the cause is
    // not hidden behind its consequence.
    EXPECT_TRUE(alone.unusableReason().startsWith(alone.fileProblem + ". Backend settings are incomplete"));
    const BackendConfig withEnvironment =
        BackendConfig::load(envOf({{"TARVO_BACKEND_CONFIG", casePath.toUtf8().constData()},
                                   {"TARVO_FIREBASE_API_KEY", "k"},
                                   {"TARVO_FIREBASE_APP_ID", "a"},
                                   {"TARVO_FIREBASE_PROJECT_ID", "p"}}));
    EXPECT_TRUE(withEnvironment.isUsable());
    EXPECT_EQ(withEnvironment.firebase.projectId, "p") << "nothing of the file is used";
  }
}

}  // namespace
}  // namespace tarvo
