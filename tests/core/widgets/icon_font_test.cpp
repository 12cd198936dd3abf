// The icon font: names resolve to glyphs that the bundled font really has, unknown names draw nothing
// and are reported once, and QML reaches both through AppIcon and Icons.

#include "tarvo_test_paths.h"
#include "core/theme/icon_font.h"
#include "support/log_capture.h"

#include <gtest/gtest.h>

#include <QFont>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QRawFont>

namespace tarvo {
namespace {

TEST(IconFontTest, NamedIconsAreGlyphsOfTheBundledFont) {
  // The bundled font has to be loaded before a QFont can be built from its family name.
  ASSERT_TRUE(IconFont::ensureLoaded());
  EXPECT_EQ(IconFont::family(), "Material Icons");
  EXPECT_GT(IconFont::nameCount(), 2000) << "the font's whole name table is compiled in";

  // QRawFont stands for one physical font and does not fall back to others, so a glyph missing
  // from the bundled font shows up here, where text drawn with QFont could borrow it from
  // elsewhere.
  const QRawFont raw = QRawFont::fromFont(QFont(IconFont::family()));
  ASSERT_TRUE(raw.isValid());
  struct Case {
    const char* name;
    char32_t codepoint;
  };
  // Code points as the font's own table gives them.
  for (const Case c : {Case{"search", 0xe8b6}, Case{"dark_mode", 0xe51c}, Case{"light_mode", 0xe518},
                       Case{"brightness_auto", 0xe1ab}, Case{"chevron_right", 0xe5cc}, Case{"logout", 0xe9ba},
                       Case{"verified_user", 0xe8e8}, Case{"auto_awesome_motion", 0xe661}}) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(IconFont::codepoint(c.name), c.codepoint);
    const QString glyph = IconFont::glyph(c.name);
    // Counted in UCS-4, so a code point counts as one even if it took two UTF-16 units.
    ASSERT_EQ(glyph.toUcs4().size(), 1);
    EXPECT_TRUE(raw.supportsCharacter(glyph.toUcs4().first()));
  }
}

TEST(IconFontTest, AnUnknownNameDrawsNothingAndIsReportedOnce) {
  // The capture must exist before the first lookup, because later ones stay silent. Three lookups
  // of the same name leave one line and the empty name leaves none, since the whole list is
  // compared.
  testing::LogCapture log;
  EXPECT_EQ(IconFont::codepoint("no_such_icon"), std::nullopt);
  EXPECT_EQ(IconFont::glyph("no_such_icon"), "");
  EXPECT_EQ(IconFont::glyph("no_such_icon"), "");
  EXPECT_EQ(IconFont::glyph(""), "");
  EXPECT_EQ(log.linesStartingWith("IconFont:"), QStringList{"IconFont: unknown icon name \"no_such_icon\""});
}

TEST(IconFontTest, QmlNamesIconsThroughAppIconAndIcons) {
  QQmlEngine engine;
  engine.addImportPath(QStringLiteral(TARVO_QML_IMPORT_DIR));
  QQmlComponent component(&engine);
  component.setData(
      "import QtQuick\nimport TarvoApp\nItem {\n"
      "  property alias icon: icon\n"
      "  property string text: Icons.glyph('search')\n"
      "  property string family: Icons.family\n"
      "  AppIcon { id: icon; name: 'dark_mode'; size: 18 }\n}\n",
      QUrl("qrc:/test/icons.qml"));
  // create returns null when the QML has errors, and the message then explains why. The engine is
  // declared earlier, so it outlives the object.
  std::unique_ptr<QObject> object(component.create());
  ASSERT_TRUE(object) << component.errorString().toStdString();
  // This code point fits in one UTF-16 unit, so a single QChar can hold it.
  EXPECT_EQ(object->property("text").toString(), QString(QChar(0xe8b6)));
  EXPECT_EQ(object->property("family").toString(), "Material Icons");
  auto* icon = object->property("icon").value<QObject*>();
  ASSERT_TRUE(icon);
  EXPECT_EQ(icon->property("text").toString(), QString(QChar(0xe51c)));
  EXPECT_EQ(icon->property("font").value<QFont>().family(), "Material Icons");
  // The item is as wide as the size set in the QML above.
  EXPECT_EQ(icon->property("width").toReal(), 18);
}

}  // namespace
}  // namespace tarvo
