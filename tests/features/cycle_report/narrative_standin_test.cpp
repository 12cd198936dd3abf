// The narrative request against the backend stand-in with an emulator account, and the ways it fails:
// signed out, a server that never answers, a cut connection and an error with a code only.

#include "callable_doubles.h"
#include "features/cycle_report/application/cycle_report_controller.h"
#include "features/cycle_report/application/cycle_report_pdf_builder.h"
#include "platform/firebase/auth/rest_auth_client.h"
#include "platform/firebase/functions/http_callable_client.h"
#include "report_fixtures.h"
#include "support/backend_fixtures.h"
#include "support/tcp_proxy.h"

#include <gtest/gtest.h>

#include <QHttpServer>
#include <QHttpServerResponse>

namespace tarvo {
namespace {

using testing::await;
using testing::CountingCallableClient;

// The figures agree with one another and must be changed together: 3000 + 1200 category minutes
// make the 4200 scheduled ones, and 420 * 30 = 12600 sleep minutes over 30 days make the 7-hour
// average. A blank digest would not do here, since the controller sends no request for one.
CycleReportDigest digestWithData() {
  CycleReportDigest d = testing::blankDigest();
  d.categoryMinutes = {{"impact_direct", 3000}, {"growth", 1200}};
  d.nonSleepScheduledMinutes = 4200;
  d.totalSleepMinutes = 420 * 30;
  d.sleepDayCount = 30;
  d.averageSleepHours = 7;
  d.minSleepHours = 6;
  d.maxSleepHours = 8;
  testing::addExcerpts(d, {40, 60, 80});
  d.wordFrequencyByField.insert(QStringLiteral("reflection_wins"), {{QStringLiteral("release"), 3}});
  return d;
}

// Whether the document has the narrative's pages and boxes.
bool hasAiSections(const QByteArray& pdf, bool korean) {
  // Either heading alone gives true, so a false result shows that both the feedback page and the
  // insight box are absent.
  const auto reading = testing::readPdf(pdf);
  return reading.contains(korean ? QString::fromUtf8("AI 코칭 피드백") : QStringLiteral("AI coaching feedback")) ||
         reading.contains(korean ? QString::fromUtf8("AI 시간 패턴 인사이트")
                                 : QStringLiteral("AI time-pattern insight"));
}

TEST(CycleNarrativeStandin, AnswersInBothLanguagesReachTheFeedbackPage) {
  auto auth = testing::emulatorAuthClient();
  // Creating the account also signs it in, so the token source below has a user to take a token
  // from. The address has to be a new one, because the emulator refuses an address that is already
  // registered.
  await(auth->createUserWithEmailAndPassword(testing::uniqueEmail(QStringLiteral("report")),
                                             QStringLiteral("pass word 1")));
  HttpCallableClient http(testing::callableFunctionsAt(testing::backendStandinHost()), idTokenSourceFor(*auth));
  // The wrapper sits between the client and HTTP, so the answers come from the backend while the
  // number and content of the requests can be checked.
  CountingCallableClient counting(&http);
  CycleSummaryApiClient client(counting);
  CycleReportController controller(client);
  const CycleReportDigest digest = digestWithData();

  for (const bool korean : {true, false}) {
    const auto narrative =
        await(controller.buildNarrativeOrNull({{"impact_direct", "Deep Work"}}, true, digest, korean));
    ASSERT_TRUE(narrative.has_value()) << (korean ? "ko" : "en");
    EXPECT_EQ(counting.calls.last().data.at("locale"), korean ? "ko" : "en");
    EXPECT_TRUE(narrative->summary.contains(QStringLiteral("Deep Work"))) << narrative->summary.toStdString();
    // The Korean phrase must be there for "ko" and missing for "en", so a backend that ignored the
    // locale would fail one of the two rounds.
    EXPECT_EQ(narrative->summary.contains(QString::fromUtf8("이번 사이클")), korean);
    EXPECT_FALSE(narrative->closing.isEmpty());

    const auto document = CycleReportPdfBuilder({{"impact_direct", "Deep Work"}}).buildNow(digest, korean, narrative);
    const auto reading = testing::readPdf(document.pdf);
    const int feedback =
        reading.pageOf(korean ? QString::fromUtf8("AI 코칭 피드백") : QStringLiteral("AI coaching feedback"));
    // Page indexes start at 0 for the cover and a text that is not found gives -1. This rejects
    // both, so the comparisons below cannot agree on a shared -1.
    ASSERT_GT(feedback, 0);
    EXPECT_EQ(reading.pageOf(narrative->summary), feedback);
    EXPECT_EQ(reading.pageOf(narrative->suggestion), feedback);
    EXPECT_EQ(reading.pageOf(narrative->timeInsight), 1);
  }
  EXPECT_EQ(counting.calls.size(), 2);

  // Nothing is sent without consent or without data.
  EXPECT_FALSE(await(controller.buildNarrativeOrNull({}, false, digest, true)).has_value());
  EXPECT_FALSE(await(controller.buildNarrativeOrNull({}, true, testing::blankDigest(), true)).has_value());
  EXPECT_EQ(counting.calls.size(), 2);
}

TEST(CycleNarrativeStandin, FailuresLeaveTheReportWithoutAiSections) {
  const CycleReportDigest digest = digestWithData();
  auto auth = testing::emulatorAuthClient();  // nobody signed in

  // Both texts stay empty when nothing is thrown, so the checks for a non-empty text also prove
  // that the call failed.
  struct Outcome {
    QString code;         // of the callable's own error
    QString unavailable;  // the client's message
  };
  // Puts the same failure through three layers, with one request each: the bare callable gives the
  // error code, the API client turns it into CycleSummaryUnavailable, and the controller turns
  // that into no narrative. The report is then built from that result.
  auto attempt = [&](CallableClient& functions, CallableOptions options = {}) {
    Outcome out;
    try {
      await(functions.call(CycleSummaryApiClient::kFunctionName, CycleSummaryApiClient::requestData({}, digest, false),
                           options));
    } catch (const FirebaseFunctionsException& e) {
      out.code = e.code();
    }
    CycleSummaryApiClient client(functions, options);
    try {
      await(client.generate({}, digest, false));
    } catch (const CycleSummaryUnavailable& e) {
      out.unavailable = e.message();
    }
    CycleSummaryApiClient again(functions, options);
    CycleReportController controller(again);
    const auto narrative = await(controller.buildNarrativeOrNull({}, true, digest, false));
    EXPECT_FALSE(narrative.has_value());
    EXPECT_FALSE(hasAiSections(CycleReportPdfBuilder({}).buildNow(digest, false, narrative).pdf, false));
    return out;
  };

  // Signed out: the stand-in refuses.
  HttpCallableClient signedOut(testing::callableFunctionsAt(testing::backendStandinHost()), idTokenSourceFor(*auth));
  const Outcome refused = attempt(signedOut);
  EXPECT_EQ(refused.code, QStringLiteral("unauthenticated"));
  EXPECT_FALSE(refused.unavailable.isEmpty());

  // A server that takes the request and never answers: the short deadline passes.
  testing::TcpProxy proxy(testing::backendStandinHost());
  proxy.hold();
  HttpCallableClient held(testing::callableFunctionsAt(proxy.address()), {});
  CallableOptions shortDeadline;
  // attempt sends three requests one after another, so this deadline is waited out three times,
  // about 1.2 seconds in all.
  shortDeadline.timeout = std::chrono::milliseconds(400);
  const Outcome late = attempt(held, shortDeadline);
  EXPECT_EQ(late.code, QStringLiteral("deadline-exceeded"));
  EXPECT_EQ(late.unavailable, QStringLiteral("deadline-exceeded"));
  EXPECT_GE(proxy.heldConnections(), 1);

  // A cut connection.
  proxy.restore();
  // The hold is lifted first, so that the two faults do not overlap. The same client is used
  // without the short deadline, so the failure has to come from the cut connection itself.
  proxy.cut();
  const Outcome cut = attempt(held);
  EXPECT_EQ(cut.code, QStringLiteral("unavailable"));
  EXPECT_FALSE(cut.unavailable.isEmpty());

  // An error with a code and no message.
  QHttpServer server;
  server.route(QStringLiteral("/<arg>/<arg>/<arg>"), [](const QString&, const QString&, const QString&) {
    return QHttpServerResponse(QByteArray("application/json"),
                               QByteArray(R"({"error": {"status": "RESOURCE_EXHAUSTED"}})"),
                               QHttpServerResponse::StatusCode::TooManyRequests);
  });
  const quint16 port = server.listen(QHostAddress::LocalHost, 0);
  ASSERT_NE(port, 0);
  HttpCallableClient codeOnly(testing::callableFunctionsAt(QStringLiteral("127.0.0.1:%1").arg(port)), {});
  const Outcome exhausted = attempt(codeOnly);
  // The wire status RESOURCE_EXHAUSTED arrives as the lower-case, hyphenated code, which then
  // serves as the message because the body has none.
  EXPECT_EQ(exhausted.code, QStringLiteral("resource-exhausted"));
  EXPECT_EQ(exhausted.unavailable, QStringLiteral("resource-exhausted")) << "the failure carries the code";
}

}  // namespace
}  // namespace tarvo
