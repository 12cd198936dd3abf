// The preview capture's plan: it takes exactly the screens the landing page pictures, at routes that exist,
// under the file names the landing page loads; and its check of the written set finds a missing picture, a
// picture of the wrong size and a set over its size budget.

#include "preview_plan.h"

#include "core/pages/app_routes.h"
#include "features/landing/domain/landing_content.h"

#include "support/qt_printers.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>

#include <QDir>
#include <QFile>
#include <QImageReader>
#include <QRandomGenerator>
#include <QSet>
#include <QTemporaryDir>

namespace tarvo::previews {
namespace {

// Names go into sets on both sides, so the comparison ignores order and fails on a picture that
// only one side knows. The routes are gathered first because each shot's location is looked up
// among them.
TEST(PreviewPlanTest, TakesEveryPicturedScreenAtAnExistingPlannerRoute) {
  QSet<QString> landingNames;
  for (const LandingPreview& preview : landingPreviews()) landingNames.insert(preview.picture);
  QSet<QString> shotNames;
  QSet<QString> routes;
  for (const RouteDefinition& route : appRoutes()) routes.insert(route.path);
  for (const PreviewShot& shot : previewShots()) {
    shotNames.insert(shot.name);
    EXPECT_TRUE(routes.contains(shot.location)) << shot.location.toStdString();
    EXPECT_TRUE(isPlannerPath(shot.location)) << shot.location.toStdString();
    EXPECT_EQ(shot.needsWrittenReview, shot.name == QStringLiteral("review")) << shot.name.toStdString();
    // The plan is pictured by its table (below the goal and the tasks); the others from their top.
    EXPECT_EQ(shot.scrolledTo, shot.name == QStringLiteral("plan") ? QStringLiteral("planTable") : QString());
  }
  EXPECT_EQ(shotNames, landingNames);
  // Set equality alone would hide a shot listed twice. The plan's raw count against the number of
  // distinct landing names catches it.
  EXPECT_EQ(previewShots().size(), landingNames.size());
  // The persona cards and the hero's mock-up show pictures of the same set.
  for (const LandingPersonaCard& card : landingPersonaCards())
    EXPECT_TRUE(shotNames.contains(card.picture)) << card.slug.toStdString();

  // The capture writes the files under the names the application looks for.
  EXPECT_EQ(previewPath(QStringLiteral("/x/assets/previews"), QStringLiteral("plan"), false),
            QStringLiteral("/x/assets/previews/plan_light.png"));
  EXPECT_EQ(previewPath(QStringLiteral("out"), QStringLiteral("review"), true), QStringLiteral("out/review_dark.png"));
}

// One colour compresses to a small file, so a set made of these stays within the budget. The
// format carries an alpha channel, which lets the saving test see that the written file has none.
QImage flat(QSize size, QColor color) {
  QImage image(size, QImage::Format_ARGB32_Premultiplied);
  image.fill(color);
  return image;
}

// Noise does not compress: two such pictures at full size pass 3 MB.
QImage noise(QSize size) {
  QImage image(size, QImage::Format_RGB32);
  // The fixed seed gives the same pixels on every run, so the file sizes do not vary between runs.
  QRandomGenerator random(7);
  for (int y = 0; y < size.height(); ++y) {
    // Rows are fetched one by one since QImage may pad them; the cast holds because this format
    // has 32 bits per pixel.
    auto* line = reinterpret_cast<quint32*>(image.scanLine(y));
    for (int x = 0; x < size.width(); ++x) line[x] = 0xFF000000u | (random.generate() & 0xFFFFFFu);
  }
  return image;
}

// Each case writes a full good set into a fresh folder, spoils it in one way and compares all
// results of the check, so a fault reported under the wrong heading fails too.
TEST(PreviewPlanTest, TheSetCheckFindsMissingWrongSizeAndOverBudgetPictures) {
  struct Case {
    const char* what;
    // Runs after the full set is written. An ASSERT inside it leaves only the lambda, and the case
    // then goes on to the check.
    std::function<void(const QString& folder)> spoil;
    QStringList missing;
    QStringList wrongSize;
    bool overBudget;
  };
  const std::vector<Case> cases = {
      {"complete", [](const QString&) {}, {}, {}, false},
      {"one missing",
       [](const QString& f) { QFile::remove(previewPath(f, QStringLiteral("stats"), true)); },
       {QStringLiteral("stats_dark.png")},
       {},
       false},
      {"not a picture",
       [](const QString& f) {
         // The file keeps its name but cannot be decoded, so it is expected under missing and not
         // under wrongSize. Leaving the lambda closes it, which puts the bytes on disk before the
         // check reads them.
         QFile file(previewPath(f, QStringLiteral("plan"), false));
         ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
         file.write("not a picture");
       },
       {QStringLiteral("plan_light.png")},
       {},
       false},
      {"wrong size",
       [](const QString& f) {
         // This overwrites a good picture with a readable one of other dimensions, so it counts as
         // present but of the wrong size.
         ASSERT_TRUE(
             savePreview(flat({1199, 750}, Qt::white), previewPath(f, QStringLiteral("weekly"), false)).isEmpty());
       },
       {},
       {QStringLiteral("weekly_light.png")},
       false},
      {"over budget",
       [](const QString& f) {
         // Both pictures have the right size, so the budget is the only thing that fails.
         for (const char* name : {"plan", "review"})
           ASSERT_TRUE(savePreview(noise(kPreviewSize), previewPath(f, QString::fromLatin1(name), true)).isEmpty());
       },
       {},
       {},
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    int i = 0;
    for (const PreviewShot& shot : previewShots()) {
      for (const bool dark : {false, true}) {
        // The counter runs on across light and dark, so hues step by 40: the first shot gets 0 for
        // light and 40 for dark.
        const QColor color = QColor::fromHsv(40 * i++, 90, dark ? 60 : 230);
        ASSERT_TRUE(savePreview(flat(kPreviewSize, color), previewPath(dir.path(), shot.name, dark)).isEmpty());
      }
    }
    c.spoil(dir.path());
    const PreviewSetCheck check = checkPreviewSet(dir.path());
    EXPECT_EQ(check.missing, c.missing);
    EXPECT_EQ(check.wrongSize, c.wrongSize);
    EXPECT_EQ(check.overBudget(), c.overBudget) << check.totalBytes;
    EXPECT_EQ(check.ok(), c.missing.isEmpty() && c.wrongSize.isEmpty() && !c.overBudget);
    // The expected total is summed from the folder itself. The undecodable file is still there
    // with its 13 bytes but must not count, while a picture of the wrong size does.
    qint64 total = 0;
    for (const QFileInfo& file : QDir(dir.path()).entryInfoList({QStringLiteral("*.png")}, QDir::Files)) {
      if (!c.missing.contains(file.fileName())) total += file.size();
    }
    EXPECT_EQ(check.totalBytes, total);
    EXPECT_EQ(check.describe().contains(QStringLiteral("over the budget")), c.overBudget)
        << check.describe().toStdString();
  }
}

TEST(PreviewPlanTest, SavedPicturesAreLosslessAndOpaque) {
  QTemporaryDir dir;
  QImage frame = flat(kPreviewSize, QColor(20, 40, 60));
  // A single odd pixel beside a plain neighbour shows any loss, since lossy compression would
  // blend the two.
  frame.setPixel(10, 10, qRgb(255, 0, 128));
  const QString path = dir.filePath(QStringLiteral("p.png"));
  ASSERT_TRUE(savePreview(frame, path).isEmpty());
  const QImage read(path);
  EXPECT_EQ(read.size(), kPreviewSize);
  EXPECT_FALSE(read.hasAlphaChannel());
  EXPECT_EQ(read.pixel(10, 10), qRgb(255, 0, 128));
  EXPECT_EQ(read.pixel(11, 10), qRgb(20, 40, 60));
  // savePreview returns an empty text on success, so a null image and a folder that does not exist
  // must each give a message.
  EXPECT_FALSE(savePreview(QImage(), path).isEmpty());
  EXPECT_FALSE(savePreview(frame, dir.filePath(QStringLiteral("no/such/folder/p.png"))).isEmpty());
}

// Only the zero-padded year-month-day form passes, with nothing before or after it. 29 February is
// accepted in 2024, a leap year, and refused in 2026.
TEST(PreviewPlanTest, TheCaptureDayIsAWholeCalendarDate) {
  const std::vector<std::pair<const char*, std::optional<QDate>>> cases = {
      {"2026-05-13", QDate(2026, 5, 13)}, {"2027-01-01", QDate(2027, 1, 1)},
      {"2024-02-29", QDate(2024, 2, 29)}, {"2026-02-29", std::nullopt},
      {"2026-5-13", std::nullopt},        {"2026-05-13T10:00", std::nullopt},
      {" 2026-05-13", std::nullopt},      {"", std::nullopt},
      {"tomorrow", std::nullopt},
  };
  for (const auto& [text, expected] : cases) EXPECT_EQ(parseCaptureDay(QString::fromLatin1(text)), expected) << text;
}

TEST(PreviewPlanTest, TheShiftedClockStandsOnTheChosenDayAndRuns) {
  // A start in mid-morning keeps the date comparison away from midnight.
  const QDateTime start(QDate(2026, 5, 13), QTime(10, 30));
  const ShiftedClock clock(start);
  const QDateTime first = clock.now();
  EXPECT_EQ(first.date(), start.date());
  // The clock runs on between its construction and the reading, so up to a minute's difference is
  // allowed instead of equality.
  EXPECT_LE(std::abs(start.msecsTo(first)), 60'000);
  EXPECT_GE(clock.now(), first);
}

}  // namespace
}  // namespace tarvo::previews
