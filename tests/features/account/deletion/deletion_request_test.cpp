// The reading of "deletionRequests/<uid>": which documents count as a pending request, which are errors,
// and the calendar dates the pending screen shows (the parsed times' own dates, never local ones).

#include "features/account/application/deletion_request_provider.h"

#include <gtest/gtest.h>

namespace tarvo {
namespace {

TEST(DeletionRequestDocumentTest, OnlyAPendingRequestWithBothTimesCounts) {
  const Json pending = Json::parse(R"({"status": "pending", "scheduledDeleteAt": "2026-03-20T00:30:00.000Z",
                                       "canCancelUntil": "2026-03-19T23:59:59Z", "uid": "u1", "email": "a@b.c"})");
  struct Case {
    const char* what;
    std::optional<Json> document;
    bool isRequest;
  };
  const auto without = [&](const char* key) {
    Json d = pending;
    d.erase(key);
    return d;
  };
  const auto with = [&](const char* key, Json value) {
    Json d = pending;
    d[key] = std::move(value);
    return d;
  };
  const std::vector<Case> cases = {
      {"no document", std::nullopt, false},
      {"pending", pending, true},
      {"cancelled", with("status", "cancelled"), false},
      {"no status (unknown)", without("status"), false},
      {"no scheduled time", without("scheduledDeleteAt"), false},
      {"no deadline", without("canCancelUntil"), false},
      {"a null deadline", with("canCancelUntil", nullptr), false},
      {"no uid and e-mail",
       [&] {
         Json d = without("uid");
         d.erase("email");
         return d;
       }(),
       true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(deletionRequestFromDocument(c.document).has_value(), c.isRequest) << c.what;
  }
  const DeletionRequestState state = *deletionRequestFromDocument(pending);
  EXPECT_EQ(state.status, QStringLiteral("pending"));
  EXPECT_EQ(state.uid, std::optional<QString>(QStringLiteral("u1")));
  EXPECT_EQ(state.email, std::optional<QString>(QStringLiteral("a@b.c")));
}

TEST(DeletionRequestDocumentTest, AFieldOfTheWrongTypeOrATimeThatDoesNotParseIsAnError) {
  const Json pending = Json::parse(R"({"status": "pending", "scheduledDeleteAt": "2026-03-20T00:30:00Z",
                                       "canCancelUntil": "2026-03-20T00:30:00Z"})");
  for (const auto& [key, value] : std::vector<std::pair<const char*, Json>>{{"status", 1},
                                                                            {"scheduledDeleteAt", 5},
                                                                            {"scheduledDeleteAt", "next week"},
                                                                            {"canCancelUntil", "2026-13-45Tnoon"},
                                                                            {"uid", true},
                                                                            {"email", Json::array()}}) {
    Json d = pending;
    d[key] = value;
    EXPECT_THROW(deletionRequestFromDocument(d), std::invalid_argument) << key << " = " << value.dump();
  }
}

// Whatever the machine's zone (the test runs under UTC, Asia/Seoul and Europe/Berlin): a time in UTC shows
// its UTC date, a time with an offset the date of its instant in UTC, and a time without a zone its own date.
TEST(DeletionRequestDocumentTest, TheShownDatesAreTheParsedValuesOwnDates) {
  struct Case {
    const char* text;
    QDate date;
  };
  const std::vector<Case> cases = {
      {"2026-03-20T00:30:00Z", QDate(2026, 3, 20)},
      {"2026-03-20T23:59:59.999Z", QDate(2026, 3, 20)},
      {"2026-03-20T08:30:00+09:00", QDate(2026, 3, 19)},
      {"2026-03-20T00:30:00", QDate(2026, 3, 20)},
  };
  for (const Case& c : cases) {
    const Json d = {{"status", "pending"}, {"scheduledDeleteAt", c.text}, {"canCancelUntil", c.text}};
    const DeletionRequestState state = *deletionRequestFromDocument(d);
    EXPECT_EQ(state.scheduledDeleteAt.date(), c.date) << c.text;
    EXPECT_EQ(formatDeletionDate(state.scheduledDeleteAt), c.date.toString(QStringLiteral("yyyy-MM-dd"))) << c.text;
  }
}

}  // namespace
}  // namespace tarvo
