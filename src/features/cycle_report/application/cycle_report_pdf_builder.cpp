/*
 * Lays out the cycle report as a list of drawing items per page and then paints that list into a
 * PDF held in memory. ReportLayout measures text against the target device, collects the items in
 * one display list and picks the pages from the data at hand; the cover and the closing page are
 * placed by hand, the others go through a PageFlow. The painting step knows nothing of the
 * report's content and replays the items in order. The writer therefore has to exist before
 * layout, because it is the device the text is measured on. The asynchronous entry runs the same
 * code on a worker thread with its own copies of the input.
 */
#include "features/cycle_report/application/cycle_report_pdf_builder.h"

#include "core/services/category_names_service.h"
#include "features/cycle_report/application/report_flow.h"
#include "features/cycle_report/application/report_style.h"
#include "features/cycle_report/application/report_text.h"
#include "features/cycle_report/application/report_word_cloud.h"
#include "features/cycle_report/domain/cycle_report_balance_stats.h"
#include "features/cycle_report/domain/cycle_report_excerpt_sampler.h"
#include "features/cycle_report/domain/reflection_fields.h"
#include "features/cycle_report/domain/report_numbers.h"

#include <QBuffer>
#include <QFuture>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QtConcurrent/QtConcurrentRun>

#include <qcoro/qcorofuture.h>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace tarvo {

using namespace reportstyle;

// Looks the key up in a table built on the first call. A key that is not in the table gets the
// accent colour, so a category without an entry is still drawn visibly.
QColor reportstyle::categoryColor(const QString& key) {
  static const QHash<QString, QColor> colors = {
      {QStringLiteral("impact_direct"), QColor(0xFF, 0x9F, 0x1C)},
      {QStringLiteral("impact_indirect"), QColor(0xA4, 0x58, 0xEC)},
      {QStringLiteral("growth"), QColor(0x00, 0xE5, 0xFF)},
      {QStringLiteral("life"), QColor(0x00, 0xBF, 0xA5)},
      {QStringLiteral("relationship"), QColor(0x4F, 0x46, 0xE5)},
      {QStringLiteral("dream"), QColor(0xFF, 0x40, 0x81)},
      {QStringLiteral("dark_gray"), QColor(0x45, 0x5A, 0x64)},
      {QStringLiteral("brown_mocha"), QColor(0x8D, 0x6E, 0x63)},
      {QStringLiteral("sleep"), QColor(0x5C, 0x6B, 0xC0)},
      {QStringLiteral("admin"), QColor(0x64, 0x74, 0x8B)},
  };
  return colors.value(key, kAccent);
}

namespace {

// Height in points of a bar that reaches the top of its scale in the weekly charts. Smaller values
// shrink in proportion.
constexpr double kMaxBarHeight = 56;
// Length in points of the bar for the largest share; the others are fractions of it. With 600
// minutes as the largest, 150 minutes give 0.25 * 260 = 65 points.
constexpr double kShareBarWidth = 260;
// Number of excerpts asked of the sampler. The subtitle of the excerpt pages prints the same
// constant, and the comparison with it decides between the "sample" and the "all" wording.
constexpr int kExcerptSample = 48;
constexpr int kWholeCloudWords = 40;
// Longest excerpt text, in QChar units, that may share a row with a neighbour. Both texts of a
// pair have to be within it.
constexpr int kPairLength = 80;

const QString kMottoLatin = QStringLiteral("Qua parte melior es?");

// Chooses between two UTF-8 literals. Both versions stand side by side at each call, so a changed
// wording has to be changed twice.
QString pick(bool korean, const char* ko, const char* en) {
  return korean ? QString::fromUtf8(ko) : QString::fromUtf8(en);
}

QString defaultClosing(bool korean) {
  return pick(korean, "다음 사이클도 함께, Tarvo Planner가 응원합니다.",
              "See you next cycle — Tarvo Planner is cheering you on.");
}

QString mottoQuestion(bool korean) {
  return pick(korean, "오늘 나는 어느 부분에서 더 나아졌는가", "In what part am I better today");
}

// Divides before rounding, so 90 minutes reach the formatter as 1.5 hours and the rounding happens
// once, on the hours.
QString hoursText(double minutes, int decimals) { return formatHalfUp(minutes / 60.0, decimals); }

// What draws the pages: the text setter, the figures and the flow of the current section.
class ReportLayout {
 public:
  // Keeps references to the builder, the digest and the narrative, not copies. They have to
  // outlive the layout object, which layout() ensures by running it as a temporary within a single
  // expression.
  ReportLayout(const CycleReportPdfBuilder& builder, const CycleReportDigest& digest, bool korean,
               const std::optional<CycleAiNarrative>& narrative, const ReportFonts& fonts, QPaintDevice* device)
      : builder_(builder), d_(digest), ko_(korean), narrative_(narrative), setter_(fonts, device) {}

  DisplayList run();

 private:
  // --- text ---------------------------------------------------------------------------------------
  TextStyle style(double size, bool bold, const QColor& color, double spacing = 0, Qt::Alignment align = Qt::AlignLeft,
                  int maxLines = 0, double letterSpacing = 0) const {
    return TextStyle{ReportFontSpec{size, bold, letterSpacing}, color, spacing, align, maxLines};
  }
  std::vector<TextLine> lines(const QString& text, const TextStyle& st, double width) const {
    return setter_.lines(text, st, width);
  }
  FlowBlockPtr text(const QString& s, const TextStyle& st, double width, const QString& role = {}) const {
    return textBlock(lines(s, st, width), st.lineSpacing, role);
  }
  // Draws lines with their top left corner at `at`; returns the height used.
  static double drawLines(std::vector<DisplayItem>& out, const std::vector<TextLine>& ls, QPointF at, double spacing,
                          const QString& role = {}) {
    // Spacing goes between lines and not after the last one, so the returned height is the sum of
    // the lines plus the gaps. Two 12 pt lines with spacing 2 use 26 points, and an empty list
    // uses 0.
    double y = at.y();
    for (size_t i = 0; i < ls.size(); ++i) {
      if (i > 0) y += spacing;
      TextSetter::place(ls[i], QPointF(at.x(), y), out, role);
      y += ls[i].height;
    }
    return y - at.y();
  }

  // A heading above a text that never ends a page: it goes with the text's first line, and the text may
  // break between its lines.
  static FlowBlockPtr headedText(std::vector<TextLine> head, double gap, std::vector<TextLine> body, double spacing,
                                 const QString& headRole, const QString& bodyRole) {
    // The lines are held by shared pointers because the drawing function runs later, when the
    // blocks are placed, long after these local variables are gone.
    auto top = std::make_shared<std::vector<TextLine>>(std::move(head));
    auto first = std::make_shared<std::vector<TextLine>>();
    if (!body.empty()) first->push_back(body.front());
    // Everything after the first body line. For a body of no lines or one line both iterators are
    // end(), so the vector is empty and no second part is added.
    std::vector<TextLine> rest(body.size() > 1 ? body.begin() + 1 : body.end(), body.end());
    // The fixed part covers the heading, the gap and the first body line. It has to equal what the
    // lambda below draws, since the space for the block is reserved from this number.
    const double h = TextSetter::blockHeight(*top, 0) + gap + TextSetter::blockHeight(*first, 0);
    std::vector<FlowBlockPtr> parts{
        fixedBlock(h, [top, first, gap, headRole, bodyRole](std::vector<DisplayItem>& out, QPointF at) {
          const double y = at.y() + drawLines(out, *top, at, 0, headRole) + gap;
          drawLines(out, *first, QPointF(at.x(), y), 0, bodyRole);
        })};
    if (!rest.empty()) {
      // The body was cut after its first line, so the line gap at the cut has to be put back by
      // hand. Without it the first two lines would stand closer than the rest.
      parts.push_back(space(spacing));
      parts.push_back(textBlock(std::move(rest), spacing, bodyRole));
    }
    return column(std::move(parts));
  }

  // Goes through the builder's labels, so a category carries the same name on the cover and in the
  // share bars.
  QString categoryLabel(const QString& key) const { return CategoryNamesService::displayLabel(key, builder_.labels()); }

  // --- shared elements ----------------------------------------------------------------------------
  FlowBlockPtr sectionTitle(const QString& title, const QString& subtitle, double width) const;
  FlowBlockPtr insightBox(const QColor& color, const QString& body, const QString& title, double width) const;
  FlowBlockPtr closingBlock(const QString& closing, double width) const;
  // A heading text that stays on the page of what follows it.
  void heading(PageFlow& flow, const QString& title, double after) const;

  // --- pages --------------------------------------------------------------------------------------
  void coverPage();
  void timePage();
  void rhythmPage();
  void wordCloudPages();
  void insightsPage(bool noExcerpts);
  void excerptPages(const QString& closing);
  void closingPage();

  FlowBlockPtr balanceRow(double width) const;
  FlowBlockPtr weekBarChart(const QColor& color, const WeeklyValues& values, std::optional<double> referenceMax,
                            double width, const QString& role) const;
  FlowBlockPtr bulletCard(const QColor& color, const QStringList& items, const QString& title, double width) const;
  FlowBlockPtr excerptCard(const CycleReflectionExcerpt& excerpt, double width, double minHeight = 0) const;
  FlowBlockPtr fieldCloudCard(const QString& field, double width) const;

  const CycleReportPdfBuilder& builder_;
  const CycleReportDigest& d_;
  bool ko_;
  const std::optional<CycleAiNarrative>& narrative_;
  TextSetter setter_;
  DisplayList doc_;
};

FlowBlockPtr ReportLayout::sectionTitle(const QString& title, const QString& subtitle, double width) const {
  auto t = std::make_shared<std::vector<TextLine>>(lines(title, style(18, true, kInk), width));
  auto s = std::make_shared<std::vector<TextLine>>(lines(subtitle, style(10, false, kMuted), width));
  // Title, gap of 4, subtitle, gap of 8 and the 2 pt rule. The drawing function walks the same
  // steps, so a changed gap must be changed in both places or the next block overlaps or drifts
  // away.
  const double h = TextSetter::blockHeight(*t, 0) + 4 + TextSetter::blockHeight(*s, 0) + 8 + 2;
  return fixedBlock(h, [t, s](std::vector<DisplayItem>& out, QPointF at) {
    double y = at.y() + drawLines(out, *t, at, 0, QStringLiteral("sectionTitle")) + 4;
    y += drawLines(out, *s, QPointF(at.x(), y), 0) + 8;
    out.emplace_back(rectShape(QRectF(at.x(), y, 40, 2), kAccent, 0, QStringLiteral("titleRule")));
  });
}

FlowBlockPtr ReportLayout::insightBox(const QColor& color, const QString& body, const QString& title,
                                      double width) const {
  // The 28 points are the left and right padding of 14 set on the card below. Text set wider than
  // this would run over the card's edge.
  const double inner = width - 28;
  FlowBlockPtr content = headedText(lines(title, style(10, true, color), inner), 6,
                                    lines(body, style(11, false, kInk, 2), inner), 2, {}, QStringLiteral("insight"));
  CardStyle cs;
  cs.fill = kInsightBackground;
  cs.radius = 10;
  cs.padding = QMarginsF(14, 14, 14, 14);
  cs.leftRule = color;
  cs.leftRuleWidth = 3;
  cs.role = QStringLiteral("insightBox");
  return card(cs, width, content);
}

FlowBlockPtr ReportLayout::closingBlock(const QString& closing, double width) const {
  auto body =
      std::make_shared<std::vector<TextLine>>(lines(closing, style(13, false, kInk, 2, Qt::AlignHCenter), width));
  auto brand = std::make_shared<std::vector<TextLine>>(
      lines(QStringLiteral("Tarvo Planner"), style(10, true, kMuted, 0, Qt::AlignHCenter), width));
  // Bar of 3, gap of 12, body, gap of 10 and brand. The body is measured with line spacing 2 and
  // must be drawn with the same 2 below, or the brand line no longer fits the reserved height.
  const double h = 3 + 12 + TextSetter::blockHeight(*body, 2) + 10 + TextSetter::blockHeight(*brand, 0);
  return fixedBlock(h, [body, brand, width](std::vector<DisplayItem>& out, QPointF at) {
    // Only the bar is centred by arithmetic. The two texts were already set with centre alignment
    // over the full width, so they are drawn from the left edge.
    out.emplace_back(
        rectShape(QRectF(at.x() + (width - 40) / 2, at.y(), 40, 3), kAccent, 0, QStringLiteral("closingBar")));
    double y = at.y() + 3 + 12;
    y += drawLines(out, *body, QPointF(at.x(), y), 2, QStringLiteral("closing")) + 10;
    drawLines(out, *brand, QPointF(at.x(), y), 0);
  });
}

void ReportLayout::heading(PageFlow& flow, const QString& title, double after) const {
  // Both the text and the gap carry the keep flag. If the gap lacked it, the chain would end there
  // and the chart or cloud could move to the next page without its heading.
  flow.add(text(title, style(11, true, kInk), flow.contentWidth(), QStringLiteral("heading")), true);
  flow.add(space(after), true);
}

// --- cover ----------------------------------------------------------------------------------------

void ReportLayout::coverPage() {
  // This page is built without a PageFlow, as its parts have fixed places. No further page may be
  // added while `out` is in use, because growing the page list could move the items it refers to.
  doc_.pages.push_back(DisplayPage{kPageSize, {}});
  std::vector<DisplayItem>& out = doc_.pages.back().items;
  const double pageW = kPageSize.width();
  const double pageH = kPageSize.height();
  const QColor pale(0x9F, 0xB0, 0xC3);

  // The band: text with padding left 28, top 34, right 34, bottom 28, right of a 6 pt accent bar.
  const double textX = 6 + 28;
  const double textW = pageW - textX - 34;
  const auto brand = lines(QStringLiteral("Tarvo PLANNER"), style(9, true, pale, 0, Qt::AlignLeft, 1, 1.4), textW);
  const auto days = lines(QStringLiteral("CYCLE · %1 DAYS").arg(d_.totalDayCount),
                          style(8, false, pale, 0, Qt::AlignLeft, 1, 0.8), textW);
  const auto title = lines(pick(ko_, "사이클 성장 리포트", "Cycle Growth Report"), style(28, true, Qt::white), textW);
  const auto range = lines(CycleReportPdfBuilder::formatDate(d_.cycleStart) + QStringLiteral("  —  ") +
                               CycleReportPdfBuilder::formatDate(d_.cycleEndInclusive()),
                           style(11, false, QColor(0xC5, 0xD0, 0xDC)), textW);
  const auto subtitle =
      lines(pick(ko_, "회고와 시간 기록의 실측 데이터를 바탕으로,\n이번 사이클의 패턴과 성장을 정리했습니다.",
                 "Built from your real reflections and time logs —\npatterns and growth for this cycle."),
            style(10, false, QColor(0xB8, 0xC4, 0xD4), 2), textW);
  // The brand and the day count share one row whose height is the taller of the two. Each is
  // centred in it further down.
  const double topRowH = std::max(TextSetter::blockHeight(brand, 0), TextSetter::blockHeight(days, 0));
  // Sum of all steps drawn in the band, including the paddings of 34 above and 28 below. It has to
  // follow the drawing order below step by step, since the band's height and the text's start both
  // depend on it.
  const double contentH = 34 + topRowH + 20 + TextSetter::blockHeight(title, 0) + 8 +
                          TextSetter::blockHeight(range, 0) + 14 + 2 + 12 + TextSetter::blockHeight(subtitle, 2) + 28;
  // The band is at least 210 points high and grows with its text. A content height of 180 gives a
  // band of 210.
  const double bandH = std::max(210.0, contentH);
  out.emplace_back(rectShape(QRectF(0, 0, pageW, bandH), kCoverBand, 0, QStringLiteral("coverBand")));
  // The bar keeps its 210 points and is centred, so in a band of 230 it starts 10 points from the
  // top.
  out.emplace_back(rectShape(QRectF(0, (bandH - 210) / 2, 6, 210), kAccent, 0, QStringLiteral("coverBar")));
  // Centres the text column in the band and then adds the top padding. For a content height of 180
  // in a band of 210 the first row starts at 15 + 34 = 49; if the text sets the height, it starts
  // at 34.
  double y = (bandH - contentH) / 2 + 34;
  drawLines(out, brand, QPointF(textX, y + (topRowH - TextSetter::blockHeight(brand, 0)) / 2), 0);
  // Right alignment is done here from the measured width of the first line, so the list must not
  // be empty.
  if (!days.empty()) {
    const double w = days.front().width;
    drawLines(out, days, QPointF(textX + textW - w, y + (topRowH - TextSetter::blockHeight(days, 0)) / 2), 0);
  }
  y += topRowH + 20;
  y += drawLines(out, title, QPointF(textX, y), 0, QStringLiteral("coverTitle")) + 8;
  y += drawLines(out, range, QPointF(textX, y), 0, QStringLiteral("coverRange")) + 14;
  out.emplace_back(rectShape(QRectF(textX, y, 36, 2), kAccent));
  y += 2 + 12;
  drawLines(out, subtitle, QPointF(textX, y), 2);

  // Below the band: the snapshot, three metric rows, and the motto at the bottom.
  const double left = 38;
  const double width = pageW - 38 - 38;
  // From here `y` runs down the snapshot area. It starts from the band's real height, so a taller
  // band pushes the rows down instead of covering them.
  y = bandH + 26;
  y += drawLines(out, lines(QStringLiteral("CYCLE SNAPSHOT"), style(8, true, kMuted, 0, Qt::AlignLeft, 1, 1.2), width),
                 QPointF(left, y), 0) +
       12;

  // One metric of the snapshot. Figures use the default size of 20; the top activity overrides it
  // with 12, because its value is a category name, which can be much longer than a number.
  struct Cell {
    QString label;
    QString value;
    double valueSize = 20;
  };
  const auto ranked = d_.categoriesByMinutesDesc();
  // A digest without any category has no front element, so a dash stands in for the name.
  const QString top = ranked.empty() ? QStringLiteral("—") : categoryLabel(ranked.front().first);
  const std::array<std::array<Cell, 3>, 3> rows = {{
      {{{pick(ko_, "회고 작성일", "Journaled days"),
         QStringLiteral("%1/%2").arg(d_.journaledDayCount).arg(d_.totalDayCount)},
        {pick(ko_, "기록된 활동", "Logged activity"), hoursText(d_.nonSleepScheduledMinutes, 0) + QStringLiteral("h")},
        {pick(ko_, "수면 합계", "Total sleep"), hoursText(d_.totalSleepMinutes, 1) + QStringLiteral("h")}}},
      {{{pick(ko_, "평균 수면 / 일", "Avg sleep / night"), formatHalfUp(d_.averageSleepHours, 1) + QStringLiteral("h")},
        {pick(ko_, "스케줄 채움률", "Schedule fill"), formatHalfUp(d_.fillRatePercent(), 1) + QStringLiteral("%")},
        {pick(ko_, "최다 활동", "Top activity"), top, 12}}},
      {{{pick(ko_, "회고 항목", "Reflection entries"), QString::number(d_.excerpts.size())},
        {pick(ko_, "수면 기록일", "Sleep nights"), QString::number(d_.sleepDayCount)},
        {pick(ko_, "사이클 벽시계", "Wall-clock total"), hoursText(d_.wallClockMinutes, 0) + QStringLiteral("h")}}},
  }};
  const double divider = 0.8;
  // Three cells and two separators, each a divider plus a gap of 14, fill the width exactly. For a
  // width of 500 this is (500 - 29.6) / 3 = 156.8, cells start every 171.6 points, and the third
  // ends at 500.
  const double cellW = (width - 2 * (divider + 14)) / 3;
  for (size_t r = 0; r < rows.size(); ++r) {
    if (r > 0) {
      out.emplace_back(rectShape(QRectF(left, y, width, 0.8), kRule, 0, QStringLiteral("metricRule")));
      y += 0.8;
    }
    // The texts of a row are set in a first pass and drawn in a second, because the row's height
    // is only known once all three cells have been measured.
    std::array<std::vector<TextLine>, 3> values;
    std::array<std::vector<TextLine>, 3> labels;
    // The minimum of 42 equals the height of the vertical dividers, so a divider never stands out
    // of its row.
    double rowH = 42;
    for (size_t c = 0; c < 3; ++c) {
      const Cell& cell = rows[r][c];
      values[c] = lines(cell.value, style(cell.valueSize, true, kInk, 0, Qt::AlignLeft, 2), cellW);
      labels[c] = lines(cell.label, style(8, false, kMuted, 0, Qt::AlignLeft, 1), cellW);
      rowH = std::max(rowH, TextSetter::blockHeight(values[c], 0) + 4 + TextSetter::blockHeight(labels[c], 0));
    }
    const double top = y + 14;
    for (size_t c = 0; c < 3; ++c) {
      const double x = left + double(c) * (cellW + divider + 14);
      // Each cell is centred on its own height, so a value that wraps to two lines does not shift
      // its neighbours.
      const double cellH = TextSetter::blockHeight(values[c], 0) + 4 + TextSetter::blockHeight(labels[c], 0);
      double cy = top + (rowH - cellH) / 2;
      cy += drawLines(out, values[c], QPointF(x, cy), 0, QStringLiteral("metricValue")) + 4;
      drawLines(out, labels[c], QPointF(x, cy), 0);
      // There is a divider after the first and second cell only. It starts right at the cell's
      // edge, and the gap of 14 follows it.
      if (c < 2) {
        out.emplace_back(rectShape(QRectF(x + cellW, top + (rowH - 42) / 2, divider, 42), kRule, 0,
                                   QStringLiteral("metricDivider")));
      }
    }
    // Adds the lower margin of 14, matching the one above the row. The next pass draws its rule at
    // this position.
    y = top + rowH + 14;
  }

  const auto latin = lines(kMottoLatin, style(11, false, kInk), width);
  const auto question = lines(mottoQuestion(ko_), style(9, false, kMuted), width);
  const auto mark = lines(QStringLiteral("Tarvo"), style(22, true, QColor(0xE8, 0xED, 0xF3)), width);
  const double bottom = pageH - 28;
  const double mottoH = TextSetter::blockHeight(latin, 0) + 4 + TextSetter::blockHeight(question, 0);
  // The motto is placed upwards from the bottom edge and does not depend on `y`, so it keeps its
  // place whatever height the rows above take.
  double my = bottom - mottoH;
  my += drawLines(out, latin, QPointF(left, my), 0, QStringLiteral("motto")) + 4;
  drawLines(out, question, QPointF(left, my), 0);
  if (!mark.empty()) {
    // The mark is right-aligned and ends on the same bottom edge as the motto, although its larger
    // type makes it start at a different height.
    drawLines(out, mark, QPointF(left + width - mark.front().width, bottom - TextSetter::blockHeight(mark, 0)), 0);
  }
}

// --- time and rhythm --------------------------------------------------------------------------------

FlowBlockPtr ReportLayout::balanceRow(double width) const {
  const auto stats = CycleReportBalanceStats::fromDigest(d_, builder_.labels());
  const auto shares = stats.categorySharesDesc();
  // Only logged time counts towards the pie. The unscheduled share is left out here and in the
  // slice loop; leaving it out in just one of them would keep the slices from closing the circle.
  double pieTotal = 0;
  for (const auto& s : shares) {
    if (s.key != CycleReportBalanceStats::kUnscheduledKey) pieTotal += s.minutes;
  }
  // No share, or only the unscheduled time: no block was logged.
  if (pieTotal <= 0) {
    return text(pick(ko_, "이 사이클에 기록된 타임블록이 없습니다.", "No time blocks were logged in this cycle."),
                style(10, false, kMuted), width);
  }
  // Splits the width 5 to 6 after taking off the gap of 14. A width of 454 gives 200 for the pie
  // side and 240 for the bars.
  const double leftW = (width - 14) * 5 / 11;
  const double rightW = width - 14 - leftW;

  // Left: the pie and the four life-area tiles.
  auto left = std::make_shared<std::vector<DisplayItem>>();
  const double diameter = 160;
  const QRectF pie((leftW - diameter) / 2, 0, diameter, diameter);
  if (pieTotal > 0) {
    double angle = 90;  // from twelve o'clock, clockwise
    for (const auto& s : shares) {
      if (s.key == CycleReportBalanceStats::kUnscheduledKey) continue;
      // Qt counts angles anticlockwise from three o'clock, so a negative span runs clockwise. With
      // 120 of 480 minutes the span is -90: the slice goes from 90 to 0, and the next one begins
      // at three o'clock.
      const double span = -s.minutes / pieTotal * 360.0;
      DisplayShape slice;
      // A single category fills the circle. Drawn as a sector it would show a white radius line
      // from the centre, so it becomes a plain ellipse. The limit lies just under 360 to absorb
      // rounding in the division.
      if (std::abs(span) >= 359.999) {
        slice.path.addEllipse(pie);
      } else {
        slice.path.moveTo(pie.center());
        slice.path.arcTo(pie, angle, span);
        slice.path.closeSubpath();
      }
      // The fill matches the bar of the same category on the right, which is how the reader links
      // the two. The white outline keeps neighbouring slices apart.
      slice.fill = categoryColor(s.key);
      slice.stroke = Qt::white;
      slice.strokeWidth = 1;
      slice.role = QStringLiteral("slice:") + s.key;
      left->emplace_back(std::move(slice));
      angle += span;
    }
  }
  double ly = diameter + 10;
  const double tileW = (leftW - 6) / 2;
  // The tiles are read row by row through r * 2 + c, so work and growth form the first row and
  // life and sleep the second.
  const std::array<BalanceBucket, 4> buckets = {stats.work(), stats.growth(), stats.life(), stats.sleep()};
  for (int r = 0; r < 2; ++r) {
    double rowH = 0;
    // The contents are set at a local origin first. Both tiles of a row get the height of the
    // taller one, which is known only after both were measured.
    std::array<std::vector<DisplayItem>, 2> tiles;
    std::array<double, 2> heights{};
    for (int c = 0; c < 2; ++c) {
      const BalanceBucket& b = buckets[size_t(r * 2 + c)];
      // The raw key and the accent colour are the fallback for a bucket whose key matches none of
      // the four names below.
      QString label = b.key;
      QColor color = kAccent;
      if (b.key == QLatin1String("work")) {
        label = pick(ko_, "업무", "Work");
        color = kWork;
      } else if (b.key == QLatin1String("growth")) {
        label = pick(ko_, "성장", "Growth");
        color = kGrowth;
      } else if (b.key == QLatin1String("life")) {
        label = pick(ko_, "생활", "Life");
        color = kLife;
      } else if (b.key == QLatin1String("sleep")) {
        label = pick(ko_, "수면", "Sleep");
        color = kSleep;
      }
      // Takes off the 8 points on each side; the items below start at x = 8 for the same reason.
      const double inner = tileW - 16;
      const auto labelLines = lines(label, style(8, false, kMuted, 0, Qt::AlignLeft, 1), inner);
      const auto valueLines =
          lines(hoursText(b.minutes, 0) + QStringLiteral("h · ") + formatHalfUp(b.percent, 0) + QStringLiteral("%"),
                style(11, true, kInk, 0, Qt::AlignLeft, 1), inner);
      // Padding, stripe, gap, label, gap, value, padding. The stripe and the text below are drawn
      // at these same offsets.
      heights[size_t(c)] =
          7 + 2.5 + 4 + TextSetter::blockHeight(labelLines, 0) + 2 + TextSetter::blockHeight(valueLines, 0) + 7;
      std::vector<DisplayItem>& items = tiles[size_t(c)];
      items.emplace_back(rectShape(QRectF(8, 7, 18, 2.5), color, 0, QStringLiteral("tileStripe")));
      double ty = 7 + 2.5 + 4;
      ty += drawLines(items, labelLines, QPointF(8, ty), 0) + 2;
      drawLines(items, valueLines, QPointF(8, ty), 0, QStringLiteral("tileValue:") + b.key);
      rowH = std::max(rowH, heights[size_t(c)]);
    }
    for (int c = 0; c < 2; ++c) {
      const QPointF origin(double(c) * (tileW + 6), ly);
      // The rectangle is inset by 0.3, half the stroke width of 0.6, so the outline stays inside
      // the tile instead of reaching into the gap between tiles.
      DisplayShape tile = rectShape(QRectF(origin + QPointF(0.3, 0.3), QSizeF(tileW - 0.6, rowH - 0.6)), kCard, 7,
                                    QStringLiteral("tile"));
      tile.stroke = kRule;
      tile.strokeWidth = 0.6;
      left->emplace_back(std::move(tile));
      // Added after the tile's background, because items are painted in list order and the
      // background would otherwise cover the text.
      appendMoved(*left, tiles[size_t(c)], origin);
    }
    // The gap of 6 belongs between the two rows only, so it is not counted into the height of the
    // left side.
    ly += rowH + (r == 0 ? 6 : 0);
  }
  const double leftH = ly;

  // Right: the ten largest shares as bars.
  auto right = std::make_shared<std::vector<DisplayItem>>();
  double ry = 0;
  // The first share sets the scale, as the list comes in descending order. It may be the
  // unscheduled time, which is shown here although the pie leaves it out. The list cannot be empty
  // at this point, since the early return above covers that case; the floor of 1 keeps the divisor
  // from getting tiny.
  const double largest = std::max(1.0, shares.front().minutes);
  for (int i = 0; i < shares.size() && i < 10; ++i) {
    const CategoryShare& s = shares.at(i);
    QString label;
    QColor color;
    // Unscheduled time is no category, so it has its own label and the neutral rule colour instead
    // of a lookup.
    if (s.key == CycleReportBalanceStats::kUnscheduledKey) {
      label = pick(ko_, "미배정", "Unscheduled");
      color = kRule;
    } else if (s.key == QLatin1String("sleep")) {
      label = pick(ko_, "수면", "Sleep");
      color = categoryColor(s.key);
    } else {
      label = categoryLabel(s.key);
      color = categoryColor(s.key);
    }
    if (i > 0) ry += 6;
    const auto figure =
        lines(hoursText(s.minutes, 1) + QStringLiteral("h  ") + formatHalfUp(s.percent, 0) + QStringLiteral("%"),
              style(8, false, kMuted, 0, Qt::AlignLeft, 1), rightW);
    const double figureW = figure.empty() ? 0 : figure.front().width;
    // The figure is measured first and keeps its full width, and the name gets what is left minus
    // a gap of 6. The floor of 1 keeps the width handed to the text setter positive.
    const auto name = lines(label, style(9, true, kInk, 0, Qt::AlignLeft, 1), std::max(1.0, rightW - figureW - 6));
    const double nameH = TextSetter::blockHeight(name, 0);
    const double figureH = TextSetter::blockHeight(figure, 0);
    // Name and figure use different type sizes, so both are centred on the taller one.
    const double lineH = std::max(nameH, figureH);
    drawLines(*right, name, QPointF(0, ry + (lineH - nameH) / 2), 0, QStringLiteral("shareLabel"));
    drawLines(*right, figure, QPointF(rightW - figureW, ry + (lineH - figureH) / 2), 0, QStringLiteral("shareFigure"));
    ry += lineH + 3;
    // The track is added before the bar so that the bar is painted on top of it. Both start at the
    // same `ry`, which moves on only afterwards.
    right->emplace_back(rectShape(QRectF(0, ry, rightW, 7), kCard, 3.5, QStringLiteral("shareTrack")));
    const double fraction = std::clamp(s.minutes / largest, 0.0, 1.0);
    right->emplace_back(rectShape(QRectF(0, ry, fraction * kShareBarWidth, 7), color, 3.5, QStringLiteral("shareBar")));
    ry += 7;
  }
  const double rightH = ry;

  const double rightX = leftW + 14;
  // Both sides form one fixed block as high as the taller side. Their items were collected around
  // a local origin and are moved to the final place when the block is drawn.
  return fixedBlock(std::max(leftH, rightH), [left, right, rightX](std::vector<DisplayItem>& out, QPointF at) {
    appendMoved(out, *left, at);
    appendMoved(out, *right, at + QPointF(rightX, 0));
  });
}

void ReportLayout::timePage() {
  PageFlow flow(doc_, kPageSize, kContentMargins);
  flow.newPage();
  const double w = flow.contentWidth();
  const QString wall = hoursText(d_.wallClockMinutes, 0);
  // The title and the gap after it are added with the keep flag, so the title cannot be left alone
  // at the foot of a page.
  flow.add(
      sectionTitle(pick(ko_, "어디에 시간을 썼을까", "Where your time went"),
                   ko_ ? QStringLiteral("Time Record와 동일 규칙 · ") + wall + QStringLiteral("h 벽시계 기준 %")
                       : QStringLiteral("Same rules as Time Record · % of ") + wall + QStringLiteral("h wall-clock"),
                   w),
      true);
  flow.add(space(8), true);
  const QString fill = formatHalfUp(d_.fillRatePercent(), 1);
  const QString activity = hoursText(d_.nonSleepScheduledMinutes, 1);
  const QString sleep = hoursText(d_.totalSleepMinutes, 1);
  const QString unscheduled = hoursText(d_.unscheduledMinutes(), 1);
  // The arg() call with several values fills all places in one pass, so the order of the four
  // values must match in both languages. The percent sign after %1 is not followed by a digit and
  // stays as text.
  const QString summary = ko_ ? QStringLiteral("채움률 %1%  ·  활동 %2h  ·  수면 %3h  ·  미배정 %4h")
                                    .arg(fill, activity, sleep, unscheduled)
                              : QStringLiteral("Fill %1%  ·  Activity %2h  ·  Sleep %3h  ·  Unscheduled %4h")
                                    .arg(fill, activity, sleep, unscheduled);
  flow.add(text(summary, style(9, false, kMuted), w, QStringLiteral("timeSummary")));
  flow.add(space(12));
  flow.add(balanceRow(w));
  // The trimmed copy serves only as a test for blank text. The box receives the text as the
  // backend wrote it.
  if (narrative_ && !narrative_->timeInsight.trimmed().isEmpty()) {
    flow.add(space(12));
    flow.add(
        insightBox(kWork, narrative_->timeInsight, pick(ko_, "AI 시간 패턴 인사이트", "AI time-pattern insight"), w));
  }
  flow.finish();
}

// Draws one column per value with its figure above and the week number below. With `referenceMax`
// the scale is fixed, so charts of different cycles can be compared; without it the largest value
// fills the full height.
FlowBlockPtr ReportLayout::weekBarChart(const QColor& color, const WeeklyValues& values,
                                        std::optional<double> referenceMax, double width, const QString& role) const {
  double scaleMax = 1;
  if (referenceMax) {
    scaleMax = *referenceMax;
  } else {
    const double largest = *std::max_element(values.begin(), values.end());
    // If all values are zero the scale becomes 1, which avoids dividing by zero.
    scaleMax = largest > 0 ? largest : 1;
  }
  const int n = int(values.size());
  // There is a gap of 4 between columns but none after the last. Thirteen values over a width of
  // 516 give (516 - 48) / 13 = 36 points each.
  const double colW = (width - 4.0 * (n - 1)) / n;
  // Measured with the same 6 pt regular font as the figures and week labels below, because the
  // same height is reserved above and beneath the bars.
  const double labelH = setter_.lineHeight(ReportFontSpec{6, false, 0});
  const double chartH = labelH + 2 + kMaxBarHeight + 4 + labelH;
  auto items = std::make_shared<std::vector<DisplayItem>>();
  const double barBottom = labelH + 2 + kMaxBarHeight;
  for (int i = 0; i < n; ++i) {
    const double v = values[size_t(i)];
    const double x = i * (colW + 4);
    // A value of 7.5 on a scale of 10 gives 42 points. Values above the reference stop at the full
    // 56, so they cannot run into the heading, and zero still gives a stub of 2.
    const double h = std::clamp(v / scaleMax * kMaxBarHeight, 2.0, kMaxBarHeight);
    const double top = barBottom - h;
    // Zero gets no figure, only the grey stub, so an empty week reads as empty and not as a
    // missing column. From 10 upwards the decimal is dropped to suit the narrow column: 9.5 keeps
    // it, 12.3 becomes 12.
    if (v > 0) {
      const QString label = formatHalfUp(v, v >= 10 ? 0 : 1);
      const auto l = lines(label, style(6, false, kMuted, 0, Qt::AlignHCenter), colW);
      drawLines(*items, l, QPointF(x, top - 2 - labelH), 0, QStringLiteral("barValue:") + role);
    }
    DisplayShape bar;
    const QRectF r(x, top, colW, h);
    // The corner radius is limited by half the height and half the width, so the curves cannot
    // cross. The 2 pt stub gets a radius of 1.
    const double radius = std::min({3.0, h / 2, colW / 2});
    // Built by hand because only the top corners are round; the bottom stays square on the base
    // line.
    bar.path.moveTo(r.left(), r.bottom());
    bar.path.lineTo(r.left(), r.top() + radius);
    bar.path.quadTo(r.left(), r.top(), r.left() + radius, r.top());
    bar.path.lineTo(r.right() - radius, r.top());
    bar.path.quadTo(r.right(), r.top(), r.right(), r.top() + radius);
    bar.path.lineTo(r.right(), r.bottom());
    bar.path.closeSubpath();
    bar.fill = v > 0 ? color : kRule;
    bar.role = QStringLiteral("bar:") + role;
    items->emplace_back(std::move(bar));
    const auto week = lines(QStringLiteral("W%1").arg(i + 1), style(6, false, kMuted, 0, Qt::AlignHCenter), colW);
    drawLines(*items, week, QPointF(x, barBottom + 4), 0, QStringLiteral("weekLabel"));
  }
  return fixedBlock(chartH, [items](std::vector<DisplayItem>& out, QPointF at) { appendMoved(out, *items, at); });
}

void ReportLayout::rhythmPage() {
  PageFlow flow(doc_, kPageSize, kContentMargins);
  flow.newPage();
  const double w = flow.contentWidth();
  flow.add(
      sectionTitle(pick(ko_, "13주의 리듬", "13-week rhythm"),
                   pick(ko_, "주차별 활동 시간 · 수면 · 회고 습관", "Weekly activity · sleep · journaling habit"), w),
      true);
  flow.add(space(10), true);
  WeeklyValues activity{};
  // The digest holds logged time in minutes, and the chart prints its values as they are, so they
  // are turned into hours first.
  for (size_t i = 0; i < activity.size(); ++i) activity[i] = d_.weeklyLoggedMinutes[i] / 60.0;
  heading(flow, pick(ko_, "주차별 기록 활동 시간", "Logged activity by week"), 6);
  flow.add(weekBarChart(kWork, activity, std::nullopt, w, QStringLiteral("activity")));
  flow.add(space(12));
  heading(flow, pick(ko_, "주차별 평균 수면", "Average sleep by week"), 6);
  // Scaled to a fixed 10 hours, unlike the activity chart above, which scales to its own largest
  // week. A week averaging 5 hours is therefore always half as high as the chart.
  flow.add(weekBarChart(kSleep, d_.weeklySleepAverageHours, 10.0, w, QStringLiteral("sleep")));
  flow.add(space(12));
  WeeklyValues journaled{};
  // The counts are copied into the chart's value type. The chart then uses 7 as its scale, so a
  // week journaled every day fills the full height.
  for (size_t i = 0; i < journaled.size(); ++i) journaled[i] = double(d_.weeklyJournaledDays[i]);
  heading(flow, pick(ko_, "주차별 회고 작성일 수", "Journaled days by week"), 6);
  flow.add(weekBarChart(kAccent, journaled, 7.0, w, QStringLiteral("journal")));
  flow.add(space(10));
  const QString a = formatHalfUp(d_.averageSleepHours, 1);
  const QString b = formatHalfUp(d_.minSleepHours, 1);
  const QString c = formatHalfUp(d_.maxSleepHours, 1);
  const QString n = QString::number(d_.sleepDayCount);
  flow.add(text(ko_ ? QStringLiteral("수면 요약: 평균 %1h · 최저 %2h · 최고 %3h (%4일)").arg(a, b, c, n)
                    : QStringLiteral("Sleep summary: avg %1h · min %2h · max %3h (%4 nights)").arg(a, b, c, n),
                style(9, false, kMuted), w, QStringLiteral("sleepSummary")));
  if (narrative_ && !narrative_->sleepInsight.trimmed().isEmpty()) {
    flow.add(space(10));
    flow.add(insightBox(kSleep, narrative_->sleepInsight, pick(ko_, "AI 수면 인사이트", "AI sleep insight"), w));
  }
  flow.finish();
}

// --- word clouds ------------------------------------------------------------------------------------

FlowBlockPtr ReportLayout::fieldCloudCard(const QString& field, double width) const {
  const double inner = width - 16;
  const int count = d_.reflectionCountsByField.value(field, 0);
  const auto countLines = lines(QString::number(count) + (ko_ ? QStringLiteral("회") : QStringLiteral("x")),
                                style(8, false, kMuted), inner);
  // The count keeps its natural width and the label is cut to the rest, as with the name and
  // figure in the share bars.
  const double countW = countLines.empty() ? 0 : countLines.front().width;
  const auto label = lines(CycleReportPdfBuilder::fieldLabel(field, ko_), style(10, true, kInk, 0, Qt::AlignLeft, 1),
                           std::max(1.0, inner - countW - 6));
  const double headH = std::max(TextSetter::blockHeight(label, 0), TextSetter::blockHeight(countLines, 0));
  auto words = std::make_shared<std::vector<DisplayItem>>();
  // Packed once, here, around a local origin. The 108 is the height reserved for the cloud in `h`
  // below, so the two numbers must change together.
  drawWordCloud(packedWordCloud(d_.wordFrequencyByField.value(field), 108, 240, wordCloudSeed(field)), QPointF(0, 0),
                setter_, *words);
  const double h = headH + 4 + 108;
  // Captures by value, since the block is drawn after this method has returned. The words are
  // shared through their pointer, while the label and count lines are copied.
  auto content = fixedBlock(h, [=](std::vector<DisplayItem>& out, QPointF at) {
    drawLines(out, label, at + QPointF(0, (headH - TextSetter::blockHeight(label, 0)) / 2), 0,
              QStringLiteral("fieldCardLabel"));
    drawLines(out, countLines, at + QPointF(inner - countW, (headH - TextSetter::blockHeight(countLines, 0)) / 2), 0);
    appendMoved(out, *words, at + QPointF(0, headH + 4));
  });
  CardStyle cs;
  cs.fill = kCard;
  cs.border = kRule;
  cs.borderWidth = 0.7;
  cs.radius = 8;
  cs.padding = QMarginsF(8, 8, 8, 4);
  cs.role = QStringLiteral("fieldCard:") + field;
  return card(cs, width, content);
}

void ReportLayout::wordCloudPages() {
  PageFlow flow(doc_, kPageSize, kContentMargins);
  flow.newPage();
  const double w = flow.contentWidth();
  flow.add(sectionTitle(pick(ko_, "회고 언어 패턴", "Reflection language patterns"),
                        pick(ko_, "자주 쓴 단어일수록 글자가 큽니다 · 스크린샷형 워드클라우드",
                             "More frequent words appear larger · classic word-cloud layout"),
                        w),
           true);
  // The whole introduction down to the gap before the first cloud is added with the keep flag, so
  // title, note and first cloud start together.
  flow.add(space(6), true);
  flow.add(text(pick(ko_, "조사·불용어는 걸러낸 핵심 단어입니다. 위는 사이클 전체, 아래는 회고 항목별입니다.",
                     "Stopwords filtered. Top: whole cycle. Below: per reflection field."),
                style(9, false, kMuted, 1.5), w),
           true);
  flow.add(space(10), true);

  QStringList texts;
  for (const auto& e : d_.excerpts) texts << e.text;
  // The words of the whole cycle are counted here from the excerpt texts, while the cards further
  // down use the counts per field already held in the digest.
  const auto whole = CycleReflectionWordFrequency::topWords(texts, kWholeCloudWords);
  // If no word is left, heading and cloud are both skipped and the page goes straight on to the
  // field cards.
  if (!whole.isEmpty()) {
    heading(flow, pick(ko_, "사이클 전체", "Whole cycle"), 6);
    auto words = std::make_shared<std::vector<DisplayItem>>();
    drawWordCloud(packedWordCloud(whole, 170, 520, 0), QPointF(0, 0), setter_, *words);
    // The reserved height has to match the 170 given to the packing call above.
    flow.add(fixedBlock(170, [words](std::vector<DisplayItem>& out, QPointF at) { appendMoved(out, *words, at); }));
    flow.add(space(12));
  }

  QStringList fields;
  // The order of the cards follows the shared list of field keys and not the digest's map. A field
  // with words whose key is not in that list gets no card.
  for (const QString& field : reflectionFieldKeys()) {
    if (d_.wordFrequencyByField.contains(field) && !d_.wordFrequencyByField.value(field).isEmpty()) fields << field;
  }
  const double colW = (w - 8) / 2;
  for (int i = 0; i < fields.size(); i += 2) {
    // Fields go two to a row. An odd count passes a null block as the second column: five fields
    // give three rows, the last with an empty right half, and the card keeps its half width.
    std::vector<FlowBlockPtr> cols{fieldCloudCard(fields.at(i), colW),
                                   i + 1 < fields.size() ? fieldCloudCard(fields.at(i + 1), colW) : nullptr};
    flow.add(row(std::move(cols), colW, 8));
    flow.add(space(8));
  }
  flow.finish();
}

// --- feedback, excerpts, closing --------------------------------------------------------------------

FlowBlockPtr ReportLayout::bulletCard(const QColor& color, const QStringList& items, const QString& title,
                                      double width) const {
  // Takes off the card's padding of 12 on each side, set below.
  const double inner = width - 24;
  std::vector<FlowBlockPtr> parts;
  parts.push_back(text(title, style(11, true, color), inner, QStringLiteral("bulletTitle")));
  // The gap under the title exists only if bullets follow, and the gaps of 6 stand only between
  // bullets. The card's lower padding thus looks the same for an empty and a full list.
  if (!items.isEmpty()) parts.push_back(space(8));
  for (int i = 0; i < items.size(); ++i) {
    parts.push_back(text(QStringLiteral("• ") + items.at(i), style(10, false, kInk), inner, QStringLiteral("bullet")));
    if (i + 1 < items.size()) parts.push_back(space(6));
  }
  CardStyle cs;
  cs.border = kRule;
  cs.borderWidth = 1;
  cs.radius = 10;
  cs.padding = QMarginsF(12, 12, 12, 12);
  cs.role = QStringLiteral("bulletCard");
  return card(cs, width, column(std::move(parts)));
}

// Needs a narrative, because it is dereferenced without a check; run() calls this only when there
// is one. `noExcerpts` tells whether this page has to carry the closing words.
void ReportLayout::insightsPage(bool noExcerpts) {
  PageFlow flow(doc_, kPageSize, kContentMargins);
  flow.newPage();
  const double w = flow.contentWidth();
  const CycleAiNarrative& n = *narrative_;
  flow.add(sectionTitle(pick(ko_, "AI 코칭 피드백", "AI coaching feedback"),
                        pick(ko_, "회고·시간·수면 데이터를 근거로 한 사이클 총평",
                             "Cycle portrait grounded in your reflections, time, and sleep"),
                        w),
           true);
  flow.add(space(10), true);
  flow.add(insightBox(kCoverBand, n.summary, pick(ko_, "총평", "Overview"), w));
  if (!n.reflectionThemes.isEmpty()) {
    flow.add(space(10));
    heading(flow, pick(ko_, "회고에서 보이는 테마", "Themes from your reflections"), 6);
    for (const QString& theme : n.reflectionThemes) {
      // The text is narrowed by 13 points, the 5 of the dot plus a gap of 8, and is drawn with the
      // same indent below. Wrapped lines therefore align with the first one and not with the dot.
      auto ls = std::make_shared<std::vector<TextLine>>(lines(theme, style(10, false, kInk), w - 13));
      const double h = TextSetter::blockHeight(*ls, 0);
      flow.add(fixedBlock(h, [ls](std::vector<DisplayItem>& out, QPointF at) {
        DisplayShape dot;
        dot.path.addEllipse(QRectF(at.x(), at.y() + 4, 5, 5));
        dot.fill = kGrowth;
        dot.role = QStringLiteral("themeDot");
        out.emplace_back(std::move(dot));
        drawLines(out, *ls, at + QPointF(13, 0), 0, QStringLiteral("theme"));
      }));
      flow.add(space(4));
    }
  }
  flow.add(space(8));
  const double cardW = (w - 10) / 2;
  // Both cards get half the width left after the gap of 10. The same card width and gap are handed
  // to the row, which has to agree with the width the cards were built for.
  flow.add(row({bulletCard(kLife, n.strengths, pick(ko_, "강점", "Strengths"), cardW),
                bulletCard(kWork, n.overcame, pick(ko_, "마주한 것", "What you faced"), cardW)},
               cardW, 10));
  flow.add(space(8));
  flow.add(insightBox(kAccent, n.suggestion, pick(ko_, "다음 사이클을 위한 제안", "For your next cycle"), w));
  // With excerpts the closing words come at the end of the excerpt pages instead. Without this
  // condition they would appear twice.
  if (noExcerpts && !n.closing.trimmed().isEmpty()) {
    flow.add(space(14));
    flow.add(closingBlock(n.closing.trimmed(), w));
  }
  flow.finish();
}

FlowBlockPtr ReportLayout::excerptCard(const CycleReflectionExcerpt& excerpt, double width, double minHeight) const {
  const double inner = width - 18;
  // Going through headedText keeps the date and field name with the first line of the excerpt,
  // while a long text may still continue on the next page.
  FlowBlockPtr content = headedText(lines(CycleReportPdfBuilder::formatDate(excerpt.date) + QStringLiteral("  ·  ") +
                                              CycleReportPdfBuilder::fieldLabel(excerpt.fieldKey, ko_),
                                          style(8, false, kMuted), inner),
                                    3, lines(excerpt.text, style(10, false, kInk, 1.4), inner), 1.4,
                                    QStringLiteral("excerptHeader"), QStringLiteral("excerpt"));
  CardStyle cs;
  cs.fill = kCard;
  cs.border = kRule;
  cs.borderWidth = 0.6;
  cs.radius = 7;
  cs.padding = QMarginsF(9, 9, 9, 9);
  // Used for cards that stand side by side, so that both borders end level. The default of 0
  // leaves the card at its natural height.
  cs.minHeight = minHeight;
  cs.role = QStringLiteral("excerptCard");
  return card(cs, width, content);
}

void ReportLayout::excerptPages(const QString& closing) {
  PageFlow flow(doc_, kPageSize, kContentMargins);
  flow.newPage();
  const double w = flow.contentWidth();
  const auto sample = CycleReportExcerptSampler::balancedByWeekAndField(d_.excerpts, d_.cycleStart, kExcerptSample);
  const qsizetype all = d_.excerpts.size();
  QString subtitle;
  // The two languages name the numbers in opposite order, so the arguments are swapped as well.
  // With 120 excerpts the English text reads "48 of 120" and the Korean one names 120 first.
  if (all > kExcerptSample) {
    subtitle = ko_ ? QStringLiteral("전체 %1개 중 주차별·항목별 균형 샘플 %2개").arg(all).arg(kExcerptSample)
                   : QStringLiteral("%1 of %2, balanced across weeks & fields").arg(kExcerptSample).arg(all);
  } else {
    subtitle = ko_ ? QStringLiteral("회고 %1개 전부").arg(all) : QStringLiteral("All %1 reflections").arg(all);
  }
  flow.add(sectionTitle(pick(ko_, "이번 사이클의 기록들", "Moments from this cycle"), subtitle, w), true);
  flow.add(space(10), true);
  const double half = (w - 8) / 2;
  // The loop has no step of its own; each branch moves on by the number of excerpts it used. Text
  // lengths of 30, 60, 200, 40 and 20 give a pair, a full-width card and another pair. A short
  // text followed by a long one takes the full width.
  for (qsizetype i = 0; i < sample.size();) {
    const auto& current = sample.at(i);
    if (current.text.size() <= kPairLength && i + 1 < sample.size() && sample.at(i + 1).text.size() <= kPairLength) {
      // Both cards are built once just to learn their natural heights and then built again with
      // the larger one as minimum.
      const double h = std::max(excerptCard(current, half)->height(), excerptCard(sample.at(i + 1), half)->height());
      flow.add(row({excerptCard(current, half, h), excerptCard(sample.at(i + 1), half, h)}, half, 8));
      i += 2;
    } else {
      flow.add(excerptCard(current, w));
      i += 1;
    }
    flow.add(space(8));
  }
  const QString trimmed = closing.trimmed();
  if (!trimmed.isEmpty()) {
    // The closing words follow in the same flow, so they share the last excerpt page if there is
    // room.
    flow.add(space(16));
    flow.add(closingBlock(trimmed, w));
  }
  flow.finish();
}

// Stands in for the closing words when there are neither excerpts nor a narrative. It is placed by
// hand, so the block is drawn directly instead of being handed to a flow.
void ReportLayout::closingPage() {
  doc_.pages.push_back(DisplayPage{kPageSize, {}});
  std::vector<DisplayItem>& out = doc_.pages.back().items;
  const double w = kPageSize.width() - kClosingMargins.left() - kClosingMargins.right();
  const auto block = closingBlock(defaultClosing(ko_), w);
  const auto latin = lines(kMottoLatin, style(11, false, kMuted, 0, Qt::AlignHCenter), w);
  const auto question = lines(mottoQuestion(ko_), style(9, false, kMuted, 0, Qt::AlignHCenter), w);
  // Total height of the column, needed before anything is drawn because the start depends on it.
  // The gaps of 20 and 4 return in the drawing steps below.
  const double h = block->height() + 20 + TextSetter::blockHeight(latin, 0) + 4 + TextSetter::blockHeight(question, 0);
  // The column sits in the middle of the page's content area.
  const double contentH = kPageSize.height() - kClosingMargins.top() - kClosingMargins.bottom();
  // Half of the free height goes above the column: a content height of 700 and a column of 300
  // start 200 below the top margin. A column higher than the page area starts at the margin.
  double y = kClosingMargins.top() + std::max(0.0, (contentH - h) / 2);
  block->draw(out, QPointF(kClosingMargins.left(), y));
  y += block->height() + 20;
  y += drawLines(out, latin, QPointF(kClosingMargins.left(), y), 0, QStringLiteral("motto")) + 4;
  drawLines(out, question, QPointF(kClosingMargins.left(), y), 0);
}

// Builds the pages in reading order, as each method appends to the shared display list. Meant for
// one call per object, since the list is moved out at the end.
DisplayList ReportLayout::run() {
  coverPage();
  timePage();
  rhythmPage();
  // The word pages are left out as a whole if no field has words, so no page appears with only a
  // title.
  const bool anyWords = std::any_of(d_.wordFrequencyByField.begin(), d_.wordFrequencyByField.end(),
                                    [](const auto& entry) { return !entry.second.isEmpty(); });
  if (anyWords) wordCloudPages();
  // A blank closing from the backend counts as none, and the default text takes its place on the
  // excerpt pages.
  const QString closing =
      narrative_ && !narrative_->closing.trimmed().isEmpty() ? narrative_->closing : defaultClosing(ko_);
  // The closing words have one place per case: the excerpt pages if there are excerpts, the
  // insights page if there is only a narrative, and a page of their own if there is neither.
  if (narrative_) insightsPage(d_.excerpts.isEmpty());
  if (!d_.excerpts.isEmpty()) {
    excerptPages(closing);
  } else if (!narrative_) {
    closingPage();
  }
  // The explicit move is needed because a member is not moved by a plain return; without it all
  // pages would be copied.
  return std::move(doc_);
}

}  // namespace

CycleReportPdfBuilder::CycleReportPdfBuilder(CategoryLabels labels) : labels_(std::move(labels)) {}

// Month and day are padded to two digits, so March gives 03 and file names with four-digit years
// sort by date.
QString CycleReportPdfBuilder::fileNameFor(const QDate& cycleStart) {
  return QStringLiteral("Tarvo-cycle-report-%1-%2-%3.pdf")
      .arg(cycleStart.year())
      .arg(cycleStart.month(), 2, 10, QLatin1Char('0'))
      .arg(cycleStart.day(), 2, 10, QLatin1Char('0'));
}

QString CycleReportPdfBuilder::formatDate(const QDate& date) {
  return QStringLiteral("%1.%2.%3")
      .arg(date.year())
      .arg(date.month(), 2, 10, QLatin1Char('0'))
      .arg(date.day(), 2, 10, QLatin1Char('0'));
}

// A key without an entry is returned unchanged, so a new field shows its raw key until a label is
// added. The table holds pointers to literals, which live as long as the program.
QString CycleReportPdfBuilder::fieldLabel(const QString& fieldKey, bool korean) {
  static const QHash<QString, std::pair<const char*, const char*>> labels = {
      {QStringLiteral("reflection_affirmation"), {"확언선언", "Affirmation"}},
      {QStringLiteral("reflection_thanks"), {"감사일기", "Thanks"}},
      {QStringLiteral("reflection_wins"), {"작은성공", "Wins"}},
      {QStringLiteral("reflection_choice"), {"고치고 싶은 점", "What to mend"}},
      {QStringLiteral("reflection_next"), {"내일의 나", "Next"}},
      {QStringLiteral("reflection_growth"), {"더 나아진 점", "Growth"}},
  };
  const auto it = labels.constFind(fieldKey);
  if (it == labels.constEnd()) return fieldKey;
  return QString::fromUtf8(korean ? it->first : it->second);
}

DisplayList CycleReportPdfBuilder::layout(const CycleReportDigest& digest, bool korean,
                                          const std::optional<CycleAiNarrative>& narrative, const ReportFonts& fonts,
                                          QPaintDevice* device) const {
  // The layout object keeps references to these arguments and is gone when the expression ends.
  // The returned pages are a value of their own and do not point back to it.
  return ReportLayout(*this, digest, korean, narrative, fonts, device).run();
}

void CycleReportPdfBuilder::paintPage(QPainter& painter, const DisplayPage& page, const ReportFonts& fonts) {
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setRenderHint(QPainter::SmoothPixmapTransform);
  // The list order is the stacking order: later items are painted over earlier ones.
  for (const DisplayItem& item : page.items) {
    if (const auto* shape = std::get_if<DisplayShape>(&item)) {
      // Brush and pen are set anew for each shape, since the painter would otherwise carry them
      // over from the item before. An invalid colour means no fill or no outline.
      painter.setBrush(shape->fill.isValid() ? QBrush(shape->fill) : QBrush(Qt::NoBrush));
      if (shape->stroke.isValid() && shape->strokeWidth > 0) {
        QPen pen(shape->stroke, shape->strokeWidth);
        pen.setJoinStyle(Qt::RoundJoin);
        painter.setPen(pen);
      } else {
        painter.setPen(Qt::NoPen);
      }
      painter.drawPath(shape->path);
    } else if (const auto* text = std::get_if<DisplayText>(&item)) {
      painter.save();
      // The second argument multiplies the transform onto the current one, so a scale set by the
      // caller stays in force. It also carries the position, which is why the text is drawn at the
      // origin; the inner save and restore keep transforms from adding up.
      painter.setTransform(textTransform(*text), true);
      // Shaped text needs the matching font variant, as its line was measured with that one at
      // layout.
      painter.setFont(text->shaped ? fonts.shapedFont(text->font) : fonts.font(text->font));
      painter.setPen(text->color);
      painter.drawText(QPointF(0, 0), text->text);
      painter.restore();
    } else if (const auto* picture = std::get_if<DisplayPicture>(&item)) {
      painter.drawImage(picture->rect, picture->image);
    }
  }
  painter.restore();
}

namespace {

CycleReportDocument writeDocument(const CycleReportPdfBuilder& builder, const CycleReportDigest& digest, bool korean,
                                  const std::optional<CycleAiNarrative>& narrative, const ReportFonts& fonts) {
  // The PDF is written into memory. The buffer is declared outside the inner scope because it has
  // to outlive the writer that uses it.
  QBuffer buffer;
  buffer.open(QIODevice::WriteOnly);
  CycleReportDocument document;
  {
    QPdfWriter writer(&buffer);
    // At 72 dots per inch one device unit is one point, so layout coordinates go to the page
    // without scaling. The zero margins below put the origin at the corner of the sheet.
    writer.setResolution(72);
    writer.setPageSize(QPageSize(QPageSize::A4));
    writer.setPageMargins(QMarginsF(0, 0, 0, 0));
    writer.setTitle(korean ? QStringLiteral("사이클 성장 리포트") : QStringLiteral("Cycle Growth Report"));
    writer.setCreator(QStringLiteral("Tarvo Planner"));
    // Layout runs with the writer as its device, after the resolution is set and before painting
    // starts. Text is thus measured on the same terms as it is drawn, and line breaks fit the
    // result.
    document.pages = builder.layout(digest, korean, narrative, fonts, &writer);
    QPainter painter;
    if (!painter.begin(&writer)) throw std::runtime_error("the PDF writer could not start");
    for (size_t i = 0; i < document.pages.pages.size(); ++i) {
      // The writer already stands on its first page when painting begins, so a page is started
      // only from the second entry on. Without the condition the document would open with a blank
      // sheet.
      if (i > 0) writer.newPage();
      CycleReportPdfBuilder::paintPage(painter, document.pages.pages[i], fonts);
    }
    painter.end();
  }
  // Read only after the painter has ended and the writer is destroyed, when the bytes are
  // complete.
  document.pdf = buffer.data();
  return document;
}

}  // namespace

CycleReportDocument CycleReportPdfBuilder::buildNow(const CycleReportDigest& digest, bool korean,
                                                    const std::optional<CycleAiNarrative>& narrative,
                                                    std::shared_ptr<const ReportFonts> fonts) const {
  // A null pointer asks for the shared fonts. The work then runs on the calling thread, and
  // exceptions reach the caller directly.
  if (!fonts) fonts = ReportFonts::shared();
  return writeDocument(*this, digest, korean, narrative, *fonts);
}

QCoro::Task<CycleReportDocument> CycleReportPdfBuilder::build(CycleReportDigest digest, bool korean,
                                                              std::optional<CycleAiNarrative> narrative) const {
  std::shared_ptr<const ReportFonts> fonts = ReportFonts::shared();
  // The worker gets a copy of the builder instead of `this`, so the builder may be destroyed while
  // the task is still suspended.
  const CycleReportPdfBuilder self = *this;
  // Carries either the finished document or the exception out of the worker. An exception kept as
  // a pointer reaches the awaiting caller with its original type.
  struct Outcome {
    CycleReportDocument document;
    std::exception_ptr error;
  };
  // Layout and writing take a noticeable moment for a full cycle: they run beside the event loop.
  QFuture<Outcome> work =
      QtConcurrent::run([self, digest = std::move(digest), korean, narrative = std::move(narrative), fonts]() {
        Outcome outcome;
        try {
          outcome.document = writeDocument(self, digest, korean, narrative, *fonts);
        } catch (...) {
          outcome.error = std::current_exception();
        }
        return outcome;
      });
  Outcome outcome = co_await std::move(work);
  // Checked before the document is used, because after a failure it was never filled in.
  if (outcome.error) std::rethrow_exception(outcome.error);
  co_return std::move(outcome.document);
}

}  // namespace tarvo
