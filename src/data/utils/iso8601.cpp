/*
 * Turns date-times into ISO-8601 text and reads such text back. Writing converts to UTC or local
 * time first and then formats the bare fields. Reading tries the exact stored form by character
 * position and falls back to a regular expression, whose fields are summed into a day and a time
 * of day that may carry over. rolledDate and localDateTime then settle out-of-range dates and
 * skipped wall times.
 */
#include "data/utils/iso8601.h"

#include <QRegularExpression>

namespace tarvo {
namespace {

constexpr qint64 kMsPerDay = 24LL * 60 * 60 * 1000;

// Rounds towards minus infinity where C++ division rounds towards zero: floorDiv(-1, 12) is -1,
// not 0. The carries below need this so that the remainder is not negative.
qint64 floorDiv(qint64 a, qint64 b) {
  qint64 q = a / b;
  if ((a % b != 0) && ((a < 0) != (b < 0))) --q;
  return q;
}

QString pad(qint64 value, int width) { return QString::number(value).rightJustified(width, QLatin1Char('0')); }

QString yearText(int year) {
  // Widened before negation, since the lowest int has no positive counterpart in int. Year -44
  // becomes "-0044" and 12026 becomes "+012026".
  const qint64 abs = year < 0 ? -qint64(year) : year;
  if (abs <= 9999) return (year < 0 ? QStringLiteral("-") : QString()) + pad(abs, 4);
  return (year < 0 ? QStringLiteral("-") : QStringLiteral("+")) + pad(abs, 6);
}

QString fieldsText(const QDate& d, const QTime& t) {
  return yearText(astronomicalYear(d)) + QLatin1Char('-') + pad(d.month(), 2) + QLatin1Char('-') + pad(d.day(), 2) +
         QLatin1Char('T') + pad(t.hour(), 2) + QLatin1Char(':') + pad(t.minute(), 2) + QLatin1Char(':') +
         pad(t.second(), 2) + QLatin1Char('.') + pad(t.msec(), 3);
}

}  // namespace

QDateTime localDateTime(const QDate& date, const QTime& time) {
  QDateTime local(date, time, Qt::LocalTime);
  if (local.isValid()) return local;
  // The skipped wall time is read as if it were UTC, and the offset is sampled a day earlier to
  // get the one before the change. With clocks going from +1 h to +2 h at 02:00, 02:30 becomes
  // 01:30 UTC, which reads 03:30 local.
  const qint64 asUtc = QDateTime(date, time, Qt::UTC).toMSecsSinceEpoch();
  const int offsetBefore = QDateTime::fromMSecsSinceEpoch(asUtc - kMsPerDay, Qt::LocalTime).offsetFromUtc();
  return QDateTime::fromMSecsSinceEpoch(asUtc - offsetBefore * 1000LL, Qt::LocalTime);
}

int astronomicalYear(const QDate& date) {
  const int y = date.year();
  return y < 0 ? y + 1 : y;
}

QDate rolledDate(qint64 year, qint64 month, qint64 day) {
  // Month 0 gives m0 = -1, so the year drops by one and m becomes 12.
  const qint64 m0 = month - 1;
  const qint64 y = year + floorDiv(m0, 12);
  const qint64 m = m0 - floorDiv(m0, 12) * 12 + 1;
  // Keeps the narrowing to int below in range; the invalid date returned here makes parseIso8601
  // give nothing.
  if (y > 2000000000LL || y < -2000000000LL) return {};
  const int qtYear = y <= 0 ? int(y) - 1 : int(y);
  return QDate(qtYear, int(m), 1).addDays(day - 1);
}

QString toIsoUtc(const QDateTime& t) {
  const QDateTime u = t.toUTC();
  return fieldsText(u.date(), u.time()) + QLatin1Char('Z');
}

QString toIsoLocal(const QDateTime& t) {
  const QDateTime l = t.toLocalTime();
  return fieldsText(l.date(), l.time());
}

QString toIso8601(const QDateTime& t) { return t.timeSpec() == Qt::UTC ? toIsoUtc(t) : toIsoLocal(t); }

QString nowIso(const Clock& clock) { return toIsoUtc(clock.now()); }

namespace {

// The form every stored stamp has, "2026-03-30T00:00:00.000Z", with every field in range: read directly.
// Anything else (other forms, fields that roll over) is left to the general reader, which gives the same
// result for this form.
std::optional<QDateTime> parseStoredUtcForm(const QString& text) {
  if (text.size() != 24) return std::nullopt;
  const QChar* c = text.constData();
  auto digits = [c](int from, int count, int& out) {
    out = 0;
    for (int i = from; i < from + count; ++i) {
      const char16_t u = c[i].unicode();
      if (u < u'0' || u > u'9') return false;
      out = out * 10 + (u - u'0');
    }
    return true;
  };
  if (c[4] != u'-' || c[7] != u'-' || c[10] != u'T' || c[13] != u':' || c[16] != u':' || c[19] != u'.' ||
      c[23] != u'Z') {
    return std::nullopt;
  }
  int year, month, day, hour, minute, second, msec;
  if (!digits(0, 4, year) || !digits(5, 2, month) || !digits(8, 2, day) || !digits(11, 2, hour) ||
      !digits(14, 2, minute) || !digits(17, 2, second) || !digits(20, 3, msec)) {
    return std::nullopt;
  }
  // The month is tested first because daysInMonth depends on it. Year 0000 makes an invalid QDate
  // with 0 days, so it fails here and goes to the general reader.
  if (month < 1 || month > 12 || day < 1 || day > QDate(year, month, 1).daysInMonth() || hour > 23 || minute > 59 ||
      second > 59) {
    return std::nullopt;
  }
  return QDateTime(QDate(year, month, day), QTime(hour, minute, second, msec), Qt::UTC);
}

}  // namespace

std::optional<QDateTime> parseIso8601(const QString& text) {
  if (auto stored = parseStoredUtcForm(text)) return stored;
  // The greedy year gives digits back when hyphens are absent: "20260330" first tries 202603 and
  // settles on 2026, 03, 30. The zone group sits inside the time group, so a date alone cannot
  // carry a zone.
  static const QRegularExpression re(QStringLiteral(R"(^([+-]?\d{4,6})-?(\d\d)-?(\d\d))"
                                                    R"((?:[ T](\d\d)(?::?(\d\d)(?::?(\d\d)(?:[.,](\d+))?)?)?)"
                                                    R"(([zZ]|([+-])(\d\d)(?::?(\d\d))?)?)?$)"));
  const auto m = re.match(text);
  if (!m.hasMatch()) return std::nullopt;

  const qint64 year = m.captured(1).toLongLong();
  const qint64 month = m.captured(2).toLongLong();
  const qint64 day = m.captured(3).toLongLong();
  const qint64 hour = m.captured(4).isEmpty() ? 0 : m.captured(4).toLongLong();
  const qint64 minute = m.captured(5).isEmpty() ? 0 : m.captured(5).toLongLong();
  const qint64 second = m.captured(6).isEmpty() ? 0 : m.captured(6).toLongLong();
  qint64 msec = 0;
  // A fraction of "5" is padded to 500 and "123456" is cut to 123.
  if (!m.captured(7).isEmpty()) msec = m.captured(7).left(3).leftJustified(3, QLatin1Char('0')).toLongLong();

  const bool hasZone = !m.captured(8).isEmpty();
  qint64 offsetMinutes = 0;
  if (!m.captured(9).isEmpty()) {
    offsetMinutes = m.captured(10).toLongLong() * 60 + (m.captured(11).isEmpty() ? 0 : m.captured(11).toLongLong());
    if (m.captured(9) == QLatin1String("-")) offsetMinutes = -offsetMinutes;
  }

  // Time of day may roll into following days (hour 24, minute 60, ...).
  qint64 msOfDay = ((hour * 60 + minute - offsetMinutes) * 60 + second) * 1000 + msec;
  // 00:30+02:00 gives -5,400,000 ms: a carry of -1 day and 81,000,000 ms left, which is 22:30 the
  // day before. The remainder lies in 0..86,399,999, so it fits the int cast and QTime.
  const qint64 carryDays = floorDiv(msOfDay, kMsPerDay);
  msOfDay -= carryDays * kMsPerDay;

  const QDate date = rolledDate(year, month, day + carryDays);
  if (!date.isValid()) return std::nullopt;
  const QTime time = QTime::fromMSecsSinceStartOfDay(int(msOfDay));
  QDateTime result = hasZone ? QDateTime(date, time, Qt::UTC) : localDateTime(date, time);
  if (!result.isValid()) return std::nullopt;
  return result;
}

}  // namespace tarvo
