#include "calendar_test_env.h"

#include "support/log_capture.h"

#include <gtest/gtest.h>

#include <qcoro/qcoronetworkreply.h>

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimeZone>

namespace tarvo {
namespace {

using testing::await;

class GoogleCalendarAdapterTest : public ::testing::Test {
 protected:
  // The result tells whether the adapter did the work; false means the block was already up to
  // date.
  bool sync(const PlannerTimeBlock& b) { return await(env_.adapter->syncTimeBlock(b, env_.local)); }
  // "METHOD /path -> status" of the calendar requests since the last call.
  QStringList calendarCalls() {
    QStringList out;
    const QList<Json>& log = env_.google.requestLog();
    for (qsizetype i = seen_; i < log.size(); ++i) {
      const Json& e = log.at(i);
      QString path = toQ(e.at("path").get<std::string>());
      // The server's log also holds requests outside the calendar, which would disturb the
      // expected lists.
      if (!path.startsWith("/calendar/v3/")) continue;
      // What remains is empty for the collection itself, shown as "list", or "/" and the event id.
      // A create therefore reads "POST list".
      path = path.mid(qsizetype(qstrlen("/calendar/v3/calendars/primary/events")));
      out << QStringLiteral("%1 %2 -> %3")
                 .arg(toQ(e.at("method").get<std::string>()), path.isEmpty() ? "list" : path)
                 .arg(e.at("status").get<int>());
    }
    // Moves the mark past everything read, so a call whose result is ignored serves to drop the
    // setup's requests.
    seen_ = log.size();
    return out;
  }
  QList<Json> events() { return env_.google.liveEvents(testing::CalendarTestEnv::kEmail); }
  // Has no time zone given, so it is local time; expected event times go through toIsoUtc.
  QDateTime tomorrowAt10() const { return QDateTime(QDate(2026, 3, 31), QTime(10, 0)); }

  testing::CalendarTestEnv env_;
  qsizetype seen_ = 0;
};

TEST_F(GoogleCalendarAdapterTest, NewBlockIsSearchedCreatedLinkedAndThenSkipped) {
  const PlannerTimeBlock b = env_.putBlock("b1", " Deep work ", tomorrowAt10());
  EXPECT_TRUE(sync(b));
  EXPECT_EQ(calendarCalls(), (QStringList{"GET list -> 200", "POST list -> 200"}));
  const PlannerTimeBlock linked = *env_.stored("b1");
  ASSERT_TRUE(linked.externalEventId);
  ASSERT_EQ(events().size(), 1);
  const Json event = events().first();
  EXPECT_EQ(event.at("id"), toStd(*linked.externalEventId));
  EXPECT_EQ(event.at("summary"), "Deep work");
  EXPECT_EQ(event.at("extendedProperties").at("private").at("tarvoPlannerBlockId"), "b1");
  EXPECT_EQ(event.at("start").at("dateTime"), toStd(toIsoUtc(tomorrowAt10())));
  // The stored hash is that of the payload just sent. The next sync compares against it, which is
  // why the linked copy below sends nothing.
  EXPECT_EQ(linked.syncHash, env_.adapter->mapper().computePayloadHash(env_.adapter->mapper().mapTimeBlockToDraft(b)));

  // Unchanged since: nothing is sent.
  EXPECT_FALSE(sync(linked));
  EXPECT_TRUE(calendarCalls().isEmpty());
}

TEST_F(GoogleCalendarAdapterTest, NotesChangeReplacesTheSameEvent) {
  sync(env_.putBlock("b1", "Run", tomorrowAt10()));
  calendarCalls();
  PlannerTimeBlock b = *env_.stored("b1");
  b.notes = QStringLiteral("  5 km  ");
  EXPECT_TRUE(sync(b));
  // The known id makes a search unnecessary, and the event keeps its identity.
  EXPECT_EQ(calendarCalls(), QStringList{"PUT /" + *b.externalEventId + " -> 200"});
  ASSERT_EQ(events().size(), 1);
  EXPECT_TRUE(toQ(events().first().at("description")).endsWith("\n\n5 km"));
}

TEST_F(GoogleCalendarAdapterTest, LostLinkIsFoundBySearchAndReplaced) {
  sync(env_.putBlock("b1", "Run", tomorrowAt10()));
  const PlannerTimeBlock linked = *env_.stored("b1");
  // A matching hash without the event id still goes out: the search finds the event, which is replaced.
  PlannerTimeBlock lost = linked;
  lost.externalEventId.reset();
  calendarCalls();
  EXPECT_TRUE(sync(lost));
  EXPECT_EQ(calendarCalls(), (QStringList{"GET list -> 200", "PUT /" + *linked.externalEventId + " -> 200"}));
  EXPECT_EQ(events().size(), 1);
}

TEST_F(GoogleCalendarAdapterTest, FailedSearchCreates) {
  const PlannerTimeBlock b = env_.putBlock("b1", "Run", tomorrowAt10());
  // Hits the next calendar request, which is the search. A failed search is logged and treated as
  // finding nothing, so the create still follows.
  env_.google.scriptCalendarError(500, "backendError");
  testing::LogCapture logs;
  EXPECT_TRUE(sync(b));
  EXPECT_EQ(calendarCalls(), (QStringList{"GET list -> 500", "POST list -> 200"}));
  EXPECT_EQ(logs.linesStartingWith("GoogleCalendarAdapter._findExistingEventId failed: "),
            QStringList{"GoogleCalendarAdapter._findExistingEventId failed: CalendarApiError(500, backendError): "
                        "backendError"});
}

TEST_F(GoogleCalendarAdapterTest, DeletedBlocks) {
  // Without an event: searched by the block's id, nothing deleted, nothing stored.
  PlannerTimeBlock unlinked = env_.putBlock("b0", "x", tomorrowAt10());
  unlinked.status = "deleted";
  // Reports success even though there was no event to delete.
  EXPECT_TRUE(sync(unlinked));
  EXPECT_EQ(calendarCalls(), QStringList{"GET list -> 200"});

  // An event whose link was never stored (a write cut off after Google's answer) is found and deleted.
  sync(env_.putBlock("lost", "x", tomorrowAt10()));
  PlannerTimeBlock lost = *env_.stored("lost");
  const QString lostEvent = *lost.externalEventId;
  lost.externalEventId.reset();
  lost.status = "deleted";
  calendarCalls();
  EXPECT_TRUE(sync(lost));
  EXPECT_EQ(calendarCalls(), (QStringList{"GET list -> 200", "DELETE /" + lostEvent + " -> 204"}));
  EXPECT_TRUE(events().isEmpty());

  // With an event: deleted, link cleared; an event already gone (404, 410) counts as deleted.
  struct Case {
    const char* name;
    // A scripted status replaces the server's own handling, so the event itself stays on the
    // calendar.
    int scriptedStatus;  // 0: the real delete
  };
  for (const Case& c : {Case{"live", 0}, Case{"404", 404}, Case{"410", 410}}) {
    const QString id = QString::fromLatin1(c.name);
    sync(env_.putBlock(id, "x", tomorrowAt10()));
    PlannerTimeBlock b = *env_.stored(id);
    b.status = "deleted";
    // Set after the first sync, so that the delete receives it and not the search or the create.
    if (c.scriptedStatus) env_.google.scriptCalendarError(c.scriptedStatus, "notFound");
    EXPECT_TRUE(sync(b)) << c.name;
    const PlannerTimeBlock after = *env_.stored(id);
    EXPECT_FALSE(after.externalEventId) << c.name;
    EXPECT_FALSE(after.syncHash) << c.name;
  }
  // The events of the 404 and 410 cases remain, as those deletes were answered without being
  // carried out.
  EXPECT_EQ(events().size(), 2);  // only the live one was deleted for real
}

TEST_F(GoogleCalendarAdapterTest, ErrorsReachTheCaller) {
  const PlannerTimeBlock b = env_.putBlock("b1", "Run", tomorrowAt10());
  struct Case {
    const char* name;
    int status;
    const char* reason;
    // Whether the error means that the user must grant access again. The status alone doesn't
    // decide it: a 403 for missing permissions does, a 403 for a rate limit doesn't.
    bool refused;
  };
  const QList<Case> cases = {
      {"server error", 500, "backendError", false},    {"scope missing", 403, "insufficientPermissions", true},
      {"token expired", 401, "authError", true},       {"rate limit as 403", 403, "userRateLimitExceeded", false},
      {"rate limit", 429, "rateLimitExceeded", false},
  };
  for (const Case& c : cases) {
    // Without this the error below would meet the search, which swallows it, and the create would
    // succeed.
    env_.google.scriptCalendarError(200, "");  // the search finds nothing
    env_.google.scriptCalendarError(c.status, c.reason);
    try {
      sync(b);
      ADD_FAILURE() << c.name;
    } catch (const CalendarApiError& e) {
      EXPECT_EQ(e.status(), c.status) << c.name;
      EXPECT_EQ(e.reason(), QString::fromLatin1(c.reason)) << c.name;
      EXPECT_EQ(isCalendarAccessRefused(std::current_exception()), c.refused) << c.name;
      // The expectation comes from the case's name: only names starting with "rate" are expected
      // to be rate limits, so renaming a case can change what is checked.
      EXPECT_EQ(e.isRateLimited(), QString::fromLatin1(c.name).startsWith("rate")) << c.name;
    }
  }
  EXPECT_FALSE(env_.stored("b1")->externalEventId);

  // With no account the sync throws a state error of its own instead of a calendar error, and that
  // too counts as refused access.
  env_.signIn->account.reset();
  EXPECT_THROW(sync(b), GoogleCalendarStateError);
  EXPECT_TRUE(isCalendarAccessRefused(std::make_exception_ptr(GoogleCalendarStateError())));
}

TEST_F(GoogleCalendarAdapterTest, ReplacingAVanishedEventKeepsFailingAndKeepsTheId) {
  sync(env_.putBlock("b1", "Run", tomorrowAt10()));
  PlannerTimeBlock b = *env_.stored("b1");
  env_.google.scriptCalendarError(404, "notFound");
  b.title = "Walk";
  // A 404 on a replace is passed on; it doesn't fall back to creating a new event, unlike a
  // delete, which accepts 404.
  EXPECT_THROW(sync(b), CalendarApiError);
  EXPECT_EQ(env_.stored("b1")->externalEventId, b.externalEventId);
}

TEST_F(GoogleCalendarAdapterTest, ConcurrentWritesOfOneBlockMakeOneEvent) {
  const PlannerTimeBlock b = env_.putBlock("b1", "Run", tomorrowAt10());
  // Three writers with the same unlinked copy of the block, as a flush, a timer and the screen's button.
  std::vector<QCoro::Task<bool>> writes;
  // A QCoro task starts running when it is called, so all three writes are under way before the
  // first is awaited.
  for (int i = 0; i < 3; ++i) writes.push_back(env_.adapter->syncTimeBlock(b, env_.local));
  int written = 0;
  // Counts the calls that returned true, meaning that they wrote something.
  for (auto& w : writes) written += await(std::move(w)) ? 1 : 0;
  EXPECT_EQ(events().size(), 1);
  EXPECT_EQ(written, 1);  // the two that waited found the event made and the hash unchanged
  EXPECT_EQ(calendarCalls(), (QStringList{"GET list -> 200", "POST list -> 200"}));
}

TEST_F(GoogleCalendarAdapterTest, UnansweredRequestEndsAtTheLimit) {
  // A separate adapter with a limit of 300 ms keeps the test from waiting out the default one.
  GoogleCalendarAdapter adapter(env_.signIn, env_.apiBase(), {}, std::chrono::milliseconds(300));
  // The environment is passed as a parameter, not captured: a coroutine keeps its parameters in
  // its frame, but captures live in the lambda object.
  await(QCoro::Task<>([](testing::CalendarTestEnv& env) -> QCoro::Task<> {
    QNetworkAccessManager network;
    QNetworkRequest r(QUrl(QStringLiteral("http://%1/google-admin/outage").arg(env.host())));
    r.setHeader(QNetworkRequest::ContentTypeHeader, "application/json");
    co_await network.post(r, QByteArray(R"({"mode":"no-answer"})"));
  }(env_)));
  PlannerTimeBlock b = env_.putBlock("b1", "Run", tomorrowAt10());
  b.externalEventId = "evt-known";  // straight to the replace, no search
  try {
    await(adapter.syncTimeBlock(b, env_.local));
    ADD_FAILURE();
  } catch (const CalendarNetworkError& e) {
    // The exact text is checked, which tells a timeout apart from other network errors.
    EXPECT_STREQ(e.what(), "Calendar request failed: the request timed out");
  }
}

TEST_F(GoogleCalendarAdapterTest, ConnectAsksForTheCalendarScope) {
  EXPECT_TRUE(await(env_.adapter->connect()));
  env_.signIn->grantOnRequest = false;
  // A declined scope and, below, a missing account both give false rather than an exception.
  EXPECT_FALSE(await(env_.adapter->connect()));
  env_.signIn->account.reset();
  EXPECT_FALSE(await(env_.adapter->connect()));
}

}  // namespace
}  // namespace tarvo
