// The end-of-cycle report of a dense cycle (10 blocks a day, sleep every night, six reflections of 300 to
// 600 characters a day, a narrative): from the digest to the PDF's bytes, next to the same pages' text
// lines drawn at their recorded positions without measuring or wrapping, in the same run; peak memory
// growth and file size as counters. Also the digest read from a local store, next to raw SQLite
// statements reading the same rows.

#include "data/local/connection/app_database.h"
#include "data/repositories/local_planner_repository.h"
#include "data/utils/iso8601.h"
#include "data/utils/planner_date_utils.h"
#include "features/cycle_report/application/cycle_report_pdf_builder.h"
#include "features/cycle_report/application/report_fonts.h"
#include "features/cycle_report/domain/cycle_report_aggregator.h"
#include "features/cycle_report/domain/reflection_fields.h"

#include "support/async.h"

#include <benchmark/benchmark.h>

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>
#include <SQLiteCpp/Transaction.h>

#include <QBuffer>
#include <QFile>
#include <QGuiApplication>
#include <QPainter>
#include <QPdfWriter>
#include <QTemporaryDir>

#include <memory>

using namespace tarvo;
using tarvo::testing::await;

namespace {

// Day 0 of the data. The cycle's 91 days run from 2026-03-30 to 2026-06-28, and the templates,
// blocks, sleep rows and the baseline's query bounds are all offsets from this date.
const QDate kStart(2026, 3, 30);  // a Monday

const char* kSentences[] = {
    "오늘은 프로젝트에서 중요한 회의를 마쳤고 팀과 함께 다음 단계를 정리했다. ",
    "아침 운동을 빼먹지 않았고 점심 뒤에는 짧게 산책하며 머리를 식혔다. ",
    "Finished the API refactor and shipped two fixes before the weekly demo. ",
    "가족과 저녁을 먹으며 이번 주에 있었던 일을 이야기했고 감사한 마음이 들었다. ",
    "책을 삼십 페이지 읽고 중요한 문장을 노트에 옮겨 적었다. ",
    "Kept both deep-work blocks free of meetings and answered beta feedback. ",
};
// A day's ten blocks take each entry once, in an order that shifts by one a day. "growth" and
// "life" are listed twice, so they get two blocks a day and the others one.
const char* kCategories[] = {"impact_direct", "impact_indirect", "growth",      "life",   "relationship",
                             "dream",         "dark_gray",       "brown_mocha", "growth", "life"};

// Text that depends on nothing but its arguments, so runs are comparable. For day 1, field 2 the
// length is 300 + (37 + 106) % 301 = 443; the sentences start at index 3 and go round the table
// until the text is long enough, and the cut may fall inside a sentence.
QString reflection(int day, int field) {
  QString text;
  const int length = 300 + (day * 37 + field * 53) % 301;
  for (int i = day + field; text.size() < length; ++i) text += QString::fromUtf8(kSentences[i % 6]);
  return text.left(length);
}

// The weekly templates, blocks and sleep hours of the dense cycle.
struct DenseCycle {
  // Keyed by weekKey of the week's Monday; each value holds that week's 42 reflections.
  WeeklyTemplates templates;
  QList<PlannerTimeBlock> blocks;
  SleepHours sleep;

  DenseCycle() {
    for (int week = 0; week < 13; ++week) {
      Json tpl = Json::object();
      for (int d = 1; d <= 7; ++d) {
        // Day of the cycle, from 0: week 2 with d = 3 gives 16. The JSON keys use the weekday d,
        // from 1 to 7, while the text varies with the cycle day.
        const int day = week * 7 + d - 1;
        for (int f = 0; f < 6; ++f) {
          tpl[toStd(QStringLiteral("day_%1_").arg(d) + reflectionFieldKeys().at(f))] = toStd(reflection(day, f));
        }
      }
      templates.insert(weekKey(kStart.addDays(week * 7)), tpl);
    }
    for (int day = 0; day < 91; ++day) {
      const QDate date = kStart.addDays(day);
      for (int b = 0; b < 10; ++b) {
        PlannerTimeBlock block;
        block.id = QStringLiteral("b-%1-%2").arg(day).arg(b);
        block.title = QStringLiteral("Block %1").arg(b);
        block.category = QString::fromLatin1(kCategories[(day + b) % 10]);
        // Local time, stored as UTC. Day 5, block 3 runs from 11:15 to 12:00: starts are an hour
        // apart and blocks last 45 minutes, so a day's blocks never overlap.
        block.startAt = QDateTime(date, QTime(8 + b, (day % 4) * 15)).toUTC();
        block.endAt = block.startAt.addSecs(45 * 60);
        block.status = QStringLiteral("planned");
        blocks << block;
      }
      // The night goes into the same list as an eleventh block of the day, which makes 91 * 11 =
      // 1,001 blocks.
      PlannerTimeBlock night;
      night.id = QStringLiteral("sleep-%1").arg(day);
      night.title = QStringLiteral("Sleep");
      night.category = QStringLiteral("_managed_sleep_");
      night.startAt = QDateTime(date, QTime(23, 0)).toUTC();
      // From 6 to 8 hours in quarter-hour steps. It must agree with the sleep hours inserted
      // below: day 4 gives 21600 + 3600 seconds, ending at 06:00, and 6.0 + 4 * 0.25 = 7.0 hours.
      night.endAt = night.startAt.addSecs(qint64(6 * 3600 + (day % 9) * 900));
      night.status = QStringLiteral("planned");
      blocks << night;
      sleep.insert(weekKey(date), 6.0 + (day % 9) * 0.25);
    }
  }
};

// Built on the first call and then shared by reference, so the digest and the local store come
// from the same data.
const DenseCycle& dense() {
  static const DenseCycle cycle;
  return cycle;
}

// The figures in these sentences are literals, not taken from the digest; a change to DenseCycle
// does not change them.
CycleAiNarrative narrative() {
  CycleAiNarrative n;
  n.summary = QString::fromUtf8(
      "이번 사이클 91일 중 91일을 기록했고, 총 682시간을 계획했습니다. 가장 많은 시간을 쓴 영역은 "
      "Cyber Cyan입니다. 꾸준한 기록이 다음 사이클의 출발점이 됩니다.");
  n.timeInsight =
      QString::fromUtf8("시간의 중심은 Cyber Cyan와(과) Teal였습니다. 하루 시간의 83.4%를 블록으로 채웠습니다.");
  n.sleepInsight = QString::fromUtf8("91일의 수면 기록에서 평균 7.0시간(최소 6.0시간, 최대 8.0시간)을 잤습니다.");
  n.reflectionThemes = {QString::fromUtf8("운동"), QString::fromUtf8("가족"), QString::fromUtf8("프로젝트")};
  n.strengths = {QString::fromUtf8("꾸준한 기록"), QString::fromUtf8("집중 시간 확보")};
  n.overcame = {QString::fromUtf8("회의가 많은 주의 피로")};
  n.suggestion = QString::fromUtf8("다음 사이클에는 수면 시간을 지키면서 집중 블록을 오전에 두세요.");
  n.closing = QString::fromUtf8("12주 동안의 꾸준함이 다음 사이클의 출발점입니다.");
  return n;
}

// Assembled in memory, without a database, so the PDF benchmarks measure no store reads.
const CycleReportDigest& denseDigest() {
  static const CycleReportDigest digest =
      CycleReportAggregator::assemble(kStart, dense().templates, dense().blocks, dense().sleep);
  return digest;
}

// The value in kB of one line of the process status; `field` includes the colon. "VmRSS:   20480
// kB" gives 20480. The result is 0 when the file cannot be opened or has no such line.
qint64 statusKb(const char* field) {
  QFile status(QStringLiteral("/proc/self/status"));
  if (!status.open(QIODevice::ReadOnly)) return 0;
  for (const QByteArray& line : status.readAll().split('\n')) {
    if (line.startsWith(field)) return line.mid(qsizetype(strlen(field))).trimmed().split(' ').first().toLongLong();
  }
  return 0;
}

// Resets the peak resident size, so VmHWM afterwards is the peak of what ran in between.
void resetPeak() {
  QFile clear(QStringLiteral("/proc/self/clear_refs"));
  // If the file cannot be opened, the old peak stays, and the growth reported afterwards includes
  // earlier work.
  if (clear.open(QIODevice::WriteOnly)) clear.write("5");
}

void BM_Report_DigestToPdfBytes(benchmark::State& state) {
  // The baseline's builder gets the same category name, digest and narrative, so both benchmarks
  // concern the same pages.
  const CycleReportPdfBuilder builder({{"growth", QString::fromUtf8("성장 공부")}});
  const auto fonts = ReportFonts::shared();
  const std::optional<CycleAiNarrative> n = narrative();
  double peakGrowthMb = 0;
  qint64 bytes = 0;
  size_t pages = 0;
  for (auto _ : state) {
    resetPeak();
    // Read after the reset, so that VmHWM minus this value is the growth during the build alone.
    // These reads fall inside the timing, in the baseline as well.
    const qint64 before = statusKb("VmRSS:");
    const CycleReportDocument document = builder.buildNow(denseDigest(), true, n, fonts);
    // The largest growth over all iterations, in MB; the file size and page count below come from
    // the last one.
    peakGrowthMb = std::max(peakGrowthMb, double(statusKb("VmHWM:") - before) / 1024.0);
    bytes = document.pdf.size();
    pages = document.pages.pages.size();
    benchmark::DoNotOptimize(document.pdf.data());
  }
  state.counters["peak_growth_mb"] = peakGrowthMb;
  state.counters["file_kb"] = double(bytes) / 1024.0;
  state.counters["pages"] = double(pages);
}
BENCHMARK(BM_Report_DigestToPdfBytes)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3);

// The baseline: the same document's text lines, already placed, drawn one by one on a PDF writer.
void BM_Baseline_PlacedTextLinesToPdfBytes(benchmark::State& state) {
  const auto fonts = ReportFonts::shared();
  // Laid out before the loop, so measuring and wrapping stay out of the baseline's time.
  const CycleReportDocument laidOut = CycleReportPdfBuilder({{"growth", QString::fromUtf8("성장 공부")}})
                                          .buildNow(denseDigest(), true, narrative(), fonts);
  double peakGrowthMb = 0;
  qint64 bytes = 0;
  for (auto _ : state) {
    resetPeak();
    const qint64 before = statusKb("VmRSS:");
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    {
      // The painter is destroyed before the writer, and both before the buffer's size is read
      // below; the PDF is complete only once they have finished.
      QPdfWriter writer(&buffer);
      // At 72 dpi one unit is one point, and with no margins the origin is the page's corner, so
      // the recorded positions are used without conversion.
      writer.setResolution(72);
      writer.setPageSize(QPageSize(QPageSize::A4));
      writer.setPageMargins(QMarginsF(0, 0, 0, 0));
      QPainter painter(&writer);
      for (size_t p = 0; p < laidOut.pages.pages.size(); ++p) {
        // The writer already starts on a first page; a call for page 0 would leave a blank one in
        // front.
        if (p > 0) writer.newPage();
        for (const DisplayItem& item : laidOut.pages.pages[p].items) {
          const auto* text = std::get_if<DisplayText>(&item);
          // Items other than text are skipped.
          if (!text) continue;
          painter.setFont(fonts->font(text->font));
          painter.setPen(text->color);
          painter.drawText(text->origin, text->text);
        }
      }
    }
    peakGrowthMb = std::max(peakGrowthMb, double(statusKb("VmHWM:") - before) / 1024.0);
    bytes = buffer.data().size();
  }
  state.counters["peak_growth_mb"] = peakGrowthMb;
  state.counters["file_kb"] = double(bytes) / 1024.0;
}
BENCHMARK(BM_Baseline_PlacedTextLinesToPdfBytes)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3);

// A local store holding the dense cycle; blocks are written with raw statements in one transaction.
struct Store {
  // Created under the working directory and removed with the object. It must be declared before
  // `path`, whose initializer uses it.
  QTemporaryDir dir{QDir::currentPath() + QStringLiteral("/bench-XXXXXX")};
  QString path = dir.filePath(QStringLiteral("tarvo_planner.sqlite"));

  Store() {
    {
      AppDatabase db(path);
      LocalPlannerRepository repo(db);
      for (auto it = dense().templates.cbegin(); it != dense().templates.cend(); ++it) {
        // The map's keys are turned back into dates, which relies on weekKey writing yyyy-MM-dd.
        await(repo.saveWeeklyTemplateFields(QDate::fromString(it.key(), QStringLiteral("yyyy-MM-dd")), it.value()));
      }
      for (auto it = dense().sleep.cbegin(); it != dense().sleep.cend(); ++it) {
        await(repo.setSleepHoursForDay(QDate::fromString(it.key(), QStringLiteral("yyyy-MM-dd")), it.value()));
      }
      // The repository's connection is closed before the raw one below opens the same file, whose
      // tables already exist by then.
      await(db.close());
    }
    SQLite::Database raw(path.toStdString(), SQLite::OPEN_READWRITE);
    // One commit for the 1,001 inserts instead of one each. If an insert throws, the transaction's
    // destructor rolls them all back.
    SQLite::Transaction tx(raw);
    SQLite::Statement st(raw,
                         "INSERT INTO local_time_blocks (id, title, category, priority, start_at, end_at, start_at_ms, "
                         "end_at_ms, status, created_at, updated_at) VALUES (?, ?, ?, 2, ?, ?, ?, ?, 'planned', ?, ?)");
    for (const PlannerTimeBlock& b : dense().blocks) {
      const std::string stamp = toIsoUtc(b.startAt).toStdString();
      st.bind(1, b.id.toStdString());
      st.bind(2, b.title.toStdString());
      st.bind(3, b.category.toStdString());
      st.bind(4, stamp);
      st.bind(5, toIsoUtc(b.endAt).toStdString());
      // The range read of the baseline filters and sorts on the millisecond column, so it must
      // name the same instant as the ISO text in start_at.
      st.bind(6, static_cast<int64_t>(b.startAt.toMSecsSinceEpoch()));
      st.bind(7, static_cast<int64_t>(b.endAt.toMSecsSinceEpoch()));
      st.bind(8, stamp);
      st.bind(9, stamp);
      st.exec();
      // A statement that has run must be reset before it can take new values.
      st.reset();
    }
    tx.commit();
  }
};

// One store for the process, filled on the first call; both reading benchmarks open its file.
Store& store() {
  static Store s;
  return s;
}

void BM_Digest_FromLocalStore(benchmark::State& state) {
  // Opened before the loop, so the time covers building the digest but not opening the database.
  AppDatabase db(store().path);
  LocalPlannerRepository repo(db);
  int excerpts = 0;
  for (auto _ : state) {
    const CycleReportDigest digest = await(CycleReportAggregator(repo).build(kStart));
    excerpts = int(digest.excerpts.size());
  }
  state.counters["excerpts"] = excerpts;
  await(db.close());
}
BENCHMARK(BM_Digest_FromLocalStore)->Unit(benchmark::kMillisecond)->UseRealTime();

// The baseline: the same three reads as raw statements, rows only.
void BM_Baseline_RawReadsOfTheCycle(benchmark::State& state) {
  SQLite::Database raw(store().path.toStdString(), SQLite::OPEN_READONLY);
  // A half-open window in local time, from 2026-03-29 00:00 up to but excluding 2026-06-29 00:00.
  // It starts a day before the cycle, where this store has no blocks, so it matches all 1,001.
  const qint64 from = kStart.addDays(-1).startOfDay().toMSecsSinceEpoch();
  const qint64 to = kStart.addDays(91).startOfDay().toMSecsSinceEpoch();
  for (auto _ : state) {
    size_t rows = 0;
    // The three statements are prepared anew in each iteration, so their preparation is part of
    // the time.
    SQLite::Statement templates(raw, "SELECT data FROM local_weekly_templates WHERE id = ?");
    for (int i = 0; i < 13; ++i) {
      // One lookup by id for each of the 13 weeks. The length of the JSON is added to `rows`,
      // which makes that sum a sink that keeps the reads alive, not a row count.
      templates.bind(1, weekKey(kStart.addDays(7 * i)).toStdString());
      while (templates.executeStep()) rows += templates.getColumn(0).getString().size();
      templates.reset();
    }
    SQLite::Statement blocks(raw,
                             "SELECT id, title, category, priority, start_at, end_at, start_at_ms, end_at_ms, status "
                             "FROM local_time_blocks WHERE start_at_ms >= ? AND start_at_ms < ? AND status != "
                             "'deleted' ORDER BY start_at_ms");
    blocks.bind(1, static_cast<int64_t>(from));
    blocks.bind(2, static_cast<int64_t>(to));
    while (blocks.executeStep()) ++rows;
    // The ids are compared as text, which works because yyyy-MM-dd sorts in date order. The upper
    // bound is the day after the cycle and is excluded.
    SQLite::Statement sleep(raw, "SELECT id, hours FROM local_sleep WHERE id >= ? AND id < ?");
    sleep.bind(1, weekKey(kStart).toStdString());
    sleep.bind(2, weekKey(kStart.addDays(91)).toStdString());
    while (sleep.executeStep()) ++rows;
    benchmark::DoNotOptimize(rows);
  }
}
BENCHMARK(BM_Baseline_RawReadsOfTheCycle)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  // Must be set before the application object is created, since its constructor loads the platform
  // plugin. A platform already named in the environment is kept.
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QGuiApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  // Called for its effect: it fills the static data, which the first timed iteration of the PDF
  // benchmark would otherwise pay for.
  denseDigest();
  store();  // built before any timing starts
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
