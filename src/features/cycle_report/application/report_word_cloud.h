#pragma once

#include "features/cycle_report/application/report_display_list.h"
#include "features/cycle_report/domain/cycle_reflection_word_frequency.h"

#include <QColor>
#include <QList>
#include <QRectF>
#include <QString>

#include <vector>

namespace tarvo {

class TextSetter;

// A word placed in a cloud: its box in points from the cloud's top left corner, and how it is drawn.
struct CloudWord {
  QString word;
  int count = 0;
  int position = 0;  // index in the list the cloud was made from
  QRectF box;
  double fontSize = 0;
  bool bold = false;
  bool vertical = false;  // turned a quarter turn clockwise, reading downwards
  QColor color;
};

struct PackedWordCloud {
  double width = 0;
  double height = 0;
  QList<CloudWord> placed;  // in the order they were placed
  QStringList skipped;      // words that did not fit, in list order
};

// Packs words (most frequent first) into a box of width × height points without overlap by a deterministic
// spiral search: the same words, size and seed always give the same boxes. Box sizes are estimated from
// the character count; a word whose box is larger than the cloud, or that finds no free place in 400
// steps, is skipped.
PackedWordCloud packedWordCloud(const QList<WordFrequency>& words, double height, double width, int seed = 0);

// The seed of a field's cloud: the one-at-a-time hash of the key, cut to 30 bits (1 when that is 0).
int wordCloudSeed(const QString& key);

// The words of a cloud as text items of a page with the cloud's top left corner at `at`: each word inside
// its box from its corner (a turned word down the box's left edge), condensed along its length when it is
// longer than the box, never enlarged.
void drawWordCloud(const PackedWordCloud& cloud, QPointF at, const TextSetter& setter, std::vector<DisplayItem>& out);

}  // namespace tarvo
