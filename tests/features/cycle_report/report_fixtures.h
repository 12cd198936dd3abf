#pragma once

// Fixtures of the report tests: a persona's sample cycle written into a planner store, digests made to
// order, and the text and page sizes of a PDF as a reader sees them.

#include "data/repositories/planner_repository_interface.h"
#include "data/utils/iso8601.h"
#include "data/utils/planner_date_utils.h"
#include "demo_data.h"
#include "features/cycle_report/domain/cycle_report_digest.h"
#include "features/cycle_report/domain/reflection_fields.h"
#include "support/async.h"

#include <QBuffer>
#include <QPdfDocument>
#include <QPdfSelection>
#include <QRegularExpression>
#include <QSizeF>
#include <QStringList>

#include <memory>

namespace tarvo::testing {

// A report cycle that starts on a Monday, with the stand-in's sample weeks up to the last day of its
// twelfth week.
inline const QDate kDemoCycleStart(2026, 3, 30);
inline QDate demoToday() { return kDemoCycleStart.addDays(83); }

// Writes a persona's sample planner into a store through the repository contract: weekly templates (texts
// and sections), time blocks, sleep hours and the user settings (with `settings` merged over them).
inline void writeDemoCycle(PlannerRepositoryInterface& repo, const QString& slug, const Json& settings = {}) {
  standin::DemoPersona persona;
  persona.slug = slug;
  persona.uid = QStringLiteral("demo-uid-") + slug;
  persona.email = slug + QStringLiteral("@demo.invalid");
  const auto docs = standin::demoDocuments(persona, demoToday(), QDateTime(demoToday(), QTime(6, 0)));
  for (const standin::DemoDocument& doc : docs) {
    const QStringList parts = doc.path.split(QLatin1Char('/'));
    if (parts.size() == 2) {
      Json merged = doc.fields.value("settings", Json::object());
      if (settings.is_object()) merged.update(settings);
      await(repo.saveUserSettings(merged));
      continue;
    }
    const QString collection = parts.value(2);
    const QString id = parts.value(3);
    if (collection == QLatin1String("weeklyTemplates")) {
      const QDate week = QDate::fromString(id, QStringLiteral("yyyy-MM-dd"));
      Json texts = Json::object();
      for (const auto& [key, value] : doc.fields.items()) {
        if (key == "weekKey" || key == "createdAt" || key == "updatedAt") continue;
        if (value.is_string()) {
          texts[key] = value;
        } else if (value.is_array()) {
          await(repo.saveWeeklyTemplateSection(week, toQ(key), value));
        }
      }
      await(repo.saveWeeklyTemplateFields(week, texts));
    } else if (collection == QLatin1String("timeBlocks")) {
      const Json& f = doc.fields;
      await(repo.createTimeBlock(toQ(f.at("title").get<std::string>()), toQ(f.at("category").get<std::string>()),
                                 *parseIso8601(toQ(f.at("startAt").get<std::string>())),
                                 *parseIso8601(toQ(f.at("endAt").get<std::string>())), f.at("priority").get<int>()));
    } else if (collection == QLatin1String("sleep")) {
      await(repo.setSleepHoursForDay(QDate::fromString(id, QStringLiteral("yyyy-MM-dd")),
                                     doc.fields.at("hours").get<double>()));
    }
  }
}

// A reflection long enough to run over a page, ending in a sentence the tests look for.
inline QString longReflection(bool korean) {
  QString text;
  for (int i = 1; i <= 40; ++i) {
    text += korean
                ? QStringLiteral("오늘 %1번째 문단에서는 긴 회고를 적어 두었고 이 문장은 페이지를 넘기기 위한 것이다. ")
                      .arg(i)
                : QStringLiteral("Paragraph %1 of a long evening note that should flow over to the next page. ").arg(i);
  }
  text += korean ? QStringLiteral("마지막 문장까지 잘리지 않고 남아 있다.")
                 : QStringLiteral("The very last sentence survives intact.");
  return text;
}

inline QString longReflectionLastSentence(bool korean) {
  return korean ? QStringLiteral("마지막 문장까지 잘리지 않고 남아 있다.")
                : QStringLiteral("The very last sentence survives intact.");
}

// A digest without any data for the cycle of 5 January 2026.
inline CycleReportDigest blankDigest(QDate start = QDate(2026, 1, 5)) {
  CycleReportDigest d;
  d.cycleStart = start;
  d.cycleEnd = start.addDays(91);
  d.wallClockMinutes = 91 * 1440;
  for (const QString& f : reflectionFieldKeys()) d.reflectionCountsByField.insert(f, 0);
  return d;
}

// Excerpts of given lengths, one a day from the cycle start, fields in turn; word counts follow.
inline void addExcerpts(CycleReportDigest& d, const QList<int>& lengths) {
  for (int i = 0; i < lengths.size(); ++i) {
    const QString field = reflectionFieldKeys().at(i % 6);
    QString text = QStringLiteral("note%1 ").arg(i);
    while (text.size() < lengths[i]) text += QStringLiteral("word ");
    text = text.left(lengths[i]);
    d.excerpts << CycleReflectionExcerpt{d.cycleStart.addDays(i % 91), field, text};
    d.reflectionCountsByField[field] += 1;
  }
  d.journaledDayCount = std::min<int>(int(lengths.size()), 91);
}

// What a reader of the PDF sees.
struct PdfReading {
  int pages = 0;
  QList<QSizeF> pageSizes;
  QStringList pageTexts;
  // Index of the first page whose text contains the needle, or -1. White space is ignored on both sides:
  // lines may break between any two Hangul syllables.
  int pageOf(const QString& needle) const {
    for (int i = 0; i < pageTexts.size(); ++i) {
      if (compact(pageTexts[i]).contains(compact(needle))) return i;
    }
    return -1;
  }
  // The needle occurs somewhere in the document (also across a page break).
  bool contains(const QString& needle) const { return compact(pageTexts.join(QString())).contains(compact(needle)); }
  int count(const QString& needle) const { return int(compact(pageTexts.join(QString())).count(compact(needle))); }

  static QString compact(QString text) {
    text.remove(QRegularExpression(QStringLiteral("\\s+")));
    return text;
  }
};

inline PdfReading readPdf(const QByteArray& bytes) {
  PdfReading reading;
  QBuffer buffer;
  buffer.setData(bytes);
  buffer.open(QIODevice::ReadOnly);
  QPdfDocument doc;
  doc.load(&buffer);
  spinUntil([&] { return doc.status() == QPdfDocument::Status::Ready || doc.status() == QPdfDocument::Status::Error; });
  if (doc.status() != QPdfDocument::Status::Ready) return reading;
  reading.pages = doc.pageCount();
  for (int i = 0; i < reading.pages; ++i) {
    reading.pageSizes << doc.pagePointSize(i);
    reading.pageTexts << doc.getAllText(i).text();
  }
  return reading;
}

}  // namespace tarvo::testing
