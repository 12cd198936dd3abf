// The narrative's answer record, the client's error mapping, the consent flags and the controller's rule
// of when a narrative is asked for.

#include "callable_doubles.h"
#include "features/cycle_report/application/cycle_report_consent_store.h"
#include "features/cycle_report/application/cycle_report_controller.h"
#include "features/cycle_report/domain/reflection_fields.h"
#include "support/async.h"

#include <gtest/gtest.h>

namespace tarvo {
namespace {

using testing::await;
using testing::CountingCallableClient;

// A cycle is 13 weeks: 91 days * 1440 minutes give the 131040 of wall clock, and cycleEnd is the
// day after the last one. The dates and the zero counts are set in either case, so the 90 minutes
// of "growth" are the whole difference between a digest with data and one without.
CycleReportDigest digestWithData(bool withData) {
  CycleReportDigest d;
  d.cycleStart = QDate(2026, 1, 5);
  d.cycleEnd = d.cycleStart.addDays(91);
  d.wallClockMinutes = 131040;
  for (const QString& f : reflectionFieldKeys()) d.reflectionCountsByField.insert(f, 0);
  if (withData) {
    d.categoryMinutes = {{"growth", 90}};
    d.nonSleepScheduledMinutes = 90;
  }
  return d;
}

TEST(CycleAiNarrative, FromJson) {
  const auto only = CycleAiNarrative::fromJson(Json::parse(R"({"summary": "A good cycle."})"));
  EXPECT_EQ(only.summary, QStringLiteral("A good cycle."));
  // Keys that are missing from the answer leave their fields empty, so a summary alone is enough
  // for a narrative.
  EXPECT_TRUE(only.timeInsight.isEmpty());
  EXPECT_TRUE(only.closing.isEmpty());
  EXPECT_TRUE(only.strengths.isEmpty());
  EXPECT_TRUE(only.reflectionThemes.isEmpty());

  // Null counts as a missing text. List entries that are not text are kept as their JSON text: 2.5
  // becomes "2.5" and {"x": 1} becomes {"x":1}, while "a" loses its quotes.
  const auto mixed = CycleAiNarrative::fromJson(Json::parse(
      R"({"summary": null, "strengths": "focus", "overcame": [1, "a", 2.5, true, null, {"x": 1}],
          "reflectionThemes": 3, "closing": "끝"})"));
  EXPECT_TRUE(mixed.summary.isEmpty());
  EXPECT_TRUE(mixed.strengths.isEmpty()) << "a text where a list belongs gives an empty list";
  EXPECT_EQ(mixed.overcame, (QStringList{"1", "a", "2.5", "true", "null", R"({"x":1})"}));
  EXPECT_TRUE(mixed.reflectionThemes.isEmpty());
  EXPECT_EQ(mixed.closing, QString::fromUtf8("끝"));

  // Text fields are stricter than lists: a number, list or map in one of them throws, and so does
  // an answer that is not a map at all.
  for (const char* bad : {R"({"summary": 3})", R"({"closing": ["a"]})", R"({"sleepInsight": {"a": 1}})", "[]"}) {
    EXPECT_THROW(CycleAiNarrative::fromJson(Json::parse(bad)), NarrativeFormatError) << bad;
  }
}

TEST(CycleSummaryApiClient, SendsLocaleAndDigestAndMapsFailures) {
  CountingCallableClient functions;
  CallableOptions options;
  options.timeout = std::chrono::milliseconds(1234);
  CycleSummaryApiClient client(functions, options);
  functions.answer = Json::parse(R"({"summary": "요약", "strengths": ["a"]})");
  const auto narrative = await(client.generate({{"growth", "Study"}}, digestWithData(true), true));
  EXPECT_EQ(narrative.summary, QString::fromUtf8("요약"));
  ASSERT_EQ(functions.calls.size(), 1);
  EXPECT_EQ(functions.calls[0].name, QStringLiteral("generateCycleSummary"));
  EXPECT_EQ(functions.calls[0].options.timeout, std::chrono::milliseconds(1234));
  const Json& data = functions.calls[0].data;
  // Json has to keep the order of insertion for this to hold; with sorted keys "digest" would come
  // before "locale".
  EXPECT_EQ(data.begin().key(), "locale") << "locale first, then digest";
  EXPECT_EQ(data.at("locale"), "ko");
  // The digest knows the category by its key "growth"; the label passed to generate takes its
  // place in the payload.
  EXPECT_EQ(data.at("digest").at("topCategories")[0].at("category"), "Study");
  await(client.generate({}, digestWithData(true), false));
  EXPECT_EQ(functions.calls[1].data.at("locale"), "en");

  struct Case {
    const char* label;
    // A failure that is set is thrown by the double and the answer plays no part; a null one lets
    // the answer through to be parsed.
    std::exception_ptr failure;
    Json answer;
    const char* text;
  };
  const std::vector<Case> cases = {
      {"a function error with a message",
       std::make_exception_ptr(FirebaseFunctionsException(QStringLiteral("internal"), QStringLiteral("model busy"))),
       nullptr, "CycleSummaryUnavailable: model busy"},
      {"a function error without a message carries its code",
       std::make_exception_ptr(FirebaseFunctionsException(QStringLiteral("resource-exhausted"), QString())), nullptr,
       "CycleSummaryUnavailable: resource-exhausted"},
      {"any other error by its text", std::make_exception_ptr(std::runtime_error("socket closed")), nullptr,
       "CycleSummaryUnavailable: socket closed"},
      {"an answer that is not a map", nullptr, Json::array({1}), "CycleSummaryUnavailable: the answer is not a map"},
      {"a text field that is not text", nullptr, Json::parse(R"({"summary": 42})"),
       "CycleSummaryUnavailable: narrative field \"summary\" is not text"},
  };
  for (const Case& c : cases) {
    // One client serves the whole table, so both settings are replaced in each round; a failure
    // left over from the case before would hide the answers under test.
    functions.failure = c.failure;
    functions.answer = c.answer;
    try {
      await(client.generate({}, digestWithData(true), true));
      // Reached if generate returns normally, which would otherwise let the case pass without a
      // check.
      ADD_FAILURE() << c.label;
    } catch (const CycleSummaryUnavailable& e) {
      EXPECT_STREQ(e.what(), c.text) << c.label;
    }
  }
}

TEST(CycleReportController, AsksOnlyWithConsentAndDataAndNeverFails) {
  struct Case {
    const char* label;
    bool consent;
    bool data;
    bool fails;
    bool sent;
    bool narrative;
  };
  const std::vector<Case> cases = {
      {"consent and data", true, true, false, true, true},
      {"consent refused", false, true, false, false, false},
      {"consent but no data", true, false, false, false, false},
      {"the request fails", true, true, true, true, false},
  };
  for (const Case& c : cases) {
    CountingCallableClient functions;
    functions.answer = Json::parse(R"({"summary": "ok"})");
    if (c.fails) {
      functions.failure = std::make_exception_ptr(FirebaseFunctionsException(QStringLiteral("unavailable"), {}));
    }
    CycleSummaryApiClient client(functions);
    CycleReportController controller(client);
    const auto result = await(controller.buildNarrativeOrNull({}, c.consent, digestWithData(c.data), true));
    // Sending and receiving are checked apart because of the last case: the request goes out,
    // fails, and comes back as no narrative rather than as an exception.
    EXPECT_EQ(functions.calls.size(), c.sent ? 1 : 0) << c.label;
    EXPECT_EQ(result.has_value(), c.narrative) << c.label;
  }
}

// A store whose writes fail.
class FailingPreferences final : public PreferencesStore {
 public:
  void remove(const QString&) override {}
  bool contains(const QString&) const override { return false; }
  QStringList keys() const override { return {}; }

 protected:
  // Reads find nothing, so a consent store over this one starts undecided, and setGranted gets as
  // far as the write, which throws.
  std::optional<QVariant> read(const QString&) const override { return std::nullopt; }
  void write(const QString&, const QVariant&) override { throw std::runtime_error("preferences are read-only"); }
};

TEST(CycleReportConsentStore, StartsUndecidedAndKeepsTheAnswer) {
  InMemoryPreferencesStore prefs;
  CycleReportConsentStore store(prefs);
  EXPECT_FALSE(store.hasDecided());
  EXPECT_FALSE(store.isGranted());
  await(store.setGranted(false));
  // A refusal is a decision, too: two flags are kept so that it can be told from a question that
  // was never answered.
  EXPECT_TRUE(store.hasDecided());
  EXPECT_FALSE(store.isGranted());
  EXPECT_EQ(prefs.getBool(QStringLiteral("cycle_report_ai_consent_decided")), true);
  EXPECT_EQ(prefs.getBool(QStringLiteral("cycle_report_ai_consent_granted")), false);
  await(store.setGranted(true));
  EXPECT_TRUE(CycleReportConsentStore(prefs).isGranted()) << "one answer per installation, read by any store";

  FailingPreferences failing;
  CycleReportConsentStore broken(failing);
  // The write error reaches the caller, so an answer that was not stored cannot be taken for a
  // stored one.
  EXPECT_THROW(await(broken.setGranted(true)), std::runtime_error);
}

}  // namespace
}  // namespace tarvo
