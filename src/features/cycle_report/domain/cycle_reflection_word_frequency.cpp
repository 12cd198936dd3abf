/*
 * Turns reflection texts into ranked word counts, for one list of texts or for each field. A text
 * is lowered and cut into runs of letters, digits and Hangul syllables; each run loses its endings
 * and then has to pass the length and stop word tests before it is counted. That order matters,
 * since the tests judge the stem and not the word as written. The two word lists are built on
 * first use and shared by later calls, and the class itself holds no state.
 */
#include "features/cycle_report/domain/cycle_reflection_word_frequency.h"

#include <QHash>
#include <QSet>

#include <algorithm>

namespace tarvo {

namespace {

// Single jamo such as ㅋ lie outside this range, so tokenize treats them as separators.
bool isHangulSyllable(QChar c) { return c.unicode() >= 0xAC00 && c.unicode() <= 0xD7A3; }
bool isAsciiAlnum(QChar c) {
  const char16_t u = c.unicode();
  return (u >= u'0' && u <= u'9') || (u >= u'a' && u <= u'z') || (u >= u'A' && u <= u'Z');
}
// Only lower case passes. A word with capitals given straight to isKeepable falls under its
// 2-character rule; tokenize lowers the text first.
bool isAsciiWord(const QString& text) {
  if (text.isEmpty()) return false;
  return std::all_of(text.begin(), text.end(), [](QChar c) {
    const char16_t u = c.unicode();
    return (u >= u'0' && u <= u'9') || (u >= u'a' && u <= u'z');
  });
}

// Entries are compared whole and in lower case, so a new English entry must be written in lower
// case to match.
const QSet<QString>& stopWords() {
  static const QSet<QString> words = [] {
    const char16_t* const list[] = {
        u"그리고",   u"그래서", u"그러나", u"하지만", u"또는", u"또",     u"및",     u"등",     u"것",     u"수",
        u"때",       u"더",     u"좀",     u"조금",   u"많이", u"정말",   u"너무",   u"아주",   u"매우",   u"그냥",
        u"오늘",     u"어제",   u"내일",   u"이번",   u"저번", u"지금",   u"나",     u"내",     u"제가",   u"저",
        u"우리",     u"그",     u"이",     u"저거",   u"그것", u"이것",   u"이런",   u"그런",   u"저런",   u"하다",
        u"했다",     u"한",     u"하는",   u"해서",   u"하면", u"했는데", u"했다가", u"있다",   u"없다",   u"됐다",
        u"되는",     u"되다",   u"된다",   u"있는",   u"없는", u"같다",   u"처럼",   u"위해",   u"위한",   u"대한",
        u"대해",     u"통해",   u"했던",   u"하며",   u"하니", u"해요",   u"습니다", u"입니다", u"같아요", u"네요",
        u"거든요",   u"ㅋㅋ",   u"ㅎㅎ",   u"ㅠㅠ",   u"ㅜㅜ", u"였다",   u"이었다", u"the",    u"a",      u"an",
        u"and",      u"or",     u"but",    u"to",     u"of",   u"in",     u"on",     u"for",    u"with",   u"at",
        u"by",       u"from",   u"is",     u"are",    u"was",  u"were",   u"be",     u"been",   u"i",      u"me",
        u"my",       u"we",     u"our",    u"you",    u"your", u"it",     u"this",   u"that",   u"today",  u"yesterday",
        u"tomorrow", u"just",   u"really", u"very",   u"so"};
    QSet<QString> set;
    for (const char16_t* w : list) set.insert(QString::fromUtf16(w));
    return set;
  }();
  return words;
}

// Tried in this order; the first that applies wins. 습니다 and 이에요 stand twice (the second never applies).
const QStringList& suffixes() {
  // The order decides between endings that overlap: 으로 stands before 로, so 마음으로 gives 마음 and not
  // 마음으.
  static const QStringList list = [] {
    const char16_t* const raw[] = {
        u"습니다", u"ㅂ니다", u"이에요", u"예요", u"이에요", u"했어요", u"했고", u"였다", u"었다", u"았다", u"했다",
        u"됐다",   u"습니다", u"으로",   u"로서", u"로써",   u"에서",   u"에게", u"한테", u"부터", u"까지", u"처럼",
        u"만큼",   u"보다",   u"이나",   u"라도", u"이라도", u"이라",   u"라고", u"으며", u"면서", u"지만", u"는데",
        u"은데",   u"해요",   u"했어",   u"되는", u"하는",   u"했던",   u"력이", u"은",   u"는",   u"이",   u"가",
        u"을",     u"를",     u"의",     u"과",   u"와",     u"도",     u"만",   u"로",   u"다",   u"요",   u"고"};
    QStringList l;
    for (const char16_t* s : raw) l << QString::fromUtf16(s);
    return l;
  }();
  return list;
}

}  // namespace

// One syllable is enough, so a mixed word such as app은 counts as Hangul.
bool CycleReflectionWordFrequency::looksHangul(const QString& text) {
  return std::any_of(text.begin(), text.end(), isHangulSyllable);
}

bool CycleReflectionWordFrequency::isKeepable(const QString& word) {
  if (word.isEmpty()) return false;
  // The Hangul test comes first, so mixed words follow the Hangul rule of 2 characters and not the
  // ASCII rule of 3.
  if (looksHangul(word)) return word.size() >= 2;
  if (isAsciiWord(word)) return word.size() >= 3;
  return word.size() >= 2;
}

bool CycleReflectionWordFrequency::isStopWord(const QString& word) { return stopWords().contains(word); }

// Each pass takes off one ending and the next starts again at the top of the list, which handles
// stacked particles: 학교에서는 loses 는, then 에서, and leaves 학교.
QString CycleReflectionWordFrequency::peelParticles(const QString& word) {
  QString current = word;
  for (int pass = 0; pass < 2; ++pass) {
    bool peeled = false;
    for (const QString& suffix : suffixes()) {
      // The stem keeps at least two characters, so a short word that merely ends like a particle
      // stays whole: 나이 is not cut to 나.
      if (current.size() < suffix.size() + 2 || !current.endsWith(suffix)) continue;
      const QString stem = current.left(current.size() - suffix.size());
      // This only holds back stems without Hangul: app은 becomes app, but pc는 stays as it is
      // because pc is too short to be kept.
      if (!isKeepable(stem) && !looksHangul(stem)) continue;
      current = stem;
      peeled = true;
      break;
    }
    if (!peeled) break;
  }
  return current;
}

QStringList CycleReflectionWordFrequency::tokenize(const QString& text) {
  QStringList words;
  const QString lowered = text.toLower().trimmed();
  qsizetype i = 0;
  const qsizetype n = lowered.size();
  while (i < n) {
    while (i < n && !isAsciiAlnum(lowered.at(i)) && !isHangulSyllable(lowered.at(i))) ++i;
    const qsizetype start = i;
    while (i < n && (isAsciiAlnum(lowered.at(i)) || isHangulSyllable(lowered.at(i)))) ++i;
    // Separators at the end of the text leave an empty run; i has then reached n and the loop
    // ends.
    if (i == start) continue;
    const QString word = peelParticles(lowered.mid(start, i - start));
    // Testing after peeling also catches stop words that carry a particle: 오늘은 becomes 오늘 and is
    // dropped.
    if (word.isEmpty() || !isKeepable(word) || isStopWord(word)) continue;
    words << word;
  }
  return words;
}

QList<WordFrequency> CycleReflectionWordFrequency::topWords(const QStringList& texts, int limit) {
  QHash<QString, int> counts;
  for (const QString& text : texts) {
    for (const QString& word : tokenize(text)) ++counts[word];
  }
  QList<WordFrequency> rows;
  rows.reserve(counts.size());
  for (auto it = counts.cbegin(); it != counts.cend(); ++it) rows.append({it.key(), it.value()});
  // A QHash has no dependable order. Each word occurs once in the rows, so comparing count and
  // then word leaves no ties and the result is repeatable.
  std::sort(rows.begin(), rows.end(), [](const WordFrequency& a, const WordFrequency& b) {
    return a.count != b.count ? a.count > b.count : a.word < b.word;
  });
  // The cut must follow the sort to keep the most frequent words. A negative limit keeps all rows,
  // and 0 keeps none.
  if (limit >= 0 && rows.size() > limit) rows.resize(limit);
  return rows;
}

WordFrequencyByField CycleReflectionWordFrequency::topWordsByField(
    const std::vector<std::pair<QString, QString>>& entries) {
  // A field's texts are gathered before counting so that a word's occurrences on different days
  // add up. A field whose words were all dropped still gets an entry, with an empty list.
  InsertionOrderedMap<QStringList> grouped;
  for (const auto& [field, text] : entries) grouped[field].append(text);
  WordFrequencyByField result;
  for (const auto& [field, texts] : grouped) result.insert(field, topWords(texts, kWordsPerField));
  return result;
}

}  // namespace tarvo
