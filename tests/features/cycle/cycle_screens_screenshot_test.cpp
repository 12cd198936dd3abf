// Pictures of the cycle, plan and review screens filled with a cycle of data, in the light and dark
// themes, at a large and a small (compact table) window, in English and Korean. They are taken only when
// TARVO_SCREENSHOT_DIR names a folder; run under Xvfb for Material's effects:
//   TARVO_SCREENSHOT_DIR=/tmp/shots QT_QPA_PLATFORM=xcb xvfb-run -a
//   build/tests/features/cycle/cycle_screens_screenshot_test

#include "platform/json.h"
#include "support/async.h"
#include "support/ui_harness.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QImage>

namespace tarvo {
namespace {

using testing::await;
using testing::UiHarness;

// Seeds one planner cycle through the repository interface, then loads each page over it and saves
// what the window shows as PNG files. Each combination of page, theme, size and language gets its
// own harness, filled before the page loads so that the first frame already has data to read. The
// pictures are compared with nothing: the test fails only when a page does not load, its scroll
// area is not found or a file cannot be saved.
const QDate kStart(2026, 1, 5);
// Wednesday of week 11: a current week, today's cell and the strategy week all show.
const QDateTime kNow(QDate(2026, 3, 18), QTime(10, 0));

void fill(PlannerRepositoryInterface& repo, bool korean) {
  await(repo.ensureCycleExists(1, kStart));
  const auto t = [&](const char* ko, const char* en) { return QString::fromUtf8(korean ? ko : en); };
  await(repo.saveCycleGoal(QStringLiteral("cycle_1"),
                           t("사이드 프로젝트 출시와 첫 매출", "Launch the side project and first revenue")));
  Json todos = Json::array();
  const char* todoTexts[][2] = {{"랜딩 페이지 완성", "Finish the landing page"},
                                {"베타 사용자 20명 모집", "Recruit 20 beta users"},
                                {"결제 연동", "Connect payments"}};
  for (int i = 0; i < 3; ++i) {
    todos.push_back(Json{{"id", "[#0000" + std::to_string(i) + "]"},
                         {"text", t(todoTexts[i][0], todoTexts[i][1]).toStdString()},
                         {"done", i == 0}});
  }
  await(repo.saveCycleGoalTodos(QStringLiteral("cycle_1"), todos));
  Json habits = Json::array();
  const char* habitTexts[][2] = {
      {"아침 6시 기상", "Wake at 6"}, {"30분 독서", "Read 30 minutes"}, {"운동", "Exercise"}};
  // Five rows, the last two with empty text: the cycle page pads a shorter list to five and writes
  // it back, so a full list spares that write while pictures are taken.
  for (int i = 0; i < 5; ++i) {
    habits.push_back(Json{{"id", "[#1000" + std::to_string(i) + "]"},
                          {"text", i < 3 ? t(habitTexts[i][0], habitTexts[i][1]).toStdString() : ""}});
  }
  await(repo.saveCycleHabitItems(QStringLiteral("cycle_1"), habits));
  // Week w starts 7 * w days after kStart, so w = 12 gives Monday 2026-03-30, the thirteenth and
  // last week.
  for (int w = 0; w < 13; ++w) {
    const QDate monday = kStart.addDays(7 * w);
    // The extra pair of braces makes this an array holding one object; with one pair fewer it
    // would be a bare object, unlike the list built for the subgoals below.
    const auto item = [](const QString& text) { return Json{{{"text", text.toStdString()}, {"status", "none"}}}; };
    await(repo.saveWeeklyTemplateSection(monday, "dontForget",
                                         item(t("핵심 기능 %1 완성", "Ship feature %1").arg(w + 1))));
    Json subs = Json::array();
    for (int m = 1; m <= 3; ++m) {
      subs.push_back(
          Json{{"text", t("세부 목표 %1-%2", "Step %1.%2").arg(w + 1).arg(m).toStdString()}, {"status", "none"}});
    }
    await(repo.saveWeeklyTemplateSection(monday, "plan_subgoals", subs));
    for (int d = 1; d <= 7; ++d) {
      await(repo.saveWeeklyTemplateSection(monday, "day_" + QString::number(d) + "_event",
                                           item(t("집중 %1", "Focus %1").arg(d))));
    }
  }
  // One percentage for each of the 13 weeks: ten falling from 100 to 10, then zeros from the
  // current week 11 on. Only the first of the six reflections has text, so filled and empty
  // answers both appear.
  Json review{{"weeklyAchievement", {100, 90, 80, 70, 60, 50, 40, 30, 20, 10, 0, 0, 0}},
              {"reflections", {t("꾸준한 배포", "Shipping every week").toStdString(), "", "", "", "", ""}},
              {"overallAchievement", t("좋은 사이클이었다", "A good cycle").toStdString()},
              {"nextCycleGoal", t("유료 사용자 100명", "100 paying users").toStdString()},
              {"nextCycleActions",
               t("매주 인터뷰 2회\n매일 1시간 개발", "Two interviews a week\nBuild one hour daily").toStdString()}};
  await(repo.saveReviewData(kStart, review));
}

// 3 pages, 2 themes, 3 sizes and 2 languages make 36 harnesses and, at two shots each, 72
// pictures.
TEST(CycleScreensScreenshotTest, TheThreeScreensInBothThemesSizesAndLanguages) {
  const QString dir = qEnvironmentVariable("TARVO_SCREENSHOT_DIR");
  if (dir.isEmpty()) GTEST_SKIP() << "TARVO_SCREENSHOT_DIR is not set";
  QDir().mkpath(dir);
  for (const char* page : {"CyclePage", "TwelveWeekPlanPage", "ReviewWeekPage"}) {
    for (bool dark : {false, true}) {
      for (QSize size : {QSize(1280, 820), QSize(600, 900), QSize(420, 860)}) {
        for (const char* locale : {"en", "ko"}) {
          UiHarness ui({.now = kNow, .windowSize = size, .locale = QString::fromLatin1(locale), .dark = dark});
          fill(*ui.repository(), QString::fromLatin1(locale) == QStringLiteral("ko"));
          ASSERT_TRUE(ui.loadPage(QString::fromLatin1(page)));
          ui.runFor(400);
          // The top of the page, then further down (the plan's table, the review's questions).
          for (int shot = 0; shot < 2; ++shot) {
            if (shot == 1) {
              QQuickItem* scroll = ui.find(QStringLiteral("pageScroll"));
              ASSERT_TRUE(scroll);
              auto* flick = scroll->property("contentItem").value<QQuickItem*>();
              ASSERT_TRUE(flick);
              // Scrolls by four fifths of the window height, 656 px for 820, so the second picture
              // overlaps the first. An item without a contentY property would merely gain a
              // dynamic one and not move.
              flick->setProperty("contentY", size.height() * 0.8);
              ui.runFor(200);
            }
            // Every loop variable is part of the name, as in CyclePage-dark-1280x820-en-top.png,
            // so no picture overwrites another of the same run.
            const QString name =
                QStringLiteral("%1/%2-%3-%4x%5-%6-%7.png")
                    .arg(dir, QString::fromLatin1(page), dark ? QStringLiteral("dark") : QStringLiteral("light"))
                    .arg(size.width())
                    .arg(size.height())
                    .arg(QString::fromLatin1(locale))
                    .arg(shot == 0 ? QStringLiteral("top") : QStringLiteral("down"));
            // A failed save is reported and the remaining pictures are still taken, while the
            // ASSERT checks above end the whole test.
            EXPECT_TRUE(ui.view().grabWindow().save(name)) << name.toStdString();
          }
        }
      }
    }
  }
}

}  // namespace
}  // namespace tarvo
