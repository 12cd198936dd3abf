#pragma once

#include "core/utils/insertion_ordered_map.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <utility>
#include <vector>

namespace tarvo {

// One counted word of the reflections: the word in lower case and how often it occurred (at least 1).
struct WordFrequency {
  QString word;
  int count = 0;

  bool operator==(const WordFrequency&) const = default;
};

// Field key -> its most frequent words, fields in the order they first occurred.
using WordFrequencyByField = InsertionOrderedMap<QList<WordFrequency>>;

// Counts the words of evening reflections written in Korean, English or both. Text is split into runs of
// Hangul syllables, ASCII letters and digits; common Korean particles and endings are peeled off the end
// of each word; short words and stop words are dropped.
class CycleReflectionWordFrequency {
 public:
  // Words per field in topWordsByField.
  static constexpr int kWordsPerField = 12;

  // The words of a text in the order they occur (repeats included).
  static QStringList tokenize(const QString& text);
  // The `limit` most frequent words over all texts: highest count first, equal counts by word in
  // ascending character order (so ASCII words come before Hangul ones).
  static QList<WordFrequency> topWords(const QStringList& texts, int limit);
  // topWords of each field's texts (limit kWordsPerField); `entries` are (field key, text) pairs.
  static WordFrequencyByField topWordsByField(const std::vector<std::pair<QString, QString>>& entries);

  // The word without up to two particles or endings; a suffix comes off only when at least two characters
  // stay and the stem is still a word (or Hangul).
  static QString peelParticles(const QString& word);
  // The text contains a Hangul syllable (U+AC00..U+D7A3).
  static bool looksHangul(const QString& text);
  // A word worth keeping: Hangul words of 2+ characters, ASCII words (a-z, 0-9) of 3+, others of 2+.
  static bool isKeepable(const QString& word);
  static bool isStopWord(const QString& word);
};

}  // namespace tarvo
