/*
 * Makes one edit of a randomly chosen kind, hides the counter in the value it writes, and reads
 * that counter back from a stored row. The returned path names the row, and its prefix later tells
 * the reader which field to look in, so a new kind of edit needs a change on both sides. Edits go
 * through the given repository, while block ids come from the local one.
 */
#include "support/random_edits.h"

#include "data/repositories/local_planner_repository.h"
#include "data/services/cloud_document_layout.h"

namespace tarvo::testing {

namespace {

QDateTime at(QDate d, int h) { return QDateTime(d, QTime(h, 0)); }

// The base of all dates here; blocks and sleep hours stay within the seven days from it.
const QDate kMonday(2026, 3, 30);

}  // namespace

QCoro::Task<EditDone> randomEdit(std::shared_ptr<PlannerRepositoryInterface> repository,
                                 std::shared_ptr<LocalPlannerRepository> local, QRandomGenerator* random,
                                 qint64 counter, std::set<QString>* issuedDeletions) {
  // Counter 42 becomes "c42", the form counterOf takes apart again.
  const QString value = QStringLiteral("c") + QString::number(counter);
  QCoro::Task<QList<PlannerTimeBlock>> readLive =
      local->getTimeBlocksForRange(at(kMonday, 0), at(kMonday.addDays(7), 0));
  const QList<PlannerTimeBlock> live = co_await readLive;
  int kind = static_cast<int>(random->bounded(7));
  // Updating and deleting need an existing block; with none they turn into a creation, so the
  // picks below never index an empty list.
  if (live.isEmpty() && (kind == 1 || kind == 2)) kind = 0;
  const QDate day = kMonday.addDays(static_cast<int>(random->bounded(7)));
  switch (kind) {
    case 0: {
      // Starts fall on 8 to 17 o'clock and the end is 19, so a block always ends after it starts;
      // the priority is 1 to 10.
      QCoro::Task<> create = repository->createTimeBlock(value, QStringLiteral("growth"),
                                                         at(day, 8 + static_cast<int>(random->bounded(10))),
                                                         at(day, 19), 1 + static_cast<int>(random->bounded(10)));
      co_await create;
      // Creating gives back no id, so the block is looked up by its title. The exact comparison
      // below matters because a text search for "c1" may also find "c12".
      QCoro::Task<QList<PlannerTimeBlock>> found = local->searchTimeBlocksByText(value);
      const QList<PlannerTimeBlock> blocks = co_await found;
      QString id;
      for (const auto& b : blocks) {
        if (b.title == value) id = b.id;
      }
      co_return EditDone{counter, QStringLiteral("timeBlocks/") + id, false};
    }
    case 1: {
      const QString id = live[static_cast<qsizetype>(random->bounded(static_cast<quint32>(live.size())))].id;
      QCoro::Task<> update = repository->updateTimeBlock(id, value, QStringLiteral("life"), at(day, 9), at(day, 10), 3);
      co_await update;
      co_return EditDone{counter, QStringLiteral("timeBlocks/") + id, false};
    }
    case 2: {
      const QString id = live[static_cast<qsizetype>(random->bounded(static_cast<quint32>(live.size())))].id;
      if (issuedDeletions) issuedDeletions->insert(QStringLiteral("timeBlocks/") + id);
      QCoro::Task<> remove = repository->deleteTimeBlock(id);
      co_await remove;
      co_return EditDone{counter, QStringLiteral("timeBlocks/") + id, true};
    }
    case 3: {
      // The counter, not the generator, picks the day: counter 10 gives 10 % 7 = 3, so 2 April,
      // with 10.0 hours. The hours are just the carrier of the counter here, not a likely night's
      // sleep.
      const QDate sleepDay = kMonday.addDays(static_cast<int>(counter % 7));
      QCoro::Task<> sleep = repository->setSleepHoursForDay(sleepDay, static_cast<double>(counter));
      co_await sleep;
      co_return EditDone{counter, QStringLiteral("sleep/") + cloudlayout::dateKey(sleepDay), false};
    }
    case 4: {
      // Rotates over three weeks, so rows are overwritten often: counter 5 gives the week of 13
      // April.
      const QDate week = kMonday.addDays(7 * static_cast<int>(counter % 3));
      QCoro::Task<> save = repository->saveWeeklyTemplateField(week, QStringLiteral("note"), value);
      co_await save;
      co_return EditDone{counter, QStringLiteral("weeklyTemplates/") + cloudlayout::dateKey(week), false};
    }
    case 5: {
      // Alternates between two starts 91 days (13 weeks) apart: even counters use 30 March, odd
      // ones 29 June.
      const QDate start = kMonday.addDays(91 * static_cast<int>(counter % 2));
      QCoro::Task<> save = repository->saveReviewData(start, Json{{"answer", toStd(value)}});
      co_await save;
      co_return EditDone{counter, QStringLiteral("reviews/") + cloudlayout::dateKey(start), false};
    }
    default: {
      // The goal is saved on an existing cycle, so the cycle is ensured first; the edit counts as
      // done only after both calls.
      QCoro::Task<> ensure = repository->ensureCycleExists(1, kMonday);
      co_await ensure;
      QCoro::Task<> save = repository->saveCycleGoal(QStringLiteral("cycle_1"), value);
      co_await save;
      co_return EditDone{counter, QStringLiteral("cycles/cycle_1"), false};
    }
  }
}

quint32 syncSeedFromEnvironment() {
  bool ok = false;
  const quint32 seed = qEnvironmentVariable("TARVO_SYNC_SEED").toUInt(&ok);
  // An unset variable or text that is no unsigned number leaves ok false; "0" is a valid seed and
  // is kept.
  return ok ? seed : QRandomGenerator::global()->generate();
}

// The path's prefix selects the field, and the row must contain that field, since looking up a key
// in a const Json does not add it. A value of another type, or text without the leading "c", gives
// -1.
qint64 counterOf(const QString& path, const Json& row) {
  auto number = [](const Json& v) -> qint64 {
    if (!v.is_string()) return -1;
    const QString text = QString::fromStdString(v.get<std::string>());
    return text.startsWith(QLatin1Char('c')) ? text.mid(1).toLongLong() : -1;
  };
  if (path.startsWith(QStringLiteral("timeBlocks/"))) return number(row["title"]);
  if (path.startsWith(QStringLiteral("cycles/"))) return number(row["goal"]);
  if (path.startsWith(QStringLiteral("sleep/"))) {
    // Sleep rows hold the counter as a plain number, so 10.0 gives 10.
    return row["hours"].is_number() ? static_cast<qint64>(row["hours"].get<double>()) : -1;
  }
  if (path.startsWith(QStringLiteral("weeklyTemplates/"))) return number(row["data"]["note"]);
  // Whatever matched no prefix above is read as a review row.
  return number(row["data"]["answer"]);
}

}  // namespace tarvo::testing
