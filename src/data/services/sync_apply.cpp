#include "data/services/sync_apply.h"

#include "data/local/connection/sql_session.h"
#include "data/local/database_errors.h"
#include "data/models/map_fields.h"
#include "data/utils/iso8601.h"
#include "platform/server_clock.h"

#include <SQLiteCpp/Exception.h>

#include <QRegularExpression>

#include <algorithm>
#include <cstdlib>

namespace tarvo::syncapply {

namespace {

const QString kDeleted = QStringLiteral("deleted");

QString jsonText(const Json& value) { return QString::fromStdString(value.dump()); }

// A text field: none when missing or null, MapTypeError for another type.
std::optional<QString> text(const Json& data, const char* key) { return mapfield::text(data, key); }

std::optional<qint64> integerOr(const Json& data, const char* key) { return mapfield::truncatedInteger(data, key); }
std::optional<double> realOr(const Json& data, const char* key) { return mapfield::real(data, key); }

// The epoch milliseconds of a block's start or end: those of its text when the text parses (a stored
// number that disagrees with the text follows the text), else the stored number, else 0. The stored number
// is read (and refused when it is no number, not finite or out of range) either way.
qint64 epochMsOf(const Json& data, const char* key, const QString& text) {
  const std::optional<qint64> stored = integerOr(data, key);
  if (const std::optional<QDateTime> t = parseIso8601(text)) return t->toMSecsSinceEpoch();
  return stored.value_or(0);
}

// The list of a field as JSON text when it is a list; none otherwise.
std::optional<QString> listText(const Json& data, const char* key) {
  auto it = data.find(key);
  if (it == data.end() || !it->is_array()) return std::nullopt;
  return jsonText(*it);
}

ApplyResult written() { return ApplyResult{ApplyOutcome::Written, {}, std::nullopt}; }
ApplyResult kept() { return ApplyResult{ApplyOutcome::Kept, {}, std::nullopt}; }
ApplyResult keptNewer(cloudlayout::CloudWrite local) {
  return ApplyResult{ApplyOutcome::KeptNewer, {}, std::move(local)};
}
ApplyResult keptNewer(std::optional<cloudlayout::CloudWrite> local) {
  if (!local) return kept();
  return keptNewer(std::move(*local));
}

// The cloud document holds what the local row's own document holds: the same value in every field of
// that document the cloud document has (a field it lacks counts as the same). The stamps are compared
// apart, as instants. Without a document of its own (local data that does not parse) the row is the same.
bool sameContent(const std::optional<cloudlayout::CloudWrite>& local, const Json& remote) {
  if (!local || !local->data.is_object() || !remote.is_object()) return true;
  for (const auto& [key, value] : local->data.items()) {
    if (key == "updatedAt") continue;
    auto it = remote.find(key);
    if (it == remote.end()) {
      if (local->mode == firestore::WriteKind::Set) return false;
      continue;
    }
    if (!sameJson(value, *it)) return false;
  }
  if (local->mode == firestore::WriteKind::Set) {
    for (const auto& [key, value] : remote.items()) {
      if (key != "updatedAt" && !local->data.contains(key)) return false;
    }
  }
  return true;
}

// The rule for an existing row with the stamp `localStamp`: nothing when the document is to be written;
// else the result: this device's echo skipped, a tie kept, or a strictly newer row kept with its document.
// A tie with other content (two devices that stamped the same instant, or fields another device's write
// merged into the document) follows the cloud: every device sees the cloud's last state, so all of them
// end on the same content, where keeping each device's own row would leave them apart for good.
template <typename LocalDocument>
std::optional<ApplyResult> keepLocal(const IncomingDocument& doc, const QString& localStamp, const QString& remote,
                                     const QString& now, LocalDocument localDocument) {
  const int order = compareStamps(localStamp, remote);
  if (order == 0) {
    if (!sameContent(localDocument(), *doc.data)) return std::nullopt;
    if (doc.echoCandidate) return ApplyResult{ApplyOutcome::SkippedEcho, {}, std::nullopt};
    return kept();
  }
  // A row stamped by a clock that ran ahead never wins over the cloud's document.
  if (order > 0 && isAheadOf(localStamp, now)) return std::nullopt;
  if (order > 0) return keptNewer(localDocument());
  return std::nullopt;
}

ApplyResult applyTimeBlock(SqlSession& s, const QString& uid, const IncomingDocument& doc, const QString& now) {
  const Json& d = *doc.data;
  const QString remote = text(d, "updatedAt").value_or(now);
  const QString status = text(d, "status").value_or(QStringLiteral("planned"));
  LocalTimeBlocksCompanion c;
  c.id = doc.id;
  c.title = text(d, "title").value_or(QString());
  c.category = text(d, "category").value_or(QString());
  c.priority = mapfield::truncatedInt32(d, "priority").value_or(5);
  const QString startAt = text(d, "startAt").value_or(now);
  const QString endAt = text(d, "endAt").value_or(now);
  c.startAt = startAt;
  c.endAt = endAt;
  c.startAtMs = epochMsOf(d, "startAtMs", startAt);
  c.endAtMs = epochMsOf(d, "endAtMs", endAt);
  c.status = status;
  c.createdAt = text(d, "createdAt").value_or(now);
  c.updatedAt = remote;

  // A cloud tombstone replaces a live block whatever the stamps; otherwise the later stamp wins.
  if (const auto local = s.selectByKey<LocalTimeBlock>(doc.id);
      local && (status != kDeleted || local->status == kDeleted)) {
    if (auto keep =
            keepLocal(doc, local->updatedAt, remote, now, [&] { return cloudlayout::timeBlockFromRow(uid, *local); })) {
      return *keep;
    }
  }
  // Inserts, or updates the named columns; the note and the calendar link stay as the row has them.
  s.upsert(c);
  return written();
}

ApplyResult applyCycle(SqlSession& s, const QString& uid, const IncomingDocument& doc, const QString& now) {
  const Json& d = *doc.data;
  const QString remote = text(d, "updatedAt").value_or(now);
  const std::optional<LocalCycle> local = s.selectByKey<LocalCycle>(doc.id);
  LocalCyclesCompanion c;
  c.id = doc.id;
  c.cycleIndex = mapfield::truncatedInt32(d, "cycleIndex").value_or(1);
  c.title = text(d, "title").value_or(QStringLiteral("Cycle"));
  c.startDate = text(d, "startDate").value_or(now);
  c.endDate = text(d, "endDate").value_or(now);
  c.status = text(d, "status").value_or(QStringLiteral("planned"));
  if (d.contains("goal")) {
    c.goal = text(d, "goal").value_or(QString());
  } else {
    c.goal = local ? local->goal : QString();
  }
  c.goalTodos = listText(d, "goalTodos").value_or(local ? local->goalTodos : QStringLiteral("[]"));
  c.habitItems = listText(d, "habitItems").value_or(local ? local->habitItems : QStringLiteral("[]"));
  c.createdAt = text(d, "createdAt").value_or(now);
  c.updatedAt = remote;

  if (local) {
    if (!isUnchangedDefaultCycle(*local)) {
      if (auto keep =
              keepLocal(doc, local->updatedAt, remote, now, [&] { return cloudlayout::cycleFromRow(uid, *local); })) {
        return *keep;
      }
    }
  }
  s.upsert(c);
  return written();
}

ApplyResult applyWeeklyTemplate(SqlSession& s, const QString& uid, const IncomingDocument& doc, const QString& now) {
  const Json& d = *doc.data;
  const QString remote = text(d, "updatedAt").value_or(now);
  const QString data = jsonText(d);
  const std::optional<LocalWeeklyTemplate> local = s.selectByKey<LocalWeeklyTemplate>(doc.id);
  if (!local) {
    auto c = LocalWeeklyTemplatesCompanion::insert(doc.id, text(d, "weekKey").value_or(doc.id),
                                                   text(d, "createdAt").value_or(now), remote);
    c.data = data;
    s.insert(c);
    return written();
  }
  if (auto keep = keepLocal(doc, local->updatedAt, remote, now,
                            [&] { return cloudlayout::weeklyTemplateFromRow(uid, *local); })) {
    return *keep;
  }
  const Json stored = Json::parse(local->data.toStdString(), nullptr, false);
  if (sameJson(stored, d)) return kept();
  LocalWeeklyTemplatesCompanion c;
  c.data = data;
  c.updatedAt = remote;
  s.updateByKey(doc.id, c);
  return written();
}

ApplyResult applySleep(SqlSession& s, const QString& uid, const IncomingDocument& doc, const QString& now) {
  const Json& d = *doc.data;
  const QString remote = text(d, "updatedAt").value_or(now);
  const double hours = realOr(d, "hours").value_or(0.0);
  const std::optional<LocalSleepData> local = s.selectByKey<LocalSleepData>(doc.id);
  if (!local) {
    auto c = LocalSleepCompanion::insert(doc.id, text(d, "date").value_or(doc.id), remote);
    c.hours = hours;
    s.insert(c);
    return written();
  }
  if (auto keep =
          keepLocal(doc, local->updatedAt, remote, now, [&] { return cloudlayout::sleepFromRow(uid, *local); })) {
    return *keep;
  }
  LocalSleepCompanion c;
  c.hours = hours;
  c.updatedAt = remote;
  s.updateByKey(doc.id, c);
  return written();
}

ApplyResult applyReview(SqlSession& s, const QString& uid, const IncomingDocument& doc, const QString& now) {
  const Json& d = *doc.data;
  const QString remote = text(d, "updatedAt").value_or(now);
  const QString data = jsonText(d);
  const std::optional<LocalReview> local = s.selectByKey<LocalReview>(doc.id);
  if (!local) {
    auto c = LocalReviewsCompanion::insert(doc.id, text(d, "cycleKey").value_or(doc.id), remote);
    c.data = data;
    s.insert(c);
    return written();
  }
  if (auto keep =
          keepLocal(doc, local->updatedAt, remote, now, [&] { return cloudlayout::reviewFromRow(uid, *local); })) {
    return *keep;
  }
  LocalReviewsCompanion c;
  c.data = data;
  c.updatedAt = remote;
  s.updateByKey(doc.id, c);
  return written();
}

TableId tableOf(const QString& collection) {
  if (collection == cloudlayout::kCycles) return TableId::LocalCycles;
  if (collection == cloudlayout::kWeeklyTemplates) return TableId::LocalWeeklyTemplates;
  if (collection == cloudlayout::kTimeBlocks) return TableId::LocalTimeBlocks;
  if (collection == cloudlayout::kSleep) return TableId::LocalSleep;
  if (collection == cloudlayout::kReviews) return TableId::LocalReviews;
  throw std::invalid_argument("not a planner collection: " + collection.toStdString());
}

}  // namespace

bool isUnchangedDefaultCycle(const LocalCycle& row) {
  return row.createdAt == row.updatedAt && row.goal.isEmpty() && row.goalTodos == QStringLiteral("[]") &&
         row.habitItems == QStringLiteral("[]") && row.status == QStringLiteral("planned");
}

std::optional<qint64> stampMicros(const QString& text) {
  const std::optional<QDateTime> instant = parseIso8601(text);
  if (!instant) return std::nullopt;
  qint64 micros = instant->toMSecsSinceEpoch() * 1000;
  // The reader keeps milliseconds; the three digits after them are the microseconds.
  static const QRegularExpression fraction(QStringLiteral(R"(\d{2}:?\d{2}:?\d{2}[.,](\d+))"));
  const QRegularExpressionMatch m = fraction.match(text);
  if (m.hasMatch()) {
    const QString digits = m.captured(1);
    if (digits.size() > 3) micros += digits.mid(3, 3).leftJustified(3, QLatin1Char('0')).toLongLong();
  }
  return micros;
}

int compareStamps(const QString& a, const QString& b) {
  const std::optional<qint64> x = stampMicros(a);
  const std::optional<qint64> y = stampMicros(b);
  if (!x || !y) return (x ? 1 : 0) - (y ? 1 : 0);
  return *x < *y ? -1 : (*x > *y ? 1 : 0);
}

bool isAheadOf(const QString& stamp, const QString& now) {
  const std::optional<qint64> t = stampMicros(stamp);
  const std::optional<qint64> n = stampMicros(now);
  return t && n && *t - *n > kFutureStampLimitMs * 1000;
}

bool cloudDocumentWins(const QString& collection, const Json& cloud, const Json& written, const QString& now) {
  if (!cloudlayout::plannerCollections().contains(collection) || !cloud.is_object() || !written.is_object()) {
    return false;
  }
  auto textOf = [](const Json& map, const char* key) -> std::optional<QString> {
    auto it = map.find(key);
    if (it == map.end() || !it->is_string()) return std::nullopt;
    return QString::fromStdString(it->get<std::string>());
  };
  const std::optional<QString> stamp = textOf(written, "updatedAt");
  if (!stamp) return false;
  // A stamp made by a clock that ran ahead never wins, on either side.
  if (isAheadOf(*stamp, now)) return true;
  const QString cloudStamp = textOf(cloud, "updatedAt").value_or(now);
  if (isAheadOf(cloudStamp, now)) return false;
  return compareStamps(cloudStamp, *stamp) > 0;
}

namespace {

// The stamp fields of planner documents, with their local columns.
struct StampField {
  const char* field;
  const char* column;
};
constexpr StampField kStampFields[] = {{"updatedAt", "updated_at"}, {"createdAt", "created_at"}};

std::optional<QString> textField(const Json& map, const char* key) {
  auto it = map.find(key);
  if (it == map.end() || !it->is_string()) return std::nullopt;
  return QString::fromStdString(it->get<std::string>());
}

}  // namespace

Json stampsSetRight(const QString& collection, const Json& written, const QString& now, qint64 offsetMs,
                    bool clockUnverified) {
  Json replaced = Json::object();
  if (!cloudlayout::plannerCollections().contains(collection) || !written.is_object()) return replaced;
  const std::optional<QString> updated = textField(written, "updatedAt");
  const bool wrongClock = clockUnverified && std::llabs(offsetMs) > ServerClock::kToleranceMs;
  for (const StampField& f : kStampFields) {
    const std::optional<QString> stamp = textField(written, f.field);
    const std::optional<qint64> micros = stamp ? stampMicros(*stamp) : std::nullopt;
    if (!micros) continue;
    if (!isAheadOf(*stamp, now) && !(wrongClock && stamp == updated)) continue;
    const QString moved =
        cloudlayout::utcStamp(QDateTime::fromMSecsSinceEpoch(*micros / 1000 + offsetMs, Qt::UTC));
    if (!isAheadOf(moved, now)) replaced[f.field] = moved.toStdString();
  }
  return replaced;
}

void restampRow(SqlSession& session, const QString& collection, const QString& id, const Json& written,
                const Json& replaced) {
  if (!cloudlayout::plannerCollections().contains(collection) || !replaced.is_object()) return;
  const TableId table = tableOf(collection);
  const TableInfo& info = tableInfo(table);
  for (const StampField& f : kStampFields) {
    const std::optional<QString> from = textField(written, f.field);
    const std::optional<QString> to = textField(replaced, f.field);
    const QString column = QString::fromLatin1(f.column);
    const bool hasColumn = std::any_of(info.columns.begin(), info.columns.end(),
                                       [&](const ColumnInfo& c) { return c.name == column; });
    if (!from || !to || !hasColumn) continue;
    session.execute(QStringLiteral("UPDATE %1 SET %2 = ? WHERE %3 = ? AND %2 = ?")
                        .arg(quoteIdentifier(info.name), quoteIdentifier(column), quoteIdentifier(info.key().name)),
                    {*to, id, *from}, table);
  }
}

ApplyResult apply(SqlSession& session, const QString& uid, const IncomingDocument& document, const QString& now) {
  if (!document.readError.isEmpty()) return ApplyResult{ApplyOutcome::Skipped, document.readError, std::nullopt};
  const TableId table = tableOf(document.collection);
  if (!document.data) {
    // Removed in the cloud: the row goes, whatever its stamp (no row is no error).
    session.deleteWhere(table, QStringLiteral("\"id\" = ?"), {document.id});
    return written();
  }
  try {
    mapfield::requireMap(*document.data);
    switch (table) {
      case TableId::LocalCycles: return applyCycle(session, uid, document, now);
      case TableId::LocalWeeklyTemplates: return applyWeeklyTemplate(session, uid, document, now);
      case TableId::LocalTimeBlocks: return applyTimeBlock(session, uid, document, now);
      case TableId::LocalSleep: return applySleep(session, uid, document, now);
      case TableId::LocalReviews: return applyReview(session, uid, document, now);
      case TableId::LocalExternalSyncQueue: break;
    }
  } catch (const DatabaseError&) {
    throw;
  } catch (const SQLite::Exception&) {
    throw;  // storage errors end the whole piece of work
  } catch (const std::exception& e) {
    // A value the records do not take (MapTypeError names the field and the type, never the value).
    return ApplyResult{ApplyOutcome::Skipped, QString::fromUtf8(e.what()), std::nullopt};
  }
  return kept();
}

std::vector<ApplyResult> applyAll(SqlSession& session, const QString& uid,
                                  const std::vector<IncomingDocument>& documents, const QString& now) {
  std::vector<ApplyResult> results;
  results.reserve(documents.size());
  for (const auto& doc : documents) results.push_back(apply(session, uid, doc, now));
  return results;
}

}  // namespace tarvo::syncapply
