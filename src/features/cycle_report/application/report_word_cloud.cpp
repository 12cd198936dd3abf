/*
 * Builds a word cloud in two stages. Packing chooses each word's box, font size, direction and
 * colour from counts and character numbers alone, without touching a font. Drawing later measures
 * the real glyph outlines on the document's device and fits each word to the box it was given.
 * PackedWordCloud carries the result from one stage to the other, and the seed hashed from a key
 * varies the start angles, directions and colours. The words must come most frequent first,
 * because the first and last counts set the size scale and earlier words get the places nearest
 * the centre.
 */
#include "features/cycle_report/application/report_word_cloud.h"

#include "features/cycle_report/application/report_text.h"

#include <QFontMetricsF>

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace tarvo {

namespace {

// The colours repeat after eight. The index must not be negative, because % keeps the sign and
// would read before the array.
const QColor& wordColor(int index) {
  static const QColor colors[] = {QColor(0xE1, 0x1D, 0x48), QColor(0xEA, 0x58, 0x0C), QColor(0xCA, 0x8A, 0x04),
                                  QColor(0x05, 0x96, 0x69), QColor(0x08, 0x91, 0xB2), QColor(0x25, 0x63, 0xEB),
                                  QColor(0x7C, 0x3A, 0xED), QColor(0xDB, 0x27, 0x77)};
  return colors[index % 8];
}

// Boxes collide when on both axes each one's start is at most the other's end plus 2 pt.
bool collides(const QRectF& a, const QRectF& b) {
  constexpr double kGap = 2.0;
  return a.left() <= b.right() + kGap && b.left() <= a.right() + kGap && a.top() <= b.bottom() + kGap &&
         b.top() <= a.bottom() + kGap;
}

}  // namespace

int wordCloudSeed(const QString& key) {
  // Unsigned 32-bit arithmetic lets the sums and shifts wrap, which the hash depends on; a signed
  // type would overflow.
  quint32 h = 0;
  for (QChar c : key) {
    h += c.unicode();
    h += h << 10;
    h ^= h >> 6;
  }
  h += h << 3;
  h ^= h >> 11;
  h += h << 15;
  // The mask keeps the value at or below 1073741823, so the conversion to int cannot turn it
  // negative.
  const quint32 seed = h & ((1u << 30) - 1);
  return seed == 0 ? 1 : int(seed);
}

PackedWordCloud packedWordCloud(const QList<WordFrequency>& words, double height, double width, int seed) {
  PackedWordCloud cloud;
  cloud.width = width;
  cloud.height = height;
  if (words.isEmpty()) return cloud;
  const int maxCount = words.front().count;
  const int minCount = words.back().count;
  // Font sizes run from 9 to 25 pt, or from 9 to 35 pt in a cloud taller than 200.
  const double span = height > 200 ? 26 : 16;
  for (int i = 0; i < words.size(); ++i) {
    const WordFrequency& w = words.at(i);
    // Equal counts would divide zero by zero, so every word then gets the full size. With counts
    // from 10 down to 2, a word counted 4 times has t = 0.25 and, at span 16, a size of 13.
    const double t =
        maxCount == minCount ? 1.0 : std::clamp(double(w.count - minCount) / double(maxCount - minCount), 0.0, 1.0);
    const double size = 9 + span * t;
    // The sum is taken in 64 bits so that a large seed plus the index cannot overflow. Every
    // fourth word stands upright: with seed 0 these are positions 1, 5 and 9.
    const qint64 k = qint64(seed) + i;
    const bool vertical = (k & 3) == 1;
    const double n = double(w.word.size());
    const double boxWidth = vertical ? size * n * 0.95 : size * n * 0.72;
    const double boxHeight = vertical ? n * 0.85 * size : 1.15 * size;
    // This test also protects the clamps below: std::clamp needs an upper bound that is not under
    // 0.
    if (boxWidth > width || boxHeight > height) {
      cloud.skipped << w.word;
      continue;
    }
    // The first try is at the centre, because the radius is still 0; the angle only matters from
    // the second try on.
    double angle = i * 0.7 + seed * 0.01;
    double radius = 0;
    std::optional<QRectF> place;
    for (int attempt = 0; attempt < 400; ++attempt) {
      // Clamping slides a box that would stick out back to the edge, so a candidate lies wholly
      // inside the cloud.
      const double left = std::clamp(std::cos(angle) * radius + width / 2 - boxWidth / 2, 0.0, width - boxWidth);
      const double top = std::clamp(std::sin(angle) * radius + height / 2 - boxHeight / 2, 0.0, height - boxHeight);
      const QRectF candidate(left, top, boxWidth, boxHeight);
      const bool free = std::none_of(cloud.placed.begin(), cloud.placed.end(),
                                     [&](const CloudWord& p) { return collides(candidate, p.box); });
      if (free) {
        place = candidate;
        break;
      }
      // One turn takes about 18 steps and widens the spiral by about 29 pt.
      angle += 0.35;
      radius += 1.6;
    }
    if (!place) {
      cloud.skipped << w.word;
      continue;
    }
    CloudWord placed;
    placed.word = w.word;
    placed.count = w.count;
    placed.position = i;
    placed.box = *place;
    placed.fontSize = size;
    // With counts from 10 down to 2, a count of 7 (t = 0.625) is bold and a count of 6 (t = 0.5)
    // is not.
    placed.bold = t > 0.55;
    placed.vertical = vertical;
    // A negative seed can make k negative, and wordColor needs an index from 0 up.
    placed.color = wordColor(int(std::llabs(k) % 8));
    cloud.placed.append(placed);
  }
  return cloud;
}

void drawWordCloud(const PackedWordCloud& cloud, QPointF at, const TextSetter& setter, std::vector<DisplayItem>& out) {
  struct Measure {
    QRectF ink;     // glyph outlines, baseline at y = 0
    double start;   // where the word begins along its length (at most 0)
    double length;  // to the end of its ink or advance, whichever is further
  };
  auto measure = [&](const ReportFontSpec& fontChoice, const QString& word) {
    // Resolved for the document's device (72 dpi): a point is a unit. A right-to-left word is shaped.
    const QFont font(word.isRightToLeft() ? setter.fonts().shapedFont(fontChoice) : setter.fonts().font(fontChoice),
                     setter.device());
    QPainterPath outline;
    outline.addText(0, 0, font, word);
    const QRectF ink = outline.boundingRect();
    const double advance = QFontMetricsF(font, setter.device()).horizontalAdvance(word);
    // Ink that begins left of the origin makes start negative, so the length covers that overhang
    // too.
    const double start = std::min(0.0, ink.left());
    return Measure{ink, start, std::max(advance, ink.right()) - start};
  };
  for (const CloudWord& w : cloud.placed) {
    const double boxLength = w.vertical ? w.box.height() : w.box.width();
    const double boxThickness = w.vertical ? w.box.width() : w.box.height();
    ReportFontSpec fontChoice{w.fontSize, w.bold, 0};
    Measure m = measure(fontChoice, w.word);
    if (m.ink.height() > boxThickness) {
      // Glyphs thicker than the box: the word is set smaller as a whole.
      fontChoice.size *= boxThickness / m.ink.height();
      m = measure(fontChoice, w.word);
    }
    DisplayText item;
    item.text = w.word;
    item.font = fontChoice;
    item.color = w.color;
    item.vertical = w.vertical;
    // Condensing acts along the word only; the thickness was settled by the font size above.
    item.scaleX = m.length > boxLength ? boxLength / m.length : 1.0;
    item.role = QStringLiteral("cloudWord");
    item.shaped = w.word.isRightToLeft();
    const QPointF corner = at + w.box.topLeft();
    if (w.vertical) {
      // Turned clockwise the glyphs' tops face right and the word runs down: the ink's lower edge (below
      // the baseline) lies on the box's left edge.
      item.origin = QPointF(corner.x() + m.ink.bottom(), corner.y() - m.start * item.scaleX);
    } else {
      // The ink's top is negative above the baseline: with -14 the baseline goes 14 below the
      // corner, so the ink touches the box's top edge. The start is scaled because the overhang is
      // condensed along with the word.
      item.origin = QPointF(corner.x() - m.start * item.scaleX, corner.y() - m.ink.top());
    }
    out.emplace_back(std::move(item));
  }
}

}  // namespace tarvo
