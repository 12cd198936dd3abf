// The report as a PDF file: a persona's full sample cycle from a local store with and without the
// narrative, and the documents of the edge cases, read back with QPdfDocument and the poppler tools.

#include "features/cycle_report/application/cycle_report_pdf_builder.h"
#include "features/cycle_report/domain/cycle_reflection_word_frequency.h"
#include "features/cycle_report/domain/cycle_report_aggregator.h"
#include "features/cycle_report/domain/report_numbers.h"

#include "core/theme/app_fonts.h"

#include "data/local/connection/app_database.h"
#include "data/repositories/local_planner_repository.h"
#include "narrative.h"
#include "report_fixtures.h"
#include "support/async.h"

#include <gtest/gtest.h>

#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <zlib.h>

namespace tarvo {
namespace {

using testing::await;
using testing::PdfReading;
using testing::readPdf;

// The output of a poppler tool run on the file.
QString run(const QString& program, const QStringList& args) {
  // A tool that cannot be started ends in the same message as one that runs over the 60 seconds,
  // as waitForFinished returns false for both. The message takes the place of the output, so the
  // checks that read it fail and print it. What the tool writes to standard error is not returned.
  QProcess process;
  process.start(program, args);
  if (!process.waitForFinished(60000)) return QStringLiteral("<%1 did not finish>").arg(program);
  return QString::fromUtf8(process.readAllStandardOutput());
}

// Every content stream of the file, inflated.
QList<QByteArray> contentStreams(const QByteArray& pdf) {
  QList<QByteArray> streams;
  qsizetype at = 0;
  while ((at = pdf.indexOf("stream", at)) >= 0) {
    // 6 is the length of "stream". PDF puts either CR LF or a lone LF between the keyword and the
    // data; a match followed by anything else is just the word in other text, and the search goes
    // on after it.
    qsizetype begin = at + 6;
    if (pdf.mid(begin, 2) == "\r\n") {
      begin += 2;
    } else if (pdf.at(begin) == '\n') {
      begin += 1;
    } else {
      at = begin;
      continue;
    }
    const qsizetype end = pdf.indexOf("endstream", begin);
    if (end < 0) break;
    const QByteArray raw = pdf.mid(begin, end - begin);
    // uncompress needs the room in advance: 40 times the packed size plus 4096, so 1000 bytes get
    // 44096. Data that needs more, or that is not zlib data, does not give Z_OK and is left out of
    // the list.
    QByteArray out(qsizetype(raw.size()) * 40 + 4096, Qt::Uninitialized);
    uLongf length = uLongf(out.size());
    if (uncompress(reinterpret_cast<Bytef*>(out.data()), &length, reinterpret_cast<const Bytef*>(raw.constData()),
                   uLong(raw.size())) == Z_OK) {
      // length goes in as the buffer's capacity and comes back as the number of bytes written; the
      // rest of the buffer is uninitialised and has to be cut off.
      out.resize(qsizetype(length));
      // BT opens a text object, so this keeps the page contents that draw text and drops streams
      // where those letters do not occur.
      if (out.contains("BT")) streams << out;
    }
    // 9 is the length of "endstream"; stopping short of its end would find the "stream" inside it
    // as the next one.
    at = end + 9;
  }
  return streams;
}

// Matrices (Tm, cm) whose axes are not at right angles: text that was slanted.
QStringList shearedMatrices(const QByteArray& pdf) {
  QStringList sheared;
  static const QRegularExpression matrix(
      QStringLiteral(R"(([-\d.]+)\s+([-\d.]+)\s+([-\d.]+)\s+([-\d.]+)\s+([-\d.]+)\s+([-\d.]+)\s+(Tm|cm)\b)"));
  for (const QByteArray& stream : contentStreams(pdf)) {
    auto it = matrix.globalMatch(QString::fromLatin1(stream));
    while (it.hasNext()) {
      const auto m = it.next();
      const double a = m.captured(1).toDouble(), b = m.captured(2).toDouble();
      const double c = m.captured(3).toDouble(), d = m.captured(4).toDouble();
      // (a, b) and (c, d) are the directions of the two axes, and their dot product is 0 when they
      // stand at right angles. The limit grows with the determinant, so rounding at large scales
      // does not trip it. Example: "1 0 0.2 1" gives 0.2 and is listed, "12 0 0 12" gives 0 and is
      // not.
      if (std::abs(a * c + b * d) > 1e-6 * std::max(1.0, std::abs(a * d - b * c))) sheared << m.captured(0);
    }
  }
  return sheared;
}

// A local store over a SQLite file of its own.
struct LocalStore {
  LocalStore() : db(dir.filePath(QStringLiteral("tarvo_planner.sqlite"))), repo(db) {}
  // The database is closed here, while dir still exists; the members go afterwards in reverse
  // order, with the folder and its file last.
  ~LocalStore() { await(db.close()); }

  CycleReportDigest demoDigest(const QString& slug, bool korean) {
    testing::writeDemoCycle(repo, slug, Json{{"categoryLabel_impact_direct", korean ? "몰입 작업" : "Deep Work"}});
    // Saved after the demo cycle, so that a text the persona may have for this field cannot
    // replace it, and before build, which reads the store. It belongs to the third week, 14 days
    // in, and is long enough to run over a page.
    await(repo.saveWeeklyTemplateField(testing::kDemoCycleStart.addDays(14), QStringLiteral("day_2_reflection_growth"),
                                       testing::longReflection(korean)));
    return await(CycleReportAggregator(repo).build(testing::kDemoCycleStart));
  }

  // The order of these members matters: the path of db lies in dir, and repo works on db, so each
  // has to be constructed after the one above.
  QTemporaryDir dir;
  AppDatabase db;
  LocalPlannerRepository repo;
};

TEST(ReportDocument, AFullSampleCycle) {
  struct Persona {
    const char* slug;
    bool korean;
  };
  for (const Persona& persona : {Persona{"kr-developer", true}, Persona{"developer", false}}) {
    // Writing a cycle through the store takes a while: each persona's store serves both documents.
    LocalStore store;
    const CycleReportDigest digest = store.demoDigest(QString::fromLatin1(persona.slug), persona.korean);
    // More than the 48 excerpts a report shows, so the sample cycle has to be thinned by the
    // sampler, too.
    ASSERT_GT(digest.excerpts.size(), 48);
    for (const bool withNarrative : {true, false}) {
      struct {
        const char* persona;
        bool korean;
        bool narrative;
      } c{persona.slug, persona.korean, withNarrative};
      SCOPED_TRACE(std::string(c.persona) + (c.narrative ? " with narrative" : " without narrative"));
      const CategoryLabels labels = {
          {"impact_direct", c.korean ? QString::fromUtf8("몰입 작업") : QStringLiteral("Deep Work")}};
      std::optional<CycleAiNarrative> narrative;
      if (c.narrative) {
        // The backend's narrative function is called directly, without a request, on the payload
        // of this digest, so the texts fit the persona's figures and language.
        narrative = CycleAiNarrative::fromJson(standin::cycleNarrative(
            c.korean ? QStringLiteral("ko") : QStringLiteral("en"), digest.toAiPayload(labels)));
      }
      // Through the worker thread, as the screen makes it.
      const CycleReportDocument document = await(CycleReportPdfBuilder(labels).build(digest, c.korean, narrative));
      const PdfReading pdf = readPdf(document.pdf);
      ASSERT_EQ(pdf.pages, int(document.pages.pages.size()));
      for (const QSizeF& size : pdf.pageSizes) EXPECT_EQ(size, QSizeF(595, 842));

      const auto t = [&](const char* ko, const char* en) { return QString::fromUtf8(c.korean ? ko : en); };
      // The sequence: cover, time, rhythm, word clouds, feedback (with a narrative), excerpts to the end.
      EXPECT_EQ(pdf.pageOf(t("사이클 성장 리포트", "Cycle Growth Report")), 0);
      EXPECT_EQ(pdf.pageOf(t("어디에 시간을 썼을까", "Where your time went")), 1);
      EXPECT_EQ(pdf.pageOf(t("13주의 리듬", "13-week rhythm")), 2);
      EXPECT_EQ(pdf.pageOf(t("회고 언어 패턴", "Reflection language patterns")), 3);
      // -1 stands for a text found on no page. Without a narrative the feedback page is left out
      // and the excerpts move up from index 5 to 4.
      const int feedback = pdf.pageOf(t("AI 코칭 피드백", "AI coaching feedback"));
      const int excerpts = pdf.pageOf(t("이번 사이클의 기록들", "Moments from this cycle"));
      EXPECT_EQ(feedback, c.narrative ? 4 : -1);
      EXPECT_EQ(excerpts, c.narrative ? 5 : 4);
      EXPECT_GT(pdf.pages, excerpts + 1) << "the long excerpt runs over a page";

      // Key texts.
      EXPECT_EQ(pdf.pageOf(QStringLiteral("W13")), 2);
      const QString fill = formatHalfUp(digest.fillRatePercent(), 1) + QStringLiteral("%");
      EXPECT_EQ(pdf.pageOf(fill), 0) << fill.toStdString();
      EXPECT_TRUE(pdf.contains(testing::longReflectionLastSentence(c.korean)));
      EXPECT_TRUE(pdf.contains(t("몰입 작업", "Deep Work")));
      EXPECT_TRUE(pdf.pageTexts.at(2).contains(t("수면 요약", "Sleep summary")));
      const QString closing = narrative ? narrative->closing
                                        : t("다음 사이클도 함께, Tarvo Planner가 응원합니다.",
                                            "See you next cycle — Tarvo Planner is cheering you on.");
      EXPECT_EQ(pdf.count(closing), 1);
      EXPECT_EQ(pdf.pageOf(closing), pdf.pages - 1);
      if (narrative) {
        EXPECT_EQ(pdf.pageOf(narrative->summary), feedback);
        EXPECT_EQ(pdf.pageOf(narrative->timeInsight), 1);
        EXPECT_EQ(pdf.pageOf(narrative->sleepInsight), 2);
      }
      EXPECT_EQ(pdf.pageOf(t("AI 시간 패턴 인사이트", "AI time-pattern insight")), c.narrative ? 1 : -1);

      // The file as other readers see it: two embedded faces, A4, text that extracts, nothing slanted.
      // With TARVO_SCREENSHOT_DIR set the documents are kept there, for a person to look at their pages.
      const QString shots = qEnvironmentVariable("TARVO_SCREENSHOT_DIR");
      // Without the variable, both documents of a persona use the same name in the store's
      // temporary folder, and opening for writing empties the earlier one. With it, persona and
      // variant are part of the name, so the four documents of a run stay side by side.
      const QString path = shots.isEmpty()
                               ? store.dir.filePath(QStringLiteral("report.pdf"))
                               : QStringLiteral("%1/report-%2-%3.pdf")
                                     .arg(shots, QString::fromLatin1(c.persona),
                                          c.narrative ? QStringLiteral("narrative") : QStringLiteral("stats"));
      QFile file(path);
      ASSERT_TRUE(file.open(QIODevice::WriteOnly));
      file.write(document.pdf);
      file.close();
      const QString info = run(QStringLiteral("pdfinfo"), {path});
      EXPECT_TRUE(info.contains(QStringLiteral("Page size:       595 x 842 pts (A4)"))) << info.toStdString();
      EXPECT_TRUE(info.contains(QRegularExpression(QStringLiteral("Pages:\\s+%1\\n").arg(pdf.pages))));
      // The first two lines of pdffonts are the heading and a rule. After sorting, Bold comes
      // before Regular, whatever order the file lists them in.
      QStringList fonts = run(QStringLiteral("pdffonts"), {path}).split(QLatin1Char('\n'), Qt::SkipEmptyParts).mid(2);
      fonts.sort();
      ASSERT_EQ(fonts.size(), 2) << fonts.join(QLatin1Char('\n')).toStdString();
      // The name has to begin the line, so a subset tag such as "ABCDEF+" before it would fail;
      // the space shows that the name ends there.
      EXPECT_TRUE(fonts[0].startsWith(QStringLiteral("NotoSansCJKkr-Bold "))) << fonts[0].toStdString();
      EXPECT_TRUE(fonts[1].startsWith(QStringLiteral("NotoSansCJKkr-Regular "))) << fonts[1].toStdString();
      for (const QString& line : fonts) {
        // Index 4 is the "emb" column as long as the type is two words: name, "CID", "TrueType",
        // encoding, then "yes".
        EXPECT_EQ(line.split(QLatin1Char(' '), Qt::SkipEmptyParts).at(4), QStringLiteral("yes")) << "embedded";
      }
      const QString text = run(QStringLiteral("pdftotext"), {path, QStringLiteral("-")});
      EXPECT_TRUE(text.contains(QStringLiteral("W13")));
      EXPECT_TRUE(text.contains(fill));
      EXPECT_TRUE(
          PdfReading::compact(text).contains(PdfReading::compact(t("사이클 성장 리포트", "Cycle Growth Report"))));
      EXPECT_EQ(shearedMatrices(document.pdf), QStringList{});
    }
  }
}

// --- the edge cases of the page sequence ------------------------------------------------------------

CycleAiNarrative narrativeClosing(const QString& closing) {
  CycleAiNarrative n;
  n.summary = QStringLiteral("Summary of the cycle.");
  n.suggestion = QStringLiteral("Sleep more.");
  n.closing = closing;
  return n;
}

TEST(ReportDocumentEdgeCases, PageSequenceAndClosingText) {
  const QString defaultClosing = QStringLiteral("See you next cycle — Tarvo Planner is cheering you on.");
  struct Case {
    const char* label;
    int excerpts;
    std::optional<CycleAiNarrative> narrative;
    int pages;  // 0: more than the first four, not counted
    QStringList present;
    QStringList absent;
    QString lastPageText;
  };
  // The first three cases come to four pages each, but not the same ones: cover, time page and
  // rhythm, followed by a closing page or by the feedback page. Without excerpts the word clouds
  // are left out. The default closing appears when there is no narrative, or when its closing is
  // blank and excerpts follow; an empty one at the end of the feedback page leaves no closing.
  const std::vector<Case> cases = {
      {"nothing but figures: a closing page",
       0,
       std::nullopt,
       4,
       {defaultClosing, QStringLiteral("Qua parte melior es?"), QStringLiteral("In what part am I better today")},
       {QStringLiteral("Moments from this cycle"), QStringLiteral("AI coaching feedback")},
       defaultClosing},
      {"a narrative and no excerpts: its closing ends the feedback page",
       0,
       narrativeClosing(QStringLiteral("Onwards, together.")),
       4,
       {QStringLiteral("Onwards, together.")},
       {defaultClosing, QStringLiteral("Reflection language patterns")},
       QStringLiteral("Onwards, together.")},
      {"an empty narrative closing and no excerpts: no closing at all",
       0,
       narrativeClosing(QString()),
       4,
       {},
       {defaultClosing, QStringLiteral("Tarvo PlannerTarvo")},
       QStringLiteral("For your next cycle")},
      {"a blank narrative closing with excerpts: the default closes the excerpts",
       30,
       narrativeClosing(QStringLiteral("  \n ")),
       0,
       {defaultClosing, QStringLiteral("All 30 reflections")},
       {},
       defaultClosing},
      {"30 excerpts are all shown", 30, std::nullopt, 0, {QStringLiteral("All 30 reflections")}, {}, defaultClosing},
      {"120 excerpts: a balanced sample",
       120,
       std::nullopt,
       0,
       {QStringLiteral("48 of 120, balanced across weeks & fields")},
       {},
       defaultClosing},
  };
  for (const Case& c : cases) {
    CycleReportDigest d = testing::blankDigest();
    QList<int> lengths;
    // The lengths lie between 30 and 119 in a scattered order: excerpt 12 gets 30 + 84 = 114,
    // excerpt 13 gets 30 + 91 % 90 = 31. Short and long texts therefore follow one another in the
    // layout.
    for (int i = 0; i < c.excerpts; ++i) lengths << 30 + (i * 7) % 90;
    testing::addExcerpts(d, lengths);
    const auto document = CycleReportPdfBuilder({}).buildNow(d, false, c.narrative);
    const PdfReading pdf = readPdf(document.pdf);
    if (c.pages > 0) EXPECT_EQ(pdf.pages, c.pages) << c.label;
    for (const QString& s : c.present) EXPECT_TRUE(pdf.contains(s)) << c.label << ": " << s.toStdString();
    for (const QString& s : c.absent) EXPECT_FALSE(pdf.contains(s)) << c.label << ": " << s.toStdString();
    EXPECT_EQ(pdf.pageOf(c.lastPageText), pdf.pages - 1) << c.label;
    if (c.excerpts > 0) {
      // Each generated excerpt has the word "note" once, so the count of the word is the number of
      // excerpts drawn: 30 of 30, or 48 of 120.
      const int shown = pdf.count(QStringLiteral("note"));
      EXPECT_EQ(shown, std::min(c.excerpts, 48)) << c.label;
    }
  }
}

TEST(ReportDocumentEdgeCases, CoverFigures) {
  CycleReportDigest d = testing::blankDigest(QDate(2026, 1, 5));
  d.wallClockMinutes = 1000;
  d.nonSleepScheduledMinutes = 0;
  // With no scheduled minutes, sleep alone makes up the fill rate. 57.25 is an exact tie, so it
  // tells the ways of rounding apart: half up gives the 57.3 expected below, rounding to even
  // would give 57.2.
  d.totalSleepMinutes = 572.5;  // 57.25 % of the wall clock
  d.sleepDayCount = 1;
  const PdfReading pdf = readPdf(CycleReportPdfBuilder({}).buildNow(d, false, std::nullopt).pdf);
  // The compact form has no spaces, hence the run-together texts below. value(0) gives an empty
  // text if there is no page.
  const QString cover = PdfReading::compact(pdf.pageTexts.value(0));
  // The last day printed is the 91st, 90 days after the start: 5 January + 90 = 5 April.
  EXPECT_TRUE(cover.contains(QStringLiteral("2026.01.05—2026.04.05")));
  EXPECT_TRUE(cover.contains(QStringLiteral("57.3%")));
  EXPECT_TRUE(cover.contains(QStringLiteral("—TopactivityJournaled")) || cover.contains(QStringLiteral("—Topactivity")))
      << cover.toStdString();
  EXPECT_TRUE(cover.contains(QStringLiteral("CYCLE·91DAYS")));
  // Without any share (no wall-clock time left to share out) the time page says so.
  CycleReportDigest none = testing::blankDigest();
  none.wallClockMinutes = 0;
  const PdfReading korean = readPdf(CycleReportPdfBuilder({}).buildNow(none, true, std::nullopt).pdf);
  EXPECT_TRUE(korean.pageTexts.value(0).contains(QString::fromUtf8("스케줄 채움률")));
  EXPECT_TRUE(korean.pageTexts.value(1).contains(QString::fromUtf8("이 사이클에 기록된 타임블록이 없습니다.")));
  // A cycle whose whole wall clock is unscheduled (no block at all) says so too, in place of an empty pie.
  CycleReportDigest empty = testing::blankDigest();
  const PdfReading english = readPdf(CycleReportPdfBuilder({}).buildNow(empty, false, std::nullopt).pdf);
  EXPECT_TRUE(english.pageTexts.value(1).contains(QStringLiteral("No time blocks were logged in this cycle.")))
      << english.pageTexts.value(1).toStdString();
}

TEST(ReportDocumentEdgeCases, FileNameAndDates) {
  EXPECT_EQ(CycleReportPdfBuilder::fileNameFor(QDate(2026, 1, 5)), QStringLiteral("Tarvo-cycle-report-2026-01-05.pdf"));
  EXPECT_EQ(CycleReportPdfBuilder::formatDate(QDate(999, 12, 31)), QStringLiteral("999.12.31"));
  EXPECT_EQ(CycleReportPdfBuilder::fieldLabel(QStringLiteral("reflection_choice"), true),
            QString::fromUtf8("고치고 싶은 점"));
  EXPECT_EQ(CycleReportPdfBuilder::fieldLabel(QStringLiteral("reflection_next"), false), QStringLiteral("Next"));
  // A key without a label comes back unchanged, so a field the report does not know still has a
  // name to print.
  EXPECT_EQ(CycleReportPdfBuilder::fieldLabel(QStringLiteral("other"), false), QStringLiteral("other"));
}

// Hebrew and Arabic in reflections, a category label and the narrative: drawn as text, shaped, and read back
// by pdftotext in the order they were written, next to Latin and Korean as before.
TEST(ReportDocumentEdgeCases, RightToLeftTextIsKeptInItsOrder) {
  const QString hebrew = QString::fromUtf8("היום סיימתי את הפרק השני");
  const QString arabic = QString::fromUtf8("أنهيت الفصل الثاني اليوم");
  const QString hebrewLabel = QString::fromUtf8("עבודה עמוקה");
  const QString arabicInsight = QString::fromUtf8("نمت جيدا هذا الأسبوع");
  CycleReportDigest d = testing::blankDigest();
  d.excerpts << CycleReflectionExcerpt{d.cycleStart.addDays(1), QStringLiteral("reflection_wins"), hebrew}
             << CycleReflectionExcerpt{d.cycleStart.addDays(2), QStringLiteral("reflection_growth"), arabic}
             << CycleReflectionExcerpt{d.cycleStart.addDays(3), QStringLiteral("reflection_thanks"),
                                       QStringLiteral("Mixed: ") + hebrew + QString::fromUtf8(" 그리고 끝")};
  // The excerpts are appended by hand, so the counts, the number of journaled days and the word
  // frequencies are set to agree with them: three texts on three days, one for each of three
  // fields.
  d.reflectionCountsByField[QStringLiteral("reflection_wins")] = 1;
  d.reflectionCountsByField[QStringLiteral("reflection_growth")] = 1;
  d.reflectionCountsByField[QStringLiteral("reflection_thanks")] = 1;
  d.journaledDayCount = 3;
  std::vector<std::pair<QString, QString>> texts;
  for (const CycleReflectionExcerpt& e : d.excerpts) texts.emplace_back(e.fieldKey, e.text);
  d.wordFrequencyByField = CycleReflectionWordFrequency::topWordsByField(texts);
  d.categoryMinutes.insert(QStringLiteral("impact_direct"), 600);
  d.nonSleepScheduledMinutes = 600;
  CycleAiNarrative narrative = narrativeClosing(QStringLiteral("Onwards."));
  narrative.summary = QStringLiteral("Summary: ") + arabicInsight;

  const auto document =
      CycleReportPdfBuilder({{QStringLiteral("impact_direct"), hebrewLabel}}).buildNow(d, false, narrative);
  QTemporaryDir dir;
  const QString path = dir.filePath(QStringLiteral("rtl.pdf"));
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.write(document.pdf);
  file.close();
  // Without the direction marks pdftotext adds around runs; joined Arabic letters come back as their
  // presentation forms, which compatibility normalisation turns into the letters that were typed.
  QString text = run(QStringLiteral("pdftotext"), {path, QStringLiteral("-")});
  text.remove(QRegularExpression(QStringLiteral("[\\x{200E}\\x{200F}\\x{202A}-\\x{202E}\\x{2066}-\\x{2069}]")));
  text = text.normalized(QString::NormalizationForm_KC);
  // contains compares in the order of typing, so a right-to-left text that was extracted in the
  // order it appears on the page would be reversed and fail.
  for (const QString& expected : {hebrew, arabic, hebrewLabel, arabicInsight}) {
    EXPECT_TRUE(text.contains(expected)) << expected.toStdString() << "\n---\n" << text.toStdString();
  }
  for (const QString& expected :
       {QStringLiteral("Mixed:"), QString::fromUtf8("그리고 끝"), QStringLiteral("Moments from this cycle")}) {
    EXPECT_TRUE(text.contains(expected)) << expected.toStdString();
  }
  // Every right-to-left span is text, none a picture of no width.
  int pictures = 0;
  for (const DisplayPage& page : document.pages.pages) {
    for (const DisplayItem& item : page.items) {
      if (const auto* picture = std::get_if<DisplayPicture>(&item)) {
        ++pictures;
        EXPECT_GT(picture->rect.width(), 0);
      }
    }
  }
  EXPECT_EQ(pictures, 0);
}

TEST(ReportFonts, AMissingFaceIsNamed) {
  QTemporaryDir onlyRegular;
  const QString source = QDir(bundledFontFolders().last()).filePath(ReportFonts::kRegularFile);
  ASSERT_TRUE(QFile::copy(source, onlyRegular.filePath(ReportFonts::kRegularFile)));
  try {
    // The temporary folder is the one folder passed, so the bold file in the bundled ones cannot
    // fill the gap.
    ReportFonts::load({onlyRegular.path()});
    ADD_FAILURE() << "the bold face is missing";
  } catch (const ReportFontError& e) {
    EXPECT_TRUE(QString::fromUtf8(e.what()).startsWith(QStringLiteral("Noto Sans KR Bold: "))) << e.what();
  }
  // The regular file standing in for the bold one: the bold face resolves to another file.
  ASSERT_TRUE(QFile::copy(source, onlyRegular.filePath(ReportFonts::kBoldFile)));
  try {
    // The file is there under the right name this time, so load has to look at the face it gets; a
    // check for the file's presence would pass.
    ReportFonts::load({onlyRegular.path()});
    ADD_FAILURE() << "the bold face resolves to another file";
  } catch (const ReportFontError& e) {
    EXPECT_TRUE(QString::fromUtf8(e.what()).startsWith(QStringLiteral("Noto Sans KR Bold: "))) << e.what();
  }
  // The complete folders still load after the two failures, so a failed attempt leaves nothing
  // behind that stops a later one.
  EXPECT_NO_THROW(ReportFonts::load(bundledFontFolders()));
}

}  // namespace
}  // namespace tarvo
