// Word counting of evening reflections: a fixture of real Korean, English and mixed reflections, ranking
// ties and grouping by field.

#include "features/cycle_report/domain/cycle_reflection_word_frequency.h"

#include <gtest/gtest.h>

namespace tarvo {
namespace {

using WF = CycleReflectionWordFrequency;

TEST(ReflectionWordFrequency, TokenizesRealReflections) {
  struct Case {
    const char* text;
    QStringList words;
  };
  const std::vector<Case> cases = {
      // A stop word after peeling (오늘은 -> 오늘), a stop word as is (정말), an ending (였다).
      {"오늘은 정말 좋은 하루였다", {"좋은", "하루"}},
      // Two passes: 는, then 에서; the second pass is the last.
      {"프로젝트에서는", {"프로젝트"}},
      {"집에서까지는", {"집에서"}},
      {"먹었습니다", {"먹었"}},
      // One character longer than the suffix: not peeled. A one-syllable word is too short.
      {"책을 책", {"책을"}},
      // A two-letter ASCII stem is refused.
      {"app에서 ab에서", {"app", "ab에서"}},
      {"Finished the API refactor, shipped 2 fixes!", {"finished", "api", "refactor", "shipped", "fixes"}},
      // Laughter, jamo-only runs and emoji are split away before the stop words are consulted.
      {"ㅋㅋ 너무 웃겼다 😂", {"웃겼"}},
      {"ㅎㅎ ㅠㅠ ㅜㅜ 🙏✨", {}},
      // Digits: ASCII runs need three characters; digits with Hangul are Hangul words.
      {"러닝 5km 완주! 10000보 걸음", {"러닝", "5km", "완주", "10000보", "걸음"}},
      {"7시 기상 100% 2개", {"7시", "기상", "100", "2개"}},
      // Mixed languages in one sentence; upper case is lowered; a particle after a Latin word comes off.
      {"Deep work 세션을 3번 했고 coffee는 줄였다", {"deep", "work", "세션", "3번", "했고", "coffee", "줄였"}},
      {"GitHub PR 리뷰를 끝냈다", {"github", "리뷰", "끝냈"}},
      // The first suffix in list order wins, even where a longer ending would read better.
      {"감사합니다 🙏 가족들과 저녁", {"감사합니", "가족들", "저녁"}},
      {"나는 오늘은 행복했다", {"나는", "행복"}},
      {"I really love this app so much", {"love", "app", "much"}},
      // Separators of every kind split words.
      {"운동-30분, 독서/책 읽기\n\t명상…", {"운동", "30분", "독서", "읽기", "명상"}},
      {"   ", {}},
      {"", {}},
  };
  for (const Case& c : cases) EXPECT_EQ(WF::tokenize(QString::fromUtf8(c.text)), c.words) << c.text;
}

TEST(ReflectionWordFrequency, PeelingAndWordRules) {
  struct Case {
    const char* word;
    const char* peeled;
  };
  const std::vector<Case> cases = {
      {"하루였다", "하루"}, {"프로젝트에서는", "프로젝트"}, {"책을", "책을"},       {"ab에서", "ab에서"},
      {"abc에서", "abc"},   {"먹었습니다", "먹었"},         {"학교에서는", "학교"}, {"집중력이", "집중"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(WF::peelParticles(QString::fromUtf8(c.word)), QString::fromUtf8(c.peeled)) << c.word;

  EXPECT_TRUE(WF::isKeepable(QStringLiteral("ab가")));
  EXPECT_FALSE(WF::isKeepable(QString::fromUtf8("책")));
  EXPECT_FALSE(WF::isKeepable(QStringLiteral("ab")));
  EXPECT_TRUE(WF::isKeepable(QStringLiteral("abc")));
  EXPECT_TRUE(WF::isKeepable(QStringLiteral("a-")));  // neither Hangul nor an ASCII word: two characters do
  EXPECT_TRUE(WF::isStopWord(QStringLiteral("tomorrow")));
  EXPECT_TRUE(WF::isStopWord(QString::fromUtf8("ㅋㅋ")));
  EXPECT_FALSE(WF::isStopWord(QStringLiteral("Today")));  // compared as written, after lowering by tokenize
}

TEST(ReflectionWordFrequency, TopWordsRankByCountThenCharacterOrder) {
  const QStringList texts = {QString::fromUtf8("apple 가족 zebra"), QString::fromUtf8("zebra apple 가족"),
                             QString::fromUtf8("가족 apple zebra mango")};
  const auto two = WF::topWords(texts, 2);
  ASSERT_EQ(two.size(), 2);
  EXPECT_EQ(two[0], (WordFrequency{QStringLiteral("apple"), 3}));
  EXPECT_EQ(two[1], (WordFrequency{QStringLiteral("zebra"), 3})) << "ASCII words sort before Hangul ones";

  const auto all = WF::topWords(texts, 10);
  ASSERT_EQ(all.size(), 4);
  EXPECT_EQ(all[2].word, QString::fromUtf8("가족"));
  EXPECT_EQ(all[3], (WordFrequency{QStringLiteral("mango"), 1}));
  EXPECT_TRUE(WF::topWords({}, 5).isEmpty());
  EXPECT_TRUE(WF::topWords({QStringLiteral("  "), QString()}, 5).isEmpty());
}

TEST(ReflectionWordFrequency, ByFieldInOrderOfFirstOccurrenceWithTwelveWordsEach) {
  std::vector<std::pair<QString, QString>> entries = {
      {QStringLiteral("reflection_wins"), QString::fromUtf8("운동 완료")},
      {QStringLiteral("reflection_thanks"), QString::fromUtf8("가족 감사")},
      {QStringLiteral("reflection_wins"), QString::fromUtf8("운동 독서")},
      {QStringLiteral("reflection_next"), QString::fromUtf8("ㅋㅋ 😂")},
  };
  QString many;
  for (int i = 0; i < 20; ++i) many += QStringLiteral("word%1 ").arg(100 + i);
  entries.emplace_back(QStringLiteral("reflection_growth"), many);

  const WordFrequencyByField byField = WF::topWordsByField(entries);
  const auto keys = byField.keys();
  EXPECT_EQ(QStringList(keys.begin(), keys.end()),
            (QStringList{"reflection_wins", "reflection_thanks", "reflection_next", "reflection_growth"}));
  EXPECT_EQ(byField.value(QStringLiteral("reflection_wins")).first(), (WordFrequency{QString::fromUtf8("운동"), 2}));
  EXPECT_TRUE(byField.value(QStringLiteral("reflection_next")).isEmpty()) << "a field without words keeps its entry";
  EXPECT_EQ(byField.value(QStringLiteral("reflection_growth")).size(), 12);
  EXPECT_FALSE(byField.contains(QStringLiteral("reflection_choice")));
}

}  // namespace
}  // namespace tarvo
