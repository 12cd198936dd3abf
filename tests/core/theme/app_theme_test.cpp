#include "core/theme/app_theme.h"
#include "core/theme/app_fonts.h"
#include "core/theme/theme_controller.h"
#include "platform/runtime/bundled_fonts.h"
#include "support/async.h"

#include "support/qt_printers.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtEndian>
#include <QFontDatabase>
#include <QGlyphRun>
#include <QGuiApplication>
#include <QQmlPropertyMap>
#include <QRawFont>
#include <QTextLayout>

#include <optional>

namespace tarvo {
namespace {

QString hex(const QColor& c) { return c.name(QColor::HexArgb).toUpper(); }

TEST(AppThemeTest, KeyColoursAreUsedExactlyAndSurfacesAreTintedWithPrimary) {
  struct Case {
    bool dark;
    QColor ColorScheme::*role;
    const char* name;
    const char* argb;
  };
  using S = ColorScheme;
  const std::vector<Case> cases = {
      {false, &S::primary, "primary", "#FF4F46E5"},
      {false, &S::primaryContainer, "primaryContainer", "#FFE8E5FF"},
      {false, &S::secondary, "secondary", "#FFC47D3A"},
      {false, &S::secondaryContainer, "secondaryContainer", "#FFFFF0E0"},
      {false, &S::tertiary, "tertiary", "#FF3D8A97"},
      {false, &S::tertiaryContainer, "tertiaryContainer", "#FFE0F2F4"},
      {false, &S::error, "error", "#FFB00020"},
      {true, &S::primary, "primary", "#FF818CF8"},
      {true, &S::primaryContainer, "primaryContainer", "#FF1A1A25"},
      {true, &S::secondary, "secondary", "#FFFF9F1C"},
      {true, &S::secondaryContainer, "secondaryContainer", "#FF1F1810"},
      {true, &S::tertiary, "tertiary", "#FF00E5FF"},
      {true, &S::tertiaryContainer, "tertiaryContainer", "#FF101A1D"},
      {true, &S::error, "error", "#FFCF6679"},
      {true, &S::scaffoldBackground, "scaffoldBackground", "#FF0A0A0F"},
      {false, &S::shadow, "shadow", "#FF000000"},
      {true, &S::scrim, "scrim", "#FF000000"},
  };
  for (const Case& c : cases) {
    const ThemeData& theme = c.dark ? AppTheme::darkTheme() : AppTheme::lightTheme();
    EXPECT_EQ(hex(theme.scheme.*c.role), c.argb) << (c.dark ? "dark " : "light ") << c.name;
  }

  for (const ThemeData* theme : {&AppTheme::lightTheme(), &AppTheme::darkTheme()}) {
    const ColorScheme& s = theme->scheme;
    SCOPED_TRACE(theme->dark ? "dark" : "light");
    EXPECT_EQ(s.dark, theme->dark);
    EXPECT_EQ(s.surfaceTint, s.primary);
    EXPECT_EQ(theme->appBarBackground, s.surface);
    // The surface is a neutral moved toward primary: its blue (indigo) channel leads its red one.
    EXPECT_GT(s.surface.blue(), s.surface.red());
    EXPECT_NE(s.surface, theme->dark ? QColor(0x12, 0x12, 0x12) : QColor(Qt::white));
    // Main on-colours are plain black or white, not blended.
    for (const QColor& on : {s.onPrimary, s.onSecondary, s.onTertiary, s.onError}) {
      EXPECT_TRUE(on == QColor(Qt::white) || on == QColor(Qt::black)) << hex(on).toStdString();
    }
    EXPECT_TRUE(theme->useMaterial3);
    EXPECT_EQ(theme->visualDensity, "comfortable");
    EXPECT_EQ(theme->fontFamily, "Noto Sans KR");
    EXPECT_EQ(theme->fontFamilyFallback, (QStringList{"Apple Color Emoji", "Segoe UI Emoji", "Noto Color Emoji"}));
  }
  // The dark theme's tint is lighter than the light theme's (blend level 4 against 7) relative to its base.
  EXPECT_EQ(hex(AppTheme::lightTheme().semantic.cardBackground), "#FFFFFFFF");
  EXPECT_EQ(hex(AppTheme::darkTheme().semantic.sleepAccent), "#FF4F46E5");
  EXPECT_EQ(hex(AppTheme::darkTheme().semantic.currentWeekFill), "#1E4F46E5");
  EXPECT_EQ(hex(AppTheme::lightTheme().semantic.textPrimary), "#DD000000");
  EXPECT_EQ(QString(AppSemanticColors::names().front()), "cardBackground");
  EXPECT_EQ(QString(AppSemanticColors::names().back()), "sleepText");
}

class OtherExtension final : public ThemeExtension {};

TEST(AppThemeTest, SemanticColoursBlendChannelByChannelAndFallBackToThemselves) {
  const AppSemanticColors& light = AppSemanticColors::light();
  const AppSemanticColors& dark = AppSemanticColors::dark();
  EXPECT_EQ(light.lerp(&dark, 0.0), light);
  EXPECT_EQ(light.lerp(&dark, 1.0), dark);
  const AppSemanticColors mid = light.lerp(&dark, 0.5);
  // cardBorder: 1F000000 -> 14FFFFFF; alpha blends too.
  EXPECT_EQ(hex(mid.cardBorder), "#1A808080");
  // cardBackground: FFFFFFFF -> FF121218.
  EXPECT_EQ(hex(mid.cardBackground), "#FF89898C");
  OtherExtension other;
  EXPECT_EQ(light.lerp(&other, 0.5), light);
  EXPECT_EQ(dark.lerp(nullptr, 0.5), dark);
}

TEST(ThemeControllerTest, SwitchingBlendsThroughTheEventLoopAndEndsOnTheTarget) {
  ThemeController controller;
  auto* colors = qobject_cast<QQmlPropertyMap*>(controller.colors());
  auto* scheme = qobject_cast<QQmlPropertyMap*>(controller.scheme());
  ASSERT_TRUE(colors && scheme);
  EXPECT_FALSE(controller.dark());
  EXPECT_EQ(colors->value("cardBackground").value<QColor>(), AppSemanticColors::light().cardBackground);

  QList<QColor> seen;
  QObject::connect(&controller, &ThemeController::themeChanged,
                   [&] { seen << controller.current().semantic.cardBackground; });
  controller.setDark(true);
  EXPECT_TRUE(controller.dark());
  ASSERT_TRUE(testing::spinUntil([&] { return !controller.animating(); }));
  EXPECT_EQ(colors->value("cardBackground").value<QColor>(), AppSemanticColors::dark().cardBackground);
  EXPECT_EQ(scheme->value("primary").value<QColor>(), AppTheme::darkTheme().scheme.primary);
  const auto between = std::count_if(seen.begin(), seen.end(), [](const QColor& c) {
    return c != AppSemanticColors::light().cardBackground && c != AppSemanticColors::dark().cardBackground;
  });
  EXPECT_GT(between, 0) << "the switch must pass through blended colours";

  controller.setDark(false, /*animate=*/false);
  EXPECT_FALSE(controller.animating());
  EXPECT_EQ(scheme->value("surface").value<QColor>(), AppTheme::lightTheme().scheme.surface);
}

// The start-up registers the regular faces only; the bold and emoji files follow from the event loop, so
// they do not hold up the first frame.
TEST(AppFontsTest, TheFirstScreensFacesFirstAndTheRestFromTheEventLoop) {
  const BundledFonts atStart = loadBundledFonts();
  ASSERT_FALSE(atStart.folder.isEmpty()) << "the bundled fonts are copied into the build (scripts/setup)";
  EXPECT_EQ(atStart.files, QStringList{"NotoSansCJK-Regular.ttc"});
  EXPECT_TRUE(atStart.mainFamilyAvailable);
  for (const char* family : {"Noto Sans CJK KR", "Noto Sans Mono CJK KR"})
    EXPECT_TRUE(atStart.families.contains(family)) << family;
  EXPECT_EQ(QGuiApplication::font().families(), QStringList{"Noto Sans CJK KR"} + AppTheme::emojiFallbacks());

  loadRemainingBundledFontsLater();
  EXPECT_EQ(loadBundledFonts().files, atStart.files) << "nothing more before the event loop turns";
  ASSERT_TRUE(testing::spinUntil([&] { return loadBundledFonts().files.size() == 3; }));
  EXPECT_EQ(loadAllBundledFonts().files,
            (QStringList{"NotoSansCJK-Regular.ttc", "NotoColorEmoji.ttf", "NotoSansCJK-Bold.ttc"}));
  EXPECT_TRUE(loadAllBundledFonts().families.contains("Noto Color Emoji"));
}

// The host registers every bundled file on a thread of its own while the engine loads the module, and the
// start-up takes them all: no file is registered once screens show text, since each registration makes
// every window lay its text out again with new font engines (the home screen's first frame among them).
TEST(AppFontsTest, TheHostsPreloadRegistersEveryFileAndTheStartUpTakesThemAll) {
  const runtime::BundledFontPreload preload;
  const runtime::BundledFontFiles found = runtime::findBundledFontFiles();
  ASSERT_FALSE(found.folder.isEmpty()) << "the bundled fonts are copied into the build (scripts/setup)";
  const QDir folder(found.folder);
  const std::optional<QStringList> regular = runtime::takePreloadedFont(folder.filePath("NotoSansCJK-Regular.ttc"));
  const std::optional<QStringList> bold = runtime::takePreloadedFont(folder.filePath("NotoSansCJK-Bold.ttc"));
  const std::optional<QStringList> emoji = runtime::takePreloadedFont(folder.filePath("NotoColorEmoji.ttf"));
  ASSERT_TRUE(regular && bold && emoji) << "every bundled file is preloaded";
  EXPECT_TRUE(regular->contains("Noto Sans CJK KR"));
  EXPECT_FALSE(bold->isEmpty());
  EXPECT_TRUE(emoji->contains("Noto Color Emoji"));

  int registeredLater = 0;
  QObject::connect(qGuiApp, &QGuiApplication::fontDatabaseChanged, qGuiApp, [&] { ++registeredLater; });
  const BundledFonts atStart = loadBundledFonts();
  EXPECT_EQ(atStart.files, (QStringList{"NotoColorEmoji.ttf", "NotoSansCJK-Bold.ttc", "NotoSansCJK-Regular.ttc"}));
  EXPECT_TRUE(atStart.mainFamilyAvailable);
  EXPECT_TRUE(atStart.families.contains("Noto Color Emoji"));
  // What the first frame would start: nothing is left.
  loadRemainingBundledFontsLater();
  for (int turn = 0; turn < 5; ++turn) QCoreApplication::processEvents();
  EXPECT_EQ(registeredLater, 0) << "a font file was registered after the start-up";
  EXPECT_EQ(loadAllBundledFonts().files, atStart.files);
  // Three files, at most three registrations (ids 0 to 2; a file the system's fonts hold is not registered).
  EXPECT_TRUE(QFontDatabase::applicationFontFamilies(3).isEmpty()) << "a file was registered twice";
}

// The bundled files are copies of the system's font packages (scripts/setup installs them; the build copies
// them from there). A file the system's fonts hold is served from there, its families named, without being
// registered again: that scans every face for its characters, tens of milliseconds for a CJK collection,
// with the font database locked. A file that only looks like it (the same name and size, one table's
// checksum changed) is registered as its own.
TEST(AppFontsTest, AFileTheSystemsFontsHoldIsServedFromThereAndAnyOtherIsRegistered) {
  const runtime::BundledFontFiles found = runtime::findBundledFontFiles();
  ASSERT_FALSE(found.folder.isEmpty()) << "the bundled fonts are copied into the build (scripts/setup)";
  QTemporaryDir copies;
  const QString same = copies.filePath("same/NotoSansCJK-Regular.ttc");
  const QString altered = copies.filePath("altered/NotoSansCJK-Regular.ttc");
  ASSERT_TRUE(QDir().mkpath(copies.filePath("same")) && QDir().mkpath(copies.filePath("altered")));
  ASSERT_TRUE(QFile::copy(QDir(found.folder).filePath("NotoSansCJK-Regular.ttc"), same));
  ASSERT_TRUE(QFile::copy(same, altered));
  {
    // The collection's header names the first face's table directory; its first record's checksum changes.
    QFile file(altered);
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    const QByteArray header = file.read(16);
    ASSERT_TRUE(header.startsWith("ttcf"));
    const qint64 firstFace = qFromBigEndian<quint32>(header.constData() + 12);
    ASSERT_TRUE(file.seek(firstFace + 12 + 4));
    const char checksum = file.read(1).at(0);
    ASSERT_TRUE(file.seek(firstFace + 12 + 4));
    file.write(QByteArray(1, char(checksum ^ 0x5a)));
  }

  int registrations = 0;
  QObject::connect(qGuiApp, &QGuiApplication::fontDatabaseChanged, qGuiApp, [&] { ++registrations; });
  const QStringList fromSystem = runtime::registerFontFile(same);
  EXPECT_TRUE(fromSystem.contains("Noto Sans CJK KR")) << fromSystem.join(", ").toStdString();
  EXPECT_TRUE(fromSystem.contains("Noto Sans Mono CJK KR"));
  EXPECT_EQ(registrations, 0) << "a file the system's fonts hold was registered again";

  const QStringList registered = runtime::registerFontFile(altered);
  EXPECT_TRUE(registered.contains("Noto Sans CJK KR")) << registered.join(", ").toStdString();
  EXPECT_EQ(registrations, 1) << "a file unlike the system's was not registered";
  EXPECT_TRUE(runtime::registerFontFile(copies.filePath("none.ttf")).isEmpty());
}

// Spaces and digits are drawn by the text face, not by the emoji font behind it (which has glyphs for both,
// wide and grey): in the application font and in the theme's family as pages name it.
TEST(AppFontsTest, SpacesAndDigitsComeFromTheTextFaceAndEmojiFromTheEmojiFont) {
  loadAllBundledFonts();
  const QString text = QString::fromUtf8("Tarvo Planner 1년을 12주로 😀");
  const QString emoji = QString::fromUtf8("😀");
  QFont named(AppTheme::kFontFamily);
  for (const QFont& font : {QGuiApplication::font(), named}) {
    QTextLayout layout(text, font);
    layout.beginLayout();
    layout.createLine();
    layout.endLayout();
    QMap<QString, int> glyphsByFamily;
    for (const QGlyphRun& run : layout.glyphRuns())
      glyphsByFamily[run.rawFont().familyName().toLower()] += int(run.glyphIndexes().size());
    EXPECT_EQ(glyphsByFamily.value("noto sans cjk kr"), text.size() - emoji.size())
        << font.families().join(',').toStdString();
    EXPECT_EQ(glyphsByFamily.value("noto color emoji"), 1) << font.families().join(',').toStdString();
  }
}

}  // namespace
}  // namespace tarvo
