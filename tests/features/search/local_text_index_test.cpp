// The local text index against the plain reads it replaces: the same matches for a generated corpus full of
// case-folding traps, and every write, whatever its path, visible in the next search, also when it lands
// between the steps of a build ahead of the first search.

#include "data/repositories/local_text_index.h"
#include "core/sync/local_reset.h"
#include "data/repositories/planner_search_query.h"
#include "features/search/application/planner_search_service.h"

#include "features/search/search_stores.h"
#include "support/qt_printers.h"

#include <gtest/gtest.h>

#include <SQLiteCpp/Database.h>

#include <random>

namespace tarvo {
namespace {

using testing::await;
using testing::LocalSearchStore;
using testing::PlainView;

// The date is fixed, and it is a Monday, so adding multiples of seven days gives the Mondays of
// other weeks. The same instant feeds the fake clock and the service calls, which keeps the
// results independent of the day the tests run.
const QDate kToday(2026, 3, 30);
const QDateTime kNow(kToday, QTime(9, 0));

// Pieces the corpus is made of: Latin and Korean words, emoji (a surrogate pair, a ZWJ sequence), combining
// marks, letters whose lower case has another length ("İ") or is special ("ß", "Σ"), stray white space.
const QStringList kPieces = {
    QStringLiteral("Deep work"),  QStringLiteral("TEAM sync"),
    QStringLiteral("수면"),       QStringLiteral("운동하기"),
    QStringLiteral("독서 모임"),  QStringLiteral("회의"),
    QStringLiteral("\U0001F600"), QStringLiteral("Run \U0001F3C3\u200D\u2642\uFE0F"),
    QStringLiteral("Cafe\u0301"), QStringLiteral("Café"),
    QStringLiteral("İstanbul"),   QStringLiteral("STRASSE ß"),
    QStringLiteral("ΣΟΦΙΑ"),      QStringLiteral("  ab  "),
    QStringLiteral("xAby"),       QStringLiteral("e\u0301clair"),
    QStringLiteral("ǅungla"),     QStringLiteral(""),
    QStringLiteral("\t"),         QStringLiteral("Gym"),
};

const QStringList kQueries = {
    QStringLiteral("ab"),
    QStringLiteral("  AB "),
    QStringLiteral("수면"),
    QStringLiteral("운동"),
    QStringLiteral("\U0001F600"),
    QStringLiteral("\u200D\u2642"),
    QStringLiteral("e\u0301"),
    QStringLiteral("café"),
    QStringLiteral("İs"),
    QStringLiteral("i\u0307"),
    QStringLiteral("ss"),
    QStringLiteral("σο"),
    QStringLiteral("ǆu"),
    QStringLiteral("deep work"),
    QStringLiteral("k t"),
    QStringLiteral("gym"),
    QStringLiteral("12"),
    QStringLiteral("\"a\""),
    QStringLiteral("nothing at all"),
};

// Random test data drawn from one generator, so what a call returns depends on the seed and on the
// calls made before it. Adding or reordering a draw changes all that follows. That does no harm to
// tests that compare two answers over the same store, but no test should expect a particular
// generated text.
class Corpus {
 public:
  explicit Corpus(unsigned seed) : rng_(seed) {}

  // One text in three is two pieces joined by a space, and one in five is put in upper case, where
  // "ß" becomes "SS" and the text grows. An empty piece can come out alone or leave a stray space
  // at an end.
  QString text() {
    QString t = pick(kPieces);
    if (coin(3)) t += QLatin1Char(' ') + pick(kPieces);
    if (coin(5)) t = t.toUpper();
    return t;
  }
  // Four draws in nine (5 to 8) give a normal item. The others give a text that is a number, null
  // or a map, an item without text, and an entry that is no map, so both readers must agree on
  // malformed data as well.
  Json item() {
    switch (upTo(9)) {
      case 0: return Json{{"text", 12345}};
      case 1: return Json{{"text", nullptr}};
      case 2: return Json{{"text", Json{{"a", 1}}}};
      case 3: return Json{{"status", "none"}};
      case 4: return "not a map";
      default: return Json{{"text", text().toStdString()}, {"status", "none"}};
    }
  }
  // The list holds 0 to 3 items and is built before the shape is chosen, so its draws are used up
  // even when it is then thrown away. Half of the results are the list itself; the other half are
  // the three string forms.
  Json section() {
    Json list = Json::array();
    const int n = upTo(4);
    for (int i = 0; i < n; ++i) list.push_back(item());
    switch (upTo(6)) {
      case 0: return list.dump();           // a section kept as JSON text
      case 1: return "{broken json";        // unreadable: no items
      case 2: return text().toStdString();  // plain text: no items for a section
      default: return list;
    }
  }
  Json weekTemplate() {
    static const char* sections[] = {"dontForget",
                                     "weeklyMeeting",
                                     "plan_subgoals",
                                     "businessObjectiveFirstHalf",
                                     "personalObjectiveFirstHalf",
                                     "businessObjectiveSecondHalf",
                                     "personalObjectiveSecondHalf",
                                     "studyBook",
                                     "checkHabit",
                                     "otherKey"};
    // A key is present about half of the time, so templates differ in which sections they lack and
    // a reader has to cope with absent keys.
    Json t = Json::object();
    for (int d = 1; d <= 7; ++d) {
      if (coin(2)) t["day_" + std::to_string(d) + "_todo"] = section();
      // An event is plain text in about half of the cases and otherwise a section, which may be a
      // list, JSON text, broken JSON or plain text again.
      if (coin(2)) t["day_" + std::to_string(d) + "_event"] = coin(2) ? Json(text().toStdString()) : section();
    }
    for (const char* key : sections) {
      if (coin(2)) t[key] = section();
    }
    return t;
  }
  // True once in oneIn draws on average: coin(2) is an even chance, and coin(1) is true on each
  // call.
  bool coin(int oneIn) { return upTo(oneIn) == 0; }
  // Gives 0 to n - 1, both included. n must be at least 1, since the distribution is undefined for
  // a range whose upper end lies below its lower one; for the same reason pick needs a list that
  // is not empty.
  int upTo(int n) { return std::uniform_int_distribution<int>(0, n - 1)(rng_); }
  QString pick(const QStringList& list) { return list[upTo(static_cast<int>(list.size()))]; }

 private:
  std::mt19937 rng_;
};

// Both ways of answering, over one store.
struct Answers {
  PlannerTextMatches indexed;
  PlannerTextMatches plain;
};

// The query is normalized once and the same text goes to both ways, so a difference can come only
// from the matching. The reads run one after another with no write between them. The plain answer
// is put together from two reads: a text search over the blocks, and a match over all weekly
// templates loaded into memory.
Answers answersFor(LocalSearchStore& store, const QString& query) {
  const QString q = PlannerSearchQuery::normalize(query);
  Answers a;
  a.indexed = await(store.local().matchText(q));
  a.plain.blocks = await(store.local().searchTimeBlocksByText(q));
  a.plain.templateEntries = matchTemplateEntries(await(store.local().getAllWeeklyTemplates()), q);
  return a;
}

// Serves the failure message only: ids show at a glance which block is absent, extra or out of
// order.
QStringList blockIds(const QList<PlannerTimeBlock>& blocks) {
  QStringList ids;
  for (const auto& b : blocks) ids << b.id;
  return ids;
}

void expectSameAnswers(LocalSearchStore& store, const QString& query) {
  SCOPED_TRACE(query.toStdString());
  const Answers a = answersFor(store, query);
  // Lists are compared element by element, so the order must agree too, including that of blocks
  // with the same start.
  EXPECT_EQ(a.indexed.blocks, a.plain.blocks) << blockIds(a.indexed.blocks).join(' ').toStdString() << " vs "
                                              << blockIds(a.plain.blocks).join(' ').toStdString();
  EXPECT_EQ(a.indexed.templateEntries, a.plain.templateEntries);
  // And so the whole response of the service.
  PlannerSearchService indexed(std::shared_ptr<PlannerRepositoryInterface>(&store.local(), [](auto*) {}));
  // The service over PlainView is the reference for the one over the bare repository. The empty
  // deleters are needed because the store owns the repository: without them the shared pointers
  // would destroy it at the end of this function. Neither service may outlive the store.
  PlannerSearchService plain(
      std::make_shared<PlainView>(std::shared_ptr<PlannerRepositoryInterface>(&store.local(), [](auto*) {})));
  EXPECT_EQ(await(indexed.search(query, 1, kNow)), await(plain.search(query, 1, kNow)));
}

// Fills the store in one transaction (one commit instead of hundreds).
void fill(LocalSearchStore& store, Corpus& corpus, int blocks, int weeks) {
  std::vector<LocalTimeBlocksCompanion> blockRows;
  for (int i = 0; i < blocks; ++i) {
    // Days run from 200 before today to 199 after it. With start hours of 0, 8 or 16 that makes
    // 1200 possible starts, so a few hundred blocks are bound to collide now and then.
    const QDate day = kToday.addDays(corpus.upTo(400) - 200);
    // Some blocks share a start, so the order of equal starts is compared too.
    const QDateTime start(day, QTime(corpus.upTo(3) * 8, 0));
    const QDateTime end = start.addSecs(3600);
    auto row = LocalTimeBlocksCompanion::insert(QStringLiteral("b%1").arg(i), toIsoUtc(start), toIsoUtc(end),
                                                start.toMSecsSinceEpoch(), end.toMSecsSinceEpoch(), QStringLiteral("c"),
                                                QStringLiteral("u"));
    row.title = corpus.text();
    // Two blocks in three have no notes at all, which is not the same as notes with an empty text;
    // the pieces supply that case too.
    row.notes = corpus.coin(3) ? std::optional<QString>(corpus.text()) : std::nullopt;
    row.category = QStringLiteral("growth");
    // About one block in eight is marked deleted but stays in the table, so the index has to treat
    // such rows just as the plain read does.
    row.status = corpus.coin(8) ? QStringLiteral("deleted") : QStringLiteral("planned");
    blockRows.push_back(std::move(row));
  }
  std::vector<LocalWeeklyTemplatesCompanion> templateRows;
  auto templateRow = [&](const QString& key) {
    auto row = LocalWeeklyTemplatesCompanion::insert(key, key, QStringLiteral("c"), QStringLiteral("u"));
    row.data = QString::fromStdString(corpus.weekTemplate().dump());
    templateRows.push_back(std::move(row));
  };
  // Weeks lie around today: with 30 of them the offsets run from -15 to 14. Later writes that
  // address a week by date rely on this range to hit a row that exists.
  for (int w = 0; w < weeks; ++w) templateRow(weekKey(kToday.addDays(7 * (w - weeks / 2))));
  // A key that is no week's date must not upset either reader, and both have to give the same
  // answer about its entries.
  templateRow(QStringLiteral("bad-key"));
  // The rows are captured by value, so the work given to the database owns its data and does not
  // depend on the vectors of this function. Rows go in by ascending number, which other tests rely
  // on when they speak of early and late blocks.
  await(store.db().runInTransaction([blockRows, templateRows](SqlSession& s) {
    for (const auto& row : blockRows) s.insert(row);
    for (const auto& row : templateRows) s.insert(row);
  }));
  store.addCycle(1, QDate(2026, 1, 5), QStringLiteral("Spring"), corpus.text(),
                 Json::array({corpus.item(), corpus.item()}), Json::array({corpus.item()}));
}

TEST(LocalTextIndex, AnswersExactlyAsThePlainReadsOverAGeneratedCorpus) {
  testing::FakeClock clock(kNow);
  // Each seed gets a store of its own, so a failure can be repeated from the traced seed without
  // the writes of the earlier rounds.
  for (unsigned seed : {1u, 2u, 3u}) {
    SCOPED_TRACE(seed);
    LocalSearchStore store(clock, true);
    Corpus corpus(seed);
    fill(store, corpus, 400, 30);
    for (const QString& q : kQueries) expectSameAnswers(store, q);

    // Change many rows through the repository, then compare again: the index follows row by row.
    for (int i = 0; i < 60; ++i) {
      // The range must match the 400 blocks filled above. An id can come up twice, or belong to a
      // block already deleted, so updates and deletes of such rows are exercised as well.
      const QString id = QStringLiteral("b%1").arg(corpus.upTo(400));
      if (corpus.coin(4)) {
        await(store.local().deleteTimeBlock(id));
      } else {
        // All updated blocks move to the same hour of the same day. This piles up equal starts,
        // and the index must then order them as the plain read does.
        await(store.local().updateTimeBlock(id, corpus.text(), QStringLiteral("life"), QDateTime(kToday, QTime(8, 0)),
                                            QDateTime(kToday, QTime(9, 0)), 2));
      }
    }
    // Offsets from -5 to 4 lie inside the filled -15 to 14, so these saves merge a section into
    // existing templates instead of creating new weeks.
    for (int w = 0; w < 10; ++w) {
      await(store.local().saveWeeklyTemplateSection(kToday.addDays(7 * (w - 5)), QStringLiteral("dontForget"),
                                                    Json::array({corpus.item(), corpus.item()})));
    }
    for (const QString& q : kQueries) expectSameAnswers(store, q);
  }
}

// Writes by every path the app has, each followed by a search that must see it.
TEST(LocalTextIndex, EveryWriteShowsInTheNextSearch) {
  testing::FakeClock clock(kNow);
  const QDateTime nine(kToday, QTime(9, 0));
  // Builds a row for writes that go straight to the database, past the repository. The start and
  // end are stored twice, as ISO text and as milliseconds, and the two forms have to describe the
  // same instant.
  auto blockRow = [&](const QString& id, const QString& title) {
    auto row = LocalTimeBlocksCompanion::insert(id, toIsoUtc(nine), toIsoUtc(nine.addSecs(3600)),
                                                nine.toMSecsSinceEpoch(), nine.addSecs(3600).toMSecsSinceEpoch(),
                                                QStringLiteral("c"), QStringLiteral("u"));
    row.title = title;
    return row;
  };
  struct Case {
    const char* label;
    std::function<void(LocalSearchStore&)> write;
    // The order is that of the start times. "marker one" starts at 8:50 and "marker two" at 9:10,
    // so a block written at 9:00 belongs between them; a new case must list its titles
    // accordingly.
    QStringList titles;  // of the blocks that "marker" finds afterwards
    QStringList weekly;  // of the template entries it finds
  };
  const std::vector<Case> cases = {
      {"repository: create",
       [&](LocalSearchStore& s) { await(s.local().createTimeBlock("new marker", "life", nine, nine.addSecs(600), 2)); },
       {"marker one", "new marker", "marker two"},
       {"marker week"}},
      {"repository: update",
       [&](LocalSearchStore& s) {
         await(s.local().updateTimeBlock("one", "renamed", "life", nine, nine.addSecs(600), 2));
       },
       {"marker two"},
       {"marker week"}},
      {"repository: delete",
       [&](LocalSearchStore& s) { await(s.local().deleteTimeBlock("two")); },
       {"marker one"},
       {"marker week"}},
      {"repository: template merge",
       [&](LocalSearchStore& s) {
         // The first save overwrites the section that held "marker week", and the second puts a
         // marker into the following week. The search must thus lose one entry and gain another
         // from two different rows.
         await(s.local().saveWeeklyTemplateSection(kToday, "dontForget", Json::array({Json{{"text", "gone"}}})));
         await(s.local().saveWeeklyTemplateField(kToday.addDays(7), "day_1_event", "next marker"));
       },
       {"marker one", "marker two"},
       {"next marker"}},
      {"sync: direct upsert of a row",
       [&](LocalSearchStore& s) { await(s.db().upsert(blockRow("two", "synced marker"))); },
       {"marker one", "synced marker"},
       {"marker week"}},
      {"sync: direct delete of rows",
       [&](LocalSearchStore& s) {
         await(s.db().deleteWhere(TableId::LocalTimeBlocks, "\"id\" = ?", {QStringLiteral("one")}));
       },
       {"marker two"},
       {"marker week"}},
      {"local reset empties the tables (no row is reported)",
       [&](LocalSearchStore& s) { await(clearLocalPlannerDb(s.db())); },
       {},
       {}},
      {"reset, then new rows under old rowids",
       [&](LocalSearchStore& s) {
         // In an emptied table SQLite can hand out the same rowids again. An index that knew its
         // rows by rowid alone could then take "fresh marker" for an old block, or still answer
         // with the old text.
         await(clearLocalPlannerDb(s.db()));
         await(s.db().insert(blockRow("x", "fresh marker")));
       },
       {"fresh marker"},
       {}},
      {"REPLACE moves a key to a new row",
       [&](LocalSearchStore& s) {
         // The new title lacks the word "marker", so the block must vanish from the results.
         // SQLite does not report the row that REPLACE removes, and an index that followed the
         // reported rows alone would go on finding the old title.
         await(s.db().run([](SqlSession& session) {
           session.execute(QStringLiteral("INSERT OR REPLACE INTO local_time_blocks (id, title, start_at, end_at, "
                                          "start_at_ms, end_at_ms, created_at, updated_at) SELECT id, 'replaced', "
                                          "start_at, end_at, start_at_ms, end_at_ms, created_at, updated_at FROM "
                                          "local_time_blocks WHERE id = 'one'"),
                           {}, TableId::LocalTimeBlocks);
         }));
       },
       {"marker two"},
       {"marker week"}},
      {"a committed transaction",
       [&](LocalSearchStore& s) {
         // The row is a named local of the coroutine, so it lives in the coroutine's frame and
         // outlasts the suspension at the insert.
         await(s.db().transaction([&](DatabaseTransaction& tx) -> QCoro::Task<> {
           const auto row = blockRow("t", "tx marker");
           co_await tx.insert(row);
         }));
       },
       {"marker one", "tx marker", "marker two"},
       {"marker week"}},
      {"a rolled-back transaction leaves nothing",
       [&](LocalSearchStore& s) {
         // Both kinds of change are undone here, an inserted block and an emptied template table.
         // The index must neither keep "tx marker" nor lose "marker week", although it may have
         // learned of the changes before the rollback.
         EXPECT_THROW(await(s.db().transaction([&](DatabaseTransaction& tx) -> QCoro::Task<> {
                        const auto row = blockRow("t", "tx marker");
                        co_await tx.insert(row);
                        const auto clearTemplates = [](SqlSession& session) {
                          session.deleteAll(TableId::LocalWeeklyTemplates);
                        };
                        co_await tx.run(clearTemplates);
                        throw std::runtime_error("abandoned");
                      })),
                      std::runtime_error);
       },
       {"marker one", "marker two"},
       {"marker week"}},
      {"another connection to the file",
       [&](LocalSearchStore& s) {
         // SQLite's update hook belongs to one connection, so the store's own hook hears nothing
         // of these writes. They have to be noticed in some other way by the time of the next
         // search.
         AppDatabase other(s.path());
         await(other.insert(blockRow("o", "other marker")));
         await(other.deleteAll(TableId::LocalWeeklyTemplates));
         await(other.close());
       },
       {"marker one", "other marker", "marker two"},
       {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    // A new store for each case keeps the writes apart and gives each one an index built from the
    // same two blocks and one template.
    LocalSearchStore store(clock, true);
    store.addBlock("one", "marker one", std::nullopt, nine.addSecs(-600), nine, "life");
    store.addBlock("two", "marker two", std::nullopt, nine.addSecs(600), nine.addSecs(1200), "life");
    store.putTemplate(weekKey(kToday), Json{{"dontForget", Json::array({Json{{"text", "marker week"}}})}});
    // The first search builds the index; the write follows.
    ASSERT_EQ(await(store.local().matchText("marker")).blocks.size(), 2);
    c.write(store);

    // The answer is held against the fixed lists and then against the plain reads. The lists are
    // needed as well: two ways that both missed the write would still agree with each other.
    const Answers a = answersFor(store, "marker");
    QStringList titles;
    for (const auto& b : a.indexed.blocks) titles << b.title;
    QStringList weekly;
    for (const auto& e : a.indexed.templateEntries) weekly << e.entry.text;
    EXPECT_EQ(titles, c.titles);
    EXPECT_EQ(weekly, c.weekly);
    EXPECT_EQ(a.indexed.blocks, a.plain.blocks);
    EXPECT_EQ(a.indexed.templateEntries, a.plain.templateEntries);
  }
}

// Equal answers alone would not show whether the index is read whole again after each change, so
// this test looks at its counters.
TEST(LocalTextIndex, IsBuiltOnceAndThenFollowsSingleRows) {
  testing::FakeClock clock(kNow);
  LocalSearchStore store(clock, true);
  store.batch([&] {
    for (int i = 0; i < 300; ++i) {
      store.addBlock(QStringLiteral("b%1").arg(i), QStringLiteral("block %1").arg(i), std::nullopt,
                     QDateTime(kToday, QTime(9, 0)).addDays(i), QDateTime(kToday, QTime(10, 0)).addDays(i), "life");
    }
  });
  // The index lives with the database session, so its counters are fetched by a function run there
  // rather than from the test directly.
  auto counters = [&] {
    return await(store.db().run([](SqlSession& s) { return s.extension<LocalTextIndex>().counters(); }));
  };
  // Calling matchText directly builds a missing index within the call. The service behaves
  // differently: its first search takes the plain reads.
  await(store.local().matchText("block"));
  await(store.local().matchText("block"));
  EXPECT_EQ(counters().blockBuilds, 1);
  EXPECT_EQ(counters().templateBuilds, 1);
  await(store.local().updateTimeBlock("b7", "renamed", "life", kNow, kNow.addSecs(60), 2));
  EXPECT_EQ(await(store.local().matchText("renamed")).blocks.size(), 1);
  EXPECT_EQ(counters().blockBuilds, 1);
  // One changed block costs one row read again, while the number of builds stays at 1 among 300
  // blocks.
  EXPECT_EQ(counters().rowsReread, 1);
  // A whole-table delete is not reported row by row: the table is read again.
  await(store.db().deleteAll(TableId::LocalTimeBlocks));
  // The search must run before the counters are read, because the table is read again on demand
  // and not at the time of the delete.
  EXPECT_TRUE(await(store.local().matchText("block")).blocks.isEmpty());
  EXPECT_EQ(counters().blockBuilds, 2);
}

// Writes by every path, issued while the index is built ahead in steps: each lands between two steps, on a
// row already read or one still to come, and the first search after the build sees all of them without
// reading a table whole again.
TEST(LocalTextIndex, ABuildAheadSeesEveryWriteThatLandsBetweenItsSteps) {
  testing::FakeClock clock(kNow);
  const QDateTime nine(kToday, QTime(9, 0));
  // Enough rows for several steps of each table.
  constexpr int kBlocks = 3 * LocalPlannerRepository::kIndexStepRows + 17;
  // A template row weighs more than a block, so fewer rows fill a step. The multiplication comes
  // first to keep the rounding loss below one row, and the 5 extra rows lift the total weight
  // above three full steps.
  constexpr int kWeeks = 3 * LocalPlannerRepository::kIndexStepRows / LocalTextIndex::kTemplateRowWeight + 5;
  const QString early = QStringLiteral("b3");                          // read by the first step
  // Block numbers start at 0, so this is the third from the end. It and the early block hold their
  // places only because fill inserts the blocks in ascending order.
  const QString late = QStringLiteral("b%1").arg(kBlocks - 3);         // read by the last
  auto blockRow = [&](const QString& id, const QString& title) {
    auto row = LocalTimeBlocksCompanion::insert(id, toIsoUtc(nine), toIsoUtc(nine.addSecs(3600)),
                                                nine.toMSecsSinceEpoch(), nine.addSecs(3600).toMSecsSinceEpoch(),
                                                QStringLiteral("c"), QStringLiteral("u"));
    row.title = title;
    return row;
  };
  struct Case {
    const char* label;
    std::function<void(LocalSearchStore&)> write;
    // The row a REPLACE removes is not reported: the search finds it missing by the row count and reads the
    // table whole, as it does for a built index.
    int blockReadsAtSearch = 0;
  };
  const std::vector<Case> cases = {
      {"create", [&](LocalSearchStore& s) { await(s.local().createTimeBlock("new marker", "life", nine, nine, 2)); }},
      {"update of a row already read",
       [&](LocalSearchStore& s) { await(s.local().updateTimeBlock(early, "early marker", "life", nine, nine, 2)); }},
      {"update of a row still to come",
       [&](LocalSearchStore& s) { await(s.local().updateTimeBlock(late, "late marker", "life", nine, nine, 2)); }},
      {"delete of a row already read and one to come",
       [&](LocalSearchStore& s) {
         await(s.db().deleteWhere(TableId::LocalTimeBlocks, "\"id\" IN (?, ?)", {early, late}));
       }},
      {"template merges, early and late weeks",
       [&](LocalSearchStore& s) {
         // The first save hits the earliest week that fill wrote, and the second the last week or
         // the one before it, depending on whether kWeeks is odd. Both rows exist already, so
         // these are merges and not inserts.
         await(s.local().saveWeeklyTemplateSection(kToday.addDays(-7 * (kWeeks / 2)), "dontForget",
                                                   Json::array({Json{{"text", "first week marker"}}})));
         await(s.local().saveWeeklyTemplateField(kToday.addDays(7 * (kWeeks / 2 - 1)), "day_1_event", "last marker"));
       }},
      {"REPLACE moves a key to a new row",
       [&](LocalSearchStore& s) {
         // Copying b3 under its own id gives the key a new row at the end of the table, while the
         // row read by the first step disappears unreported. The build can thus hold a stale row,
         // which explains the one whole read expected at the search.
         await(s.db().run([&](SqlSession& session) {
           session.execute(QStringLiteral("INSERT OR REPLACE INTO local_time_blocks (id, title, start_at, end_at, "
                                          "start_at_ms, end_at_ms, created_at, updated_at) SELECT id, 'replaced "
                                          "marker', start_at, end_at, start_at_ms, end_at_ms, created_at, updated_at "
                                          "FROM local_time_blocks WHERE id = ?"),
                           {early}, TableId::LocalTimeBlocks);
         }));
       },
       1},
      {"local reset empties the tables (no row is reported)",
       [&](LocalSearchStore& s) {
         // After the reset the table holds a single block. Rows collected by the first step must
         // be dropped, or the search would return blocks that no longer exist.
         await(clearLocalPlannerDb(s.db()));
         await(s.db().insert(blockRow("x", "fresh marker")));
       }},
      {"another connection to the file (committed at once, while the first step may be running)",
       [&](LocalSearchStore& s) {
         // This uses SQLite directly and not the store's database object, so the write does not
         // queue behind the build's steps. Copying from b5 fills the time columns with valid
         // values; columns not named, such as the status, take the table's defaults.
         SQLite::Database other(s.path().toStdString(), SQLite::OPEN_READWRITE);
         other.exec("INSERT INTO local_time_blocks (id, title, start_at, end_at, start_at_ms, end_at_ms, created_at, "
                    "updated_at) SELECT 'o', 'other marker', start_at, end_at, start_at_ms, end_at_ms, created_at, "
                    "updated_at FROM local_time_blocks WHERE id = 'b5'");
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    LocalSearchStore store(clock, true);
    Corpus corpus(7);
    fill(store, corpus, kBlocks, kWeeks);
    auto counters = [&] {
      return await(store.db().run([](SqlSession& s) { return s.extension<LocalTextIndex>().counters(); }));
    };
    // Filling the store must not build the index by itself, or the write below would meet a
    // finished index and no step would be left to land between.
    ASSERT_FALSE(store.local().isReady());
    // The build's first step is issued here; the write goes in behind it, before the second.
    QCoro::Task<> build = store.local().buildAhead();
    c.write(store);
    ASSERT_TRUE(testing::spinUntil([&] { return store.local().isReady(); }));
    // Being ready is not the same as the coroutine having ended. Awaiting it here makes sure it is
    // done before the store it works on is destroyed at the end of the round.
    await(std::move(build));
    // This snapshot is taken before any search, so later differences in the counters are due to
    // the searches alone.
    const LocalTextIndex::Counters built = counters();
    EXPECT_GT(built.buildSteps, 3);
    // A build that started over (a table emptied behind the hook's back, another connection's commit)
    // counts once, when it ends.
    EXPECT_EQ(built.blockBuilds, 1);
    EXPECT_EQ(built.templateBuilds, 1);

    // "marker" looks for what the case wrote, while the other two match corpus pieces and so check
    // that rows read in the various steps are all still there.
    for (const QString& q : {QStringLiteral("marker"), QStringLiteral("ab"), QStringLiteral("수면")}) {
      expectSameAnswers(store, q);
    }
    // Only rows written meanwhile were read again.
    EXPECT_EQ(counters().blockBuilds, built.blockBuilds + c.blockReadsAtSearch);
    EXPECT_EQ(counters().templateBuilds, built.templateBuilds);
  }
}

// The first search does not wait for an index that is not built: it takes the plain reads, and the index is
// built behind it for the next ones.
TEST(LocalTextIndex, ASearchBeforeTheIndexIsReadyTakesThePlainReadsAndStartsTheBuild) {
  testing::FakeClock clock(kNow);
  LocalSearchStore store(clock, true);
  Corpus corpus(11);
  // Six steps of blocks make the build long enough to be still under way when the first search
  // returns. With a small store it could finish early and the check for an index that is not ready
  // would fail.
  fill(store, corpus, 6 * LocalPlannerRepository::kIndexStepRows, 40);
  auto counters = [&] {
    return await(store.db().run([](SqlSession& s) { return s.extension<LocalTextIndex>().counters(); }));
  };
  PlannerSearchService indexed(std::shared_ptr<PlannerRepositoryInterface>(&store.local(), [](auto*) {}));
  PlannerSearchService plain(
      std::make_shared<PlainView>(std::shared_ptr<PlannerRepositoryInterface>(&store.local(), [](auto*) {})));

  const PlannerSearchResponse first = await(indexed.search(QStringLiteral("ab"), 1, kNow));
  EXPECT_FALSE(store.local().isReady());
  // A build is counted when it ends, so 0 here does not mean that none has started.
  EXPECT_EQ(counters().blockBuilds, 0);
  EXPECT_EQ(first, await(plain.search(QStringLiteral("ab"), 1, kNow)));

  // Nothing here calls buildAhead, so the index can become ready only if the search above started
  // the build.
  ASSERT_TRUE(testing::spinUntil([&] { return store.local().isReady(); }));
  for (const QString& q : kQueries) EXPECT_EQ(await(indexed.search(q, 1, kNow)), await(plain.search(q, 1, kNow)));
  // The whole run of queries used the one build; a count above 1 would mean that a search had read
  // the table whole again although no row had changed.
  EXPECT_EQ(counters().blockBuilds, 1);
  EXPECT_EQ(counters().templateBuilds, 1);
}

}  // namespace
}  // namespace tarvo
