// The report's pages as a display list: charts, share rows, excerpt pairing, word clouds and the flow of
// long texts, checked on what the painter would draw.

#include "features/cycle_report/application/cycle_report_pdf_builder.h"
#include "features/cycle_report/application/report_style.h"
#include "features/cycle_report/application/report_text.h"
#include "features/cycle_report/application/report_word_cloud.h"
#include "report_fixtures.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QPdfWriter>

namespace tarvo {
namespace {

using testing::addExcerpts;
using testing::blankDigest;

// A PDF writer at 72 dpi to measure on, as the builder's.
struct Device {
  // Opening the buffer first gives the PDF engine a writable device. At 72 dpi one device unit is
  // one point, so measured widths can be compared with the point values in the tests.
  Device() {
    buffer.open(QIODevice::WriteOnly);
    writer.setResolution(72);
  }
  // Declared before the writer, which takes its address: members are built in this order and
  // destroyed in reverse, so the buffer outlives the writer.
  QBuffer buffer;
  QPdfWriter writer{&buffer};
};

// Runs the real builder on a throwaway device. The device ends with this call, so the tests read
// only the returned list and make a Device of their own when they need glyph outlines.
DisplayList layOut(const CycleReportDigest& d, bool korean = false,
                   const std::optional<CycleAiNarrative>& narrative = std::nullopt, const CategoryLabels& labels = {}) {
  Device device;
  return CycleReportPdfBuilder(labels).layout(d, korean, narrative, *ReportFonts::shared(), &device.writer);
}

// Returns copies in list order, so an index into the result follows the order in which the builder
// emitted the shapes. The match is by prefix: "bar:sleep" finds the sleep bars, while "bar:" does
// not catch the "barValue:" labels.
std::vector<DisplayShape> shapes(const DisplayPage& page, const QString& rolePrefix) {
  std::vector<DisplayShape> out;
  for (const auto& item : page.items) {
    if (const auto* s = std::get_if<DisplayShape>(&item); s && s->role.startsWith(rolePrefix)) out.push_back(*s);
  }
  return out;
}

// The default prefix is empty and matches every role. As with shapes, a short prefix takes in
// longer roles: "bullet" also returns "bulletTitle".
std::vector<DisplayText> texts(const DisplayPage& page, const QString& rolePrefix = {}) {
  std::vector<DisplayText> out;
  for (const auto& item : page.items) {
    if (const auto* t = std::get_if<DisplayText>(&item); t && t->role.startsWith(rolePrefix)) out.push_back(*t);
  }
  return out;
}

QStringList pageText(const DisplayPage& page) {
  QStringList out;
  for (const auto& t : texts(page)) out << t.text;
  return out;
}

// The value label standing over a bar, or "" when there is none.
QString labelOver(const DisplayPage& page, const QString& chart, const QRectF& bar) {
  for (const auto& t : texts(page, QStringLiteral("barValue:") + chart)) {
    // Labels carry a chart but no week, so position ties them to a bar: the origin must lie within
    // the bar's width and above its top, y growing downwards. The 0.01 allows for a label that
    // starts exactly at the left edge.
    if (t.origin.x() >= bar.left() - 0.01 && t.origin.x() <= bar.right() && t.origin.y() < bar.top()) return t.text;
  }
  // A null QString compares equal to an empty one, so bars without a label match the "" in the
  // test's cases.
  return {};
}

TEST(ReportLayout, WeekBarCharts) {
  CycleReportDigest d = blankDigest();
  // 5.25 hours is the busiest week and sets the scale of its chart: it gets the full 56 pt, and
  // 2.1 hours gets 2.1 / 5.25 * 56 = 22.4 pt.
  d.weeklyLoggedMinutes[0] = 5.25 * 60;
  d.weeklyLoggedMinutes[1] = 2.1 * 60;
  // Sleep is drawn against a fixed 10 hours, not the highest week. 12.4 hours would come to 69.4
  // pt and is held at 56, while 7 hours gives 39.2 pt. From the label "12" the decimal is gone.
  d.weeklySleepAverageHours[0] = 12.4;
  d.weeklySleepAverageHours[1] = 7;
  // Journaled days are measured against the seven days of a week: 3 / 7 * 56 = 24 pt.
  d.weeklyJournaledDays[0] = 3;
  d.weeklyJournaledDays[1] = 7;
  const DisplayList list = layOut(d);
  // Pages come in the order cover, time, rhythm, feedback, so index 2 is the page with the weekly
  // charts.
  const DisplayPage& rhythm = list.pages.at(2);

  struct Case {
    const char* chart;
    int week;
    double height;
    const char* label;
    QColor color;
  };
  // Weeks without data still get a bar, 2 pt high in the rule colour and with no label, which
  // keeps thirteen bars in each chart.
  const std::vector<Case> cases = {
      {"activity", 0, 56, "5.3", reportstyle::kWork},
      {"activity", 1, 22.4, "2.1", reportstyle::kWork},
      {"activity", 2, 2, "", reportstyle::kRule},
      {"sleep", 0, 56, "12", reportstyle::kSleep},
      {"sleep", 1, 7.0 / 10 * 56, "7.0", reportstyle::kSleep},
      {"sleep", 12, 2, "", reportstyle::kRule},
      {"journal", 0, 24, "3.0", reportstyle::kAccent},
      {"journal", 1, 56, "7.0", reportstyle::kAccent},
  };
  for (const Case& c : cases) {
    const auto bars = shapes(rhythm, QStringLiteral("bar:") + QLatin1String(c.chart));
    // Has to stop the test on failure, because the lines below index the bars by week, up to 12.
    ASSERT_EQ(bars.size(), 13u) << c.chart;
    const QRectF r = bars[size_t(c.week)].path.boundingRect();
    EXPECT_NEAR(r.height(), c.height, 0.01) << c.chart << " W" << c.week + 1;
    EXPECT_EQ(bars[size_t(c.week)].fill, c.color) << c.chart << " W" << c.week + 1;
    EXPECT_EQ(labelOver(rhythm, QLatin1String(c.chart), r), QString::fromLatin1(c.label))
        << c.chart << " W" << c.week + 1;
    // Bars stand on one line.
    EXPECT_NEAR(r.bottom(), bars[0].path.boundingRect().bottom(), 0.01);
  }
  const QStringList words = pageText(rhythm);
  // The last week's axis label appears once under each of the three charts.
  EXPECT_EQ(words.count(QStringLiteral("W13")), 3);
}

TEST(ReportLayout, SharesPieAndPercentRows) {
  CycleReportDigest d = blankDigest();
  d.wallClockMinutes = 20000;
  const QStringList keys = {"impact_direct", "impact_indirect", "growth",      "life",  "relationship",
                            "dream",         "dark_gray",       "brown_mocha", "admin", "custom"};
  double minutes = 1000;
  // Gives the ten categories 1000, 950 and so on down to 550 minutes, 7750 in all. No two are
  // equal, so their order by size is unambiguous.
  for (const QString& k : keys) {
    d.categoryMinutes.insert(k, minutes);
    d.nonSleepScheduledMinutes += minutes;
    minutes -= 50;
  }
  d.totalSleepMinutes = 2000;  // the largest share
  // Unscheduled: 20000 - 7750 - 2000 = 10250 would be largest; keep it smaller than sleep.
  d.wallClockMinutes = d.nonSleepScheduledMinutes + d.totalSleepMinutes + 500;
  const DisplayList list = layOut(d, false, std::nullopt, {{"admin", "Admin work"}});
  const DisplayPage& time = list.pages.at(1);

  // Ten categories and sleep make eleven slices. Unscheduled time is 500 minutes here, so its
  // missing slice is not due to a zero share.
  EXPECT_EQ(shapes(time, QStringLiteral("slice:")).size(), 11u) << "every share but unscheduled time";
  EXPECT_TRUE(shapes(time, QStringLiteral("slice:__unscheduled__")).empty());
  const auto bars = shapes(time, QStringLiteral("shareBar"));
  ASSERT_EQ(bars.size(), 10u) << "twelve shares, ten rows";
  EXPECT_NEAR(bars[0].path.boundingRect().width(), 260, 0.01) << "the largest share (sleep)";
  // Bar widths are relative to the largest share, not to the whole cycle: 1000 of sleep's 2000
  // minutes gives 130 of 260 pt.
  EXPECT_NEAR(bars[1].path.boundingRect().width(), 1000.0 / 2000 * 260, 0.01);
  EXPECT_EQ(bars[0].fill, reportstyle::categoryColor(QStringLiteral("sleep")));
  const QStringList labels = [&] {
    QStringList l;
    for (const auto& t : texts(time, QStringLiteral("shareLabel"))) l << t.text;
    return l;
  }();
  EXPECT_EQ(labels.first(), QStringLiteral("Sleep"));
  // With 600 minutes this is the tenth largest share, the last that fits in ten rows. Its text
  // comes from the labels passed to layOut.
  EXPECT_TRUE(labels.contains(QStringLiteral("Admin work")));
  EXPECT_TRUE(labels.contains(QStringLiteral("Neon Amber")));
  EXPECT_EQ(reportstyle::categoryColor(QStringLiteral("custom")), reportstyle::kAccent);

  // A day of 1,440 minutes: work 600, growth 300, life 120 and sleep 420.
  CycleReportDigest day = blankDigest();
  day.categoryMinutes = {{"impact_direct", 600}, {"growth", 300}, {"life", 120}};
  day.nonSleepScheduledMinutes = 1020;
  day.totalSleepMinutes = 420;
  // Equal to 1020 scheduled plus 420 sleeping minutes, so no unscheduled time is left and four
  // rows are expected below.
  day.wallClockMinutes = 1440;
  const DisplayList dayList = layOut(day);
  const DisplayPage& page = dayList.pages.at(1);
  QStringList tiles;
  for (const auto& t : texts(page, QStringLiteral("tileValue:"))) tiles << t.text;
  // Percentages are of the 1,440 minutes, rounded: 600 gives 41.7, shown as 42, and 120 gives 8.3,
  // shown as 8. Sleep comes last among the tiles although it is larger than growth.
  EXPECT_EQ(tiles, (QStringList{"10h · 42%", "5h · 21%", "2h · 8%", "7h · 29%"}));
  const auto rows = shapes(page, QStringLiteral("shareBar"));
  ASSERT_EQ(rows.size(), 4u);
  // Rows, unlike the tiles, are sorted by size: 600, 420, 300, 120. Index 2 is therefore growth,
  // since sleep takes the second row.
  EXPECT_NEAR(rows[2].path.boundingRect().width(), 300.0 / 600 * 260, 0.01) << "half the largest share: 130 pt";
}

TEST(ReportLayout, ExcerptPairing) {
  struct Case {
    const char* label;
    QList<int> lengths;
    std::vector<bool> paired;  // per card, whether it stands in a row of two
  };
  // Two neighbours share a row when both have at most 80 characters. Order is kept, so a short
  // excerpt does not reach past a long one to find a partner.
  const std::vector<Case> cases = {
      {"80, 80 and 81 characters", {80, 80, 81}, {true, true, false}},
      {"a long one between two short ones", {40, 200, 40}, {false, false, false}},
      {"four short ones", {10, 20, 30, 40}, {true, true, true, true}},
      {"a short one at the end stands alone", {10, 20, 30}, {true, true, false}},
  };
  for (const Case& c : cases) {
    CycleReportDigest d = blankDigest();
    // The fixture cuts each text to exactly the given length, which the step from 80 to 81 depends
    // on.
    addExcerpts(d, c.lengths);
    const DisplayList list = layOut(d);
    std::vector<bool> paired;
    for (const auto& page : list.pages) {
      for (const auto& card : shapes(page, QStringLiteral("excerptCard"))) {
        // The text area inside the margins is 531 pt wide, so two cards side by side stay under
        // 300 pt and one that fills the row does not.
        paired.push_back(card.path.boundingRect().width() < 300);
      }
    }
    EXPECT_EQ(paired, c.paired) << c.label;
  }
}

TEST(ReportLayout, NarrativeSectionsAndClosing) {
  CycleAiNarrative empty;
  empty.summary = QStringLiteral("Summary only.");
  CycleReportDigest d = blankDigest();
  d.categoryMinutes = {{"growth", 60}};
  d.nonSleepScheduledMinutes = 60;
  const DisplayList list = layOut(d, false, empty);
  ASSERT_EQ(list.pages.size(), 4u) << "cover, time, rhythm, feedback; no closing page";
  const DisplayPage& feedback = list.pages.back();
  QStringList bulletTitles;
  for (const auto& t : texts(feedback, QStringLiteral("bulletTitle"))) bulletTitles << t.text;
  // Both titles are expected although the narrative has no bullets for either.
  EXPECT_EQ(bulletTitles, (QStringList{"Strengths", "What you faced"}));
  const auto items = texts(feedback, QStringLiteral("bullet"));
  // The prefix search has also returned the titles, so the exact role is compared to count real
  // bullets.
  EXPECT_EQ(std::count_if(items.begin(), items.end(), [](const DisplayText& t) { return t.role == "bullet"; }), 0)
      << "titles only";
  EXPECT_FALSE(pageText(feedback).contains(QStringLiteral("Themes from your reflections")));
  EXPECT_TRUE(texts(feedback, QStringLiteral("closing")).empty()) << "an empty closing is printed nowhere";
}

// --- word clouds -------------------------------------------------------------------------------------

QList<WordFrequency> words(const QStringList& list, int topCount = 10) {
  // Gives the words falling counts in list order, never below 1. With a top of 30, forty words get
  // 30 down to 1 and the last ten get 1 again.
  QList<WordFrequency> out;
  int count = topCount;
  for (const QString& w : list) out.append({w, std::max(1, count--)});
  return out;
}

TEST(WordCloud, SeedsOfTheFieldClouds) {
  const std::vector<std::pair<const char*, int>> seeds = {
      {"reflection_affirmation", 508319869}, {"reflection_thanks", 579009684}, {"reflection_wins", 940319364},
      {"reflection_choice", 548198569},      {"reflection_next", 837067201},   {"reflection_growth", 1042268632}};
  // The seed decides which words are turned, as the next test shows, so a change in how it is
  // derived from the key would change the clouds.
  for (const auto& [key, seed] : seeds) EXPECT_EQ(wordCloudSeed(QString::fromLatin1(key)), seed) << key;
}

TEST(WordCloud, SizesColoursAndTurns) {
  // One word: full size, bold, in the middle; turned where the seed says so.
  for (const auto& [key, vertical] : std::vector<std::pair<const char*, bool>>{{"reflection_affirmation", true},
                                                                               {"reflection_thanks", false},
                                                                               {"reflection_wins", false},
                                                                               {"reflection_choice", true},
                                                                               {"reflection_next", true},
                                                                               {"reflection_growth", false}}) {
    const auto cloud =
        packedWordCloud({{QStringLiteral("운동"), 3}}, 108, 240, wordCloudSeed(QString::fromLatin1(key)));
    ASSERT_EQ(cloud.placed.size(), 1) << key;
    const CloudWord& w = cloud.placed.first();
    EXPECT_EQ(w.fontSize, 25) << key;
    EXPECT_TRUE(w.bold);
    // The expected turns fit (seed + position) % 4 == 1. The only word has position 0, so the seed
    // decides: 508319869 leaves 1 and is turned, 579009684 leaves 0 and is not.
    EXPECT_EQ(w.vertical, vertical) << key;
    // The cloud takes height before width, so 108 and 240 put the centre at x 120 and y 54.
    EXPECT_NEAR(w.box.center().x(), 120, 0.01) << key;
    EXPECT_NEAR(w.box.center().y(), 54, 0.01) << key;
  }

  const auto cloud = packedWordCloud(words({"alpha", "beta", "gamma", "delta", "epsilon", "zeta", "eta"}), 170, 520, 0);
  ASSERT_EQ(cloud.placed.size(), 7);
  EXPECT_EQ(cloud.placed[0].color, QColor(0xE1, 0x1D, 0x48));
  // Seed 0 leaves the position alone to decide, which turns positions 1 and 5.
  for (const CloudWord& w : cloud.placed) EXPECT_EQ(w.vertical, w.position % 4 == 1) << w.word.toStdString();
  // Counts run from 10 to 4 here. The highest gets the largest size, 25, and the lowest the
  // smallest, 9.
  EXPECT_EQ(cloud.placed[0].fontSize, 25);
  EXPECT_EQ(cloud.placed[6].fontSize, 9);
  EXPECT_FALSE(cloud.placed[6].bold);

  // With equal counts there is no span between highest and lowest to scale by; both words are
  // expected at full size rather than at the minimum.
  const auto equal = packedWordCloud({{QStringLiteral("same"), 2}, {QStringLiteral("also"), 2}}, 108, 240, 5);
  for (const CloudWord& w : equal.placed) {
    EXPECT_EQ(w.fontSize, 25);
    EXPECT_TRUE(w.bold);
  }
  EXPECT_TRUE(packedWordCloud({}, 108, 240).placed.isEmpty());
}

TEST(WordCloud, WordsTooLargeAreSkipped) {
  // Seed 0: position 0 horizontal, position 1 vertical.
  const QList<WordFrequency> list = {
      {QStringLiteral("abcdefghijklmno"), 5}, {QString::fromUtf8("가나다라마바"), 5}, {QStringLiteral("fits"), 5}};
  const auto field = packedWordCloud(list, 108, 240, 0);
  // The first word is 270 pt long against a width of 240. The second would fit lying down, but it
  // is turned, and 127.5 pt exceeds the height of 108.
  EXPECT_EQ(field.skipped, (QStringList{"abcdefghijklmno", QString::fromUtf8("가나다라마바")}))
      << "270 pt wide and 127.5 pt high do not fit a field cloud";
  // A word that does not fit is passed over without ending the packing, so the third is still
  // placed.
  ASSERT_EQ(field.placed.size(), 1);
  EXPECT_EQ(field.placed[0].word, QStringLiteral("fits"));
  // The turned word alone fits the whole-cycle cloud (170 pt high).
  const auto whole =
      packedWordCloud({{QStringLiteral("fits"), 5}, {QString::fromUtf8("가나다라마바"), 5}}, 170, 520, 0);
  EXPECT_EQ(whole.skipped, QStringList{});
  ASSERT_EQ(whole.placed.size(), 2);
  EXPECT_TRUE(whole.placed[1].vertical);
  // For a turned word the box height is the word's length.
  EXPECT_NEAR(whole.placed[1].box.height(), 127.5, 1e-9);
}

TEST(WordCloud, PackedWordsStayApartInsideTheirBoxes) {
  // Many words of mixed scripts and sizes, in both cloud shapes and several seeds.
  QStringList list;
  const QStringList base = {QString::fromUtf8("운동"),     QStringLiteral("refactor"), QString::fromUtf8("가족"),
                            QString::fromUtf8("프로젝트"), QStringLiteral("api"),      QString::fromUtf8("감사한"),
                            QStringLiteral("shipped"),     QString::fromUtf8("집중"),  QString::fromUtf8("꾸준히"),
                            QStringLiteral("morning"),     QString::fromUtf8("명상"),  QString::fromUtf8("30페이지")};
  // From the thirteenth word on the index is appended, so all forty differ. The field clouds take
  // the first twelve, which are the plain ones.
  for (int i = 0; i < 40; ++i) list << base[i % base.size()] + (i >= base.size() ? QString::number(i) : QString());
  Device device;
  const TextSetter setter(*ReportFonts::shared(), &device.writer);
  struct Shape {
    double height, width;
    int seed;
    int count;
  };
  for (const Shape& s : {Shape{170, 520, 0, 40}, Shape{108, 240, wordCloudSeed(QStringLiteral("reflection_wins")), 12},
                         Shape{108, 240, wordCloudSeed(QStringLiteral("reflection_next")), 12}}) {
    const auto freq = words(list.mid(0, s.count), 30);
    const auto cloud = packedWordCloud(freq, s.height, s.width, s.seed);
    // A second run with the same input must give the same boxes, so a report built again looks the
    // same.
    const auto again = packedWordCloud(freq, s.height, s.width, s.seed);
    ASSERT_EQ(cloud.placed.size(), again.placed.size());
    for (int i = 0; i < cloud.placed.size(); ++i) EXPECT_EQ(cloud.placed[i].box, again.placed[i].box) << "same boxes";
    EXPECT_GE(cloud.placed.size(), 8) << s.seed;

    const QRectF bounds(0, 0, s.width, s.height);
    for (int i = 0; i < cloud.placed.size(); ++i) {
      EXPECT_TRUE(bounds.contains(cloud.placed[i].box)) << cloud.placed[i].word.toStdString();
      for (int j = 0; j < i; ++j) {
        // Edges that merely touch do not intersect, so a gap of 2 pt along one axis is enough.
        // Taking j below i checks each pair once.
        const QRectF grown = cloud.placed[j].box.adjusted(-2, -2, 2, 2);
        EXPECT_FALSE(grown.intersects(cloud.placed[i].box) || grown.contains(cloud.placed[i].box))
            << "boxes over 2 pt apart: " << cloud.placed[i].word.toStdString() << " / "
            << cloud.placed[j].word.toStdString();
      }
    }

    // The glyphs as the painter draws them: inside their boxes, and no two words touch.
    std::vector<DisplayItem> items;
    drawWordCloud(cloud, QPointF(0, 0), setter, items);
    // One item for each placed word, in the same order, is what lets items[i] be held against the
    // box of placed[i] below.
    ASSERT_EQ(items.size(), size_t(cloud.placed.size()));
    std::vector<QPainterPath> outlines;
    for (size_t i = 0; i < items.size(); ++i) {
      const auto& text = std::get<DisplayText>(items[i]);
      // Text may be squeezed horizontally to fit its box but not stretched to fill it.
      EXPECT_LE(text.scaleX, 1.0) << "never enlarged";
      QPainterPath glyphs;
      // The font is bound to the writer so that its size resolves at 72 dpi, not at the screen's
      // resolution. The outline starts at the origin, and textTransform then moves, turns and
      // squeezes it.
      glyphs.addText(0, 0, QFont(setter.fonts().font(text.font), &device.writer), text.text);
      const QPainterPath placed = textTransform(text).map(glyphs);
      const QRectF box = cloud.placed[qsizetype(i)].box;
      EXPECT_TRUE(box.adjusted(-0.01, -0.01, 0.01, 0.01).contains(placed.boundingRect()))
          << text.text.toStdString() << (text.vertical ? " (turned)" : "");
      // Compares the outlines themselves, each with all words before it, not just their bounding
      // boxes.
      for (const QPainterPath& other : outlines) EXPECT_FALSE(other.intersects(placed)) << text.text.toStdString();
      outlines.push_back(placed);
    }
  }
}

TEST(ReportLayout, FlowingSectionsBreakWithoutClipping) {
  // A long excerpt, a narrative whose texts need more than one page, and everything inside the page.
  CycleReportDigest d = blankDigest();
  d.categoryMinutes = {{"growth", 600}};
  d.nonSleepScheduledMinutes = 600;
  // The 4000 characters stand between short excerpts, so the flow has to go from a paired row to a
  // long card and back to a short one.
  addExcerpts(d, {30, 30, 4000, 50});
  CycleAiNarrative n;
  for (int i = 0; i < 60; ++i) n.summary += QStringLiteral("Overview sentence %1 of a long answer. ").arg(i);
  for (int i = 0; i < 25; ++i) n.strengths << QStringLiteral("Strength %1 that takes a line or two of the card").arg(i);
  n.suggestion = QStringLiteral("Suggest.");
  n.timeInsight = n.summary;
  n.sleepInsight = n.summary;
  const DisplayList list = layOut(d, false, n);
  ASSERT_GT(list.pages.size(), 8u);

  Device device;
  for (size_t p = 0; p < list.pages.size(); ++p) {
    const DisplayPage& page = list.pages[p];
    EXPECT_EQ(page.size, QSizeF(595, 842));
    // The cover may use the whole page. Other pages keep margins of 32 pt at the sides and 28 pt
    // above and below: 32 + 531 + 32 = 595 and 28 + 786 + 28 = 842. Half a point is allowed for
    // glyphs that overhang.
    const QRectF inside = p == 0 ? QRectF(0, 0, 595, 842) : QRectF(32, 28, 531, 786).adjusted(-0.5, -0.5, 0.5, 0.5);
    for (const auto& item : page.items) {
      if (const auto* t = std::get_if<DisplayText>(&item)) {
        QPainterPath glyphs;
        glyphs.addText(0, 0, QFont(ReportFonts::shared()->font(t->font), &device.writer), t->text);
        EXPECT_TRUE(inside.contains(textTransform(*t).map(glyphs).boundingRect()))
            << "page " << p + 1 << ": " << t->text.toStdString();
        // A heading never ends a page: something follows it on the same page.
        if (t->role == QLatin1String("heading")) {
          // Only a text that is not itself a heading counts as following, so two headings in a row
          // at the foot of a page fail too.
          const auto below = texts(page);
          EXPECT_TRUE(std::any_of(
              below.begin(), below.end(),
              [&](const DisplayText& o) { return o.role != QLatin1String("heading") && o.origin.y() > t->origin.y(); }))
              << "page " << p + 1 << " ends with " << t->text.toStdString();
        }
      } else if (const auto* s = std::get_if<DisplayShape>(&item)) {
        EXPECT_TRUE(inside.contains(s->path.boundingRect())) << "page " << p + 1 << ": " << s->role.toStdString();
      }
    }
  }
  // The whole text of the long excerpt and the narrative is laid out.
  QString all;
  for (const auto& page : list.pages) all += pageText(page).join(QString());
  EXPECT_TRUE(all.contains(QStringLiteral("Overview sentence 59")));
  EXPECT_TRUE(all.contains(QStringLiteral("Strength 24")));
  // The summary was copied into both insights, so its last sentence must appear three times. A
  // text cut off at a page end would lower the count.
  EXPECT_EQ(all.count(QStringLiteral("Overview sentence 59")), 3) << "overview, time and sleep insight";
}

}  // namespace
}  // namespace tarvo
