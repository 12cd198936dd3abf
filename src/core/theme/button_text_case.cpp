#include "core/theme/button_text_case.h"

#include <QtQuickTemplates2/private/qquicktheme_p.h>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QUrl>

namespace tarvo {

void showControlTextAsWritten(QQmlEngine* engine) {
  if (!QQuickTheme::instance() && engine) {
    // Compiling a document that imports the module loads it, and the style sets up its fonts.
    QQmlComponent controls(engine);
    controls.setData("import QtQml\nimport QtQuick.Controls\nQtObject {}", QUrl());
  }
  QQuickTheme* theme = QQuickTheme::instance();
  if (!theme) return;
  for (int s = QQuickTheme::System; s <= QQuickTheme::Tumbler; ++s) {
    const auto scope = static_cast<QQuickTheme::Scope>(s);
    QFont font = QQuickTheme::font(scope);
    if (font.capitalization() == QFont::MixedCase) continue;
    font.setCapitalization(QFont::MixedCase);
    theme->setFont(scope, font);
  }
}

}  // namespace tarvo
