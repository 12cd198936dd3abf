#pragma once

// Icons are glyphs of the Material Icons font that comes with the application. Screens name an icon by
// its Material name ("search", "dark_mode", "chevron_right", ...; the full list is the font's own table,
// compiled in at build time). In QML:
//
//   AppIcon { name: "search"; size: 20; color: Shell.theme.scheme.onSurface }
//
// or, where a text is needed (for example a button's text), `Icons.glyph("search")` with
// `font.family: Icons.family`. An unknown name draws nothing and is logged once.

#include <QtQml/qqmlregistration.h>
#include <QObject>
#include <QString>
#include <QStringList>

#include <optional>

namespace tarvo {

class IconFont {
 public:
  static inline const QString kFamily = QStringLiteral("Material Icons");
  static inline const QString kFileName = QStringLiteral("MaterialIcons-Regular.ttf");

  // Folders searched for the font file, in order: $TARVO_ICON_DIR, <exe>/../assets/icons,
  // <exe>/../share/tarvo-planner/icons, the build tree's icon folder.
  static QStringList folders();
  // Registers the font once per process; true when it is available.
  static bool ensureLoaded();
  // The font family to draw icons with ("" when the font could not be loaded).
  static QString family();
  // The code point of a named icon, or none for an unknown name.
  static std::optional<char32_t> codepoint(const QString& name);
  // The icon as a one-character text, or "" for an unknown name (logged once per name).
  static QString glyph(const QString& name);
  // How many names the table holds.
  static int nameCount();
};

// The QML face of IconFont: `Icons.family` and `Icons.glyph(name)`.
class IconsSingleton : public QObject {
  Q_OBJECT
  QML_NAMED_ELEMENT(Icons)
  QML_SINGLETON
  Q_PROPERTY(QString family READ family CONSTANT)
 public:
  explicit IconsSingleton(QObject* parent = nullptr) : QObject(parent) {}
  QString family() const { return IconFont::family(); }
  Q_INVOKABLE QString glyph(const QString& name) const { return IconFont::glyph(name); }
};

}  // namespace tarvo
