#pragma once

#include "core/pages/page_state.h"
#include "core/widgets/overlay_menu_state.h"

#include <QString>

namespace tarvo {

// The base of the pages whose app bar offers the language toggle and the theme menu (landing, home): the
// stored theme choice and whether the screen is drawn dark now, the theme menu, and the two actions. The
// page calls followTheme() and then refreshTheme() from its onReady(), in the order its other refreshes
// need; pageDarkChanged() lets it redraw what depends on the theme before darkChanged is emitted.
class AppBarPageState : public PageState {
  Q_OBJECT
  Q_PROPERTY(QString themeMode READ themeMode NOTIFY themeModeChanged)
  Q_PROPERTY(bool dark READ dark NOTIFY darkChanged)
  Q_PROPERTY(tarvo::OverlayMenuState* themeMenu READ themeMenu CONSTANT)

 public:
  QString themeMode() const { return themeMode_; }
  bool dark() const { return dark_; }
  OverlayMenuState* themeMenu() { return &themeMenu_; }

  // Korean <-> English, stored.
  Q_INVOKABLE void toggleLocale();
  // A row of the theme menu: closes the menu, then sets and stores "light", "dark" or "system".
  Q_INVOKABLE void chooseThemeMode(const QString& mode);

 signals:
  void themeModeChanged();
  void darkChanged();

 protected:
  // `pageName` names the page in the log lines of its actions ("HomePage.toggleLocale").
  explicit AppBarPageState(QString pageName, QObject* parent = nullptr);

  // Gives the theme menu the clock and follows the theme choice and the window's theme.
  void followTheme();
  void refreshTheme();
  virtual void pageDarkChanged() {}

 private:
  QString pageName_;
  QString themeMode_ = QStringLiteral("system");
  bool dark_ = false;
  OverlayMenuState themeMenu_;
};

}  // namespace tarvo
