/*
 * Checks how a planner time block turns into Google Calendar event text and into the hash that
 * tells whether the block changed. A block is first mapped to a draft, which trims, cuts and
 * labels its fields. From the draft the mapper writes either the event JSON or a separate hashed
 * text, whose SHA-256 is the payload hash. Both are compact JSON, so the writer's escaping and key
 * order are pinned first: a changed byte there would change stored hashes. The tests share one
 * stateless constant mapper and build their blocks through one helper.
 */
#include "core/external_sync/compact_json.h"
#include "core/external_sync/external_sync_payload_mapper.h"

#include "support/qt_printers.h"

#include <gtest/gtest.h>

#include <QCryptographicHash>
#include <QTimeZone>

namespace tarvo {
namespace {

// A block built from this ends 45 minutes later, at 01:00 UTC, which is the end time the event
// JSON test expects.
const QDateTime kStart(QDate(2026, 3, 2), QTime(0, 15), QTimeZone::utc());

// Leaves the event id, the stored hash and the priority at their defaults, so a test that depends
// on one of them has to set it itself.
PlannerTimeBlock block(QString id, QString title, QString category = QStringLiteral("growth"),
                       std::optional<QString> notes = std::nullopt, QString status = QStringLiteral("planned")) {
  PlannerTimeBlock b;
  b.id = std::move(id);
  b.title = std::move(title);
  b.category = std::move(category);
  b.startAt = kStart;
  b.endAt = kStart.addSecs(45 * 60);
  b.status = std::move(status);
  b.notes = std::move(notes);
  return b;
}

const ExternalSyncPayloadMapper mapper;

TEST(CompactJson, EscapesAsTheHashedTextNeeds) {
  struct Case {
    QString in;
    QString out;
  };
  const QList<Case> cases = {
      {QStringLiteral("plain 한글 😀"), QStringLiteral("\"plain 한글 😀\"")},
      {QStringLiteral("q\"b\\"), QStringLiteral("\"q\\\"b\\\\\"")},
      {QStringLiteral("\n\r\t\b\f"), QStringLiteral("\"\\n\\r\\t\\b\\f\"")},
      {QString(QChar(0x01)) + QChar(0x1f) + QChar(0x7f), QStringLiteral("\"\\u0001\\u001f") + QChar(0x7f) + "\""},
      {QStringLiteral("/"), QStringLiteral("\"/\"")},
      {QString(QChar(0xd83d)), QStringLiteral("\"\\ud83d\"")},                   // lone high at the end
      {QString(QChar(0xde00)) + "a", QStringLiteral("\"\\ude00a\"")},            // lone low
      {QString(QChar(0xd83d)) + QChar(0xd83d) + QChar(0xde00), "\"\\ud83d😀\""},  // lone high, then a pair
  };
  for (const Case& c : cases) EXPECT_EQ(CompactJsonWriter::quoted(c.in), c.out) << c.in.toStdString();
}

TEST(CompactJson, WritesObjectsWithoutSpaces) {
  CompactJsonWriter w;
  w.beginObject().key("a").string("x").key("b").null().key("c").beginObject().key("d").string("y").endObject();
  // A key after a closed nested object must get its comma, and an absent optional is written as
  // null rather than left out.
  w.key("e").optionalString(std::nullopt).endObject();
  EXPECT_EQ(w.text(), QStringLiteral(R"({"a":"x","b":null,"c":{"d":"y"},"e":null})"));
}

TEST(CategoryTables, ColourAndLabelOfEveryKey) {
  struct Case {
    const char* key;
    std::optional<QString> color;
    const char* label;
  };
  // The three sleep keys share one colour and label. A key outside the table, including the empty
  // one, has no colour and the label "Other"; "Growth" shows that the lookup is case-sensitive.
  const QList<Case> cases = {
      {"impact_direct", "6", "Direct Impact"},
      {"impact_indirect", "3", "Indirect Impact"},
      {"growth", "7", "Growth"},
      {"life", "2", "Life"},
      {"relationship", "9", "Relationship"},
      {"dream", "4", "Dream"},
      {"dark_gray", "8", "Dark Gray"},
      {"brown_mocha", "5", "Brown Mocha"},
      {"sleep", "1", "Sleep"},
      {"_managed_sleep_", "1", "Sleep"},
      {"_auto_sleep_", "1", "Sleep"},
      {"my custom", std::nullopt, "Other"},
      {"", std::nullopt, "Other"},
      {"Growth", std::nullopt, "Other"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(googleColorIdForCategory(QString::fromUtf8(c.key)), c.color) << c.key;
    EXPECT_EQ(categoryLabel(QString::fromUtf8(c.key)), QString::fromUtf8(c.label)) << c.key;
  }
}

TEST(EventMapping, SummaryIsTrimmedDefaultedAndCut) {
  struct Case {
    QString title;
    QString summary;
  };
  const QString fiveHundred(500, QLatin1Char('a'));
  // Trimming comes before the cut. In the last row 504 characters trim to exactly 500 and nothing
  // is lost; cutting first would keep two spaces and only 498 letters. Inner spaces stay.
  const QList<Case> cases = {
      {QStringLiteral("   "), QStringLiteral("Untitled")},
      {QString(), QStringLiteral("Untitled")},
      {QStringLiteral("  Deep  work \t"), QStringLiteral("Deep  work")},
      {fiveHundred + QLatin1Char('b'), fiveHundred},
      {QStringLiteral("  ") + fiveHundred + QStringLiteral("  "), fiveHundred},
  };
  for (const Case& c : cases) EXPECT_EQ(mapper.mapTimeBlockToDraft(block("b", c.title)).summary, c.summary);
}

TEST(EventMapping, DescriptionCarriesIdLabelAndTrimmedNotes) {
  const QString head = QStringLiteral("Created by Tarvo Planner\nPlanner item: time_block:b7\nCategory: ");
  // Without notes the text stops at the label, with no blank line after it. Notes made of white
  // space count as no notes, as the next check shows.
  EXPECT_EQ(mapper.mapTimeBlockToDraft(block("b7", "t", "_auto_sleep_")).description, head + "Sleep");
  EXPECT_EQ(mapper.mapTimeBlockToDraft(block("b7", "t", "custom", QStringLiteral(" \n "))).description, head + "Other");
  EXPECT_EQ(mapper.mapTimeBlockToDraft(block("b7", "t", "life", QStringLiteral("  call mum \n"))).description,
            head + "Life\n\ncall mum");
}

TEST(EventMapping, EventJsonInOrderWithUtcTimes) {
  const QDateTime localStart = kStart.toTimeZone(QTimeZone("Asia/Seoul"));
  PlannerTimeBlock b = block("b1", " Deep work ", "growth");
  // 09:15 in Seoul is the same instant as 00:15 UTC, so the JSON must still say 00:15 with a Z.
  // The end keeps the UTC value set by the helper.
  b.startAt = localStart;
  EXPECT_EQ(mapper.toGoogleEventJson(mapper.mapTimeBlockToDraft(b)),
            QStringLiteral(R"({"summary":"Deep work","description":"Created by Tarvo Planner\nPlanner item: )"
                           R"(time_block:b1\nCategory: Growth","start":{"dateTime":"2026-03-02T00:15:00.000Z",)"
                           R"("timeZone":"UTC"},"end":{"dateTime":"2026-03-02T01:00:00.000Z","timeZone":"UTC"},)"
                           R"("extendedProperties":{"private":{"tarvoPlannerBlockId":"b1",)"
                           R"("tarvoPlannerCategory":"growth"}},"colorId":"7"})"));
  // A category without a colour leaves the key out of the event, whereas the hashed text keeps it
  // as null.
  const QString custom = mapper.toGoogleEventJson(mapper.mapTimeBlockToDraft(block("b1", "x", "mine")));
  EXPECT_FALSE(custom.contains(QStringLiteral("colorId")));
}

// The digests were computed apart from this code, from the hashed object's rules (keys in order,
// compact, the escapes above, UTF-8, SHA-256).
TEST(PayloadHash, MatchesDigestsComputedElsewhere) {
  struct Case {
    const char* name;
    PlannerTimeBlock block;
    const char* digest;
  };
  // The emoji takes two UTF-16 units, so the title has 501. The cut at 500 keeps 499 letters and
  // the high half alone, which the writer escapes instead of passing a broken character to UTF-8.
  const QString lone = QString(499, QLatin1Char('x')) + QStringLiteral("😀");
  // The literal with \x01 is split in two because the following b is a hex digit and would
  // otherwise be read as part of the escape.
  const QList<Case> cases = {
      {"plain", block("b1", "Deep work", "growth"), "c811414658696de89357add2c3d1318077b47d780eb3f1c730cc043b04482ada"},
      {"control characters",
       block("b2",
             QStringLiteral("a\x01"
                            "b\"\\\n\t\x1f"),
             "my custom", QStringLiteral("  hi  ")),
       "6c5d0dcbbaca3520615a3b06e4ba2147286bd0a84a88adcefa9fcb3c6b4ea27d"},
      {"cut leaves a lone surrogate", block("b3", lone, "_auto_sleep_", std::nullopt, "deleted"),
       "b0f72a6835967fa0ac636cadf96f3d796c0b24f80a0d24263e72c58248ed4f9a"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(mapper.computePayloadHash(mapper.mapTimeBlockToDraft(c.block)), QString::fromLatin1(c.digest)) << c.name;
  }
}

TEST(PayloadHash, HashedObjectHoldsNoIdAndNullColour) {
  const QString text = mapper.hashedPayloadText(mapper.mapTimeBlockToDraft(block("b-id", "t", "mine")));
  EXPECT_TRUE(text.startsWith(QStringLiteral(R"({"summary":"t","description":)"))) << text.toStdString();
  EXPECT_TRUE(text.contains(QStringLiteral(R"("colorId":null,"start":)")));
  EXPECT_TRUE(text.endsWith(QStringLiteral(R"("status":"planned","category":"mine"})")));
  // The quotes matter: the block's id still occurs inside the description, so the check is for a
  // key of that name, not for the value.
  EXPECT_FALSE(text.contains(QStringLiteral("\"id\"")));
  EXPECT_FALSE(text.contains(QStringLiteral("blockId")));
}

TEST(PayloadHash, ChangesWithEveryHashedField) {
  const PlannerTimeBlock base = block("b1", "Deep work", "growth", QStringLiteral("n"));
  const QString baseHash = mapper.computePayloadHash(mapper.mapTimeBlockToDraft(base));
  EXPECT_EQ(baseHash.size(), 64);
  // Applies one change to a fresh copy of the base, so the cases can't influence each other.
  auto with = [&base](auto change) {
    PlannerTimeBlock b = base;
    change(b);
    return mapper.computePayloadHash(mapper.mapTimeBlockToDraft(b));
  };
  struct Case {
    const char* name;
    std::function<void(PlannerTimeBlock&)> change;
    // True where the change must leave the hash as it was.
    bool same;
  };
  const QList<Case> cases = {
      {"status", [](auto& b) { b.status = "deleted"; }, false},
      {"category", [](auto& b) { b.category = "life"; }, false},
      {"start by 1 ms", [](auto& b) { b.startAt = b.startAt.addMSecs(1); }, false},
      {"end by 1 ms", [](auto& b) { b.endAt = b.endAt.addMSecs(1); }, false},
      {"one title character", [](auto& b) { b.title = "Deep worK"; }, false},
      {"notes", [](auto& b) { b.notes = "m"; }, false},
      // The description names the block, so another id is another payload.
      {"id", [](auto& b) { b.id = "b2"; }, false},
      {"priority", [](auto& b) { b.priority = 9; }, true},
      {"title spaces around", [](auto& b) { b.title = "  Deep work "; }, true},
      {"same instant in local time", [](auto& b) { b.startAt = b.startAt.toTimeZone(QTimeZone("Europe/Berlin")); },
       true},
      {"event id and stored hash",
       [](auto& b) {
         // Both fields are filled in after a successful write. If they were hashed, storing them
         // would itself make the block look changed, and the next sync would send it again.
         b.externalEventId = "e";
         b.syncHash = "h";
       },
       true},
  };
  for (const Case& c : cases) EXPECT_EQ(with(c.change) == baseHash, c.same) << c.name;
}

}  // namespace
}  // namespace tarvo
