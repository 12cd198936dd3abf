#pragma once

#include "core/theme/app_theme.h"

#include <QtQml/qqmlregistration.h>
#include <QObject>
#include <QQmlPropertyMap>
#include <QVariantAnimation>

namespace tarvo {

// The theme in force on screen. Switching between light and dark blends every colour (the scheme and
// the semantic set) over kAnimationMs instead of jumping. QML reads the colours by name from `scheme`
// and `colors`; both start with the light theme, which is also what a screen without a running shell
// gets.
class ThemeController : public QObject {
  Q_OBJECT
  QML_ANONYMOUS
  Q_PROPERTY(bool dark READ dark NOTIFY darkChanged)
  Q_PROPERTY(QObject* scheme READ scheme CONSTANT)
  Q_PROPERTY(QObject* colors READ colors CONSTANT)
  Q_PROPERTY(QString fontFamily READ fontFamily CONSTANT)
  Q_PROPERTY(QColor appBarBackground READ appBarBackground NOTIFY themeChanged)
  Q_PROPERTY(QColor brandGradientStart READ brandGradientStart CONSTANT)
  Q_PROPERTY(QColor brandGradientEnd READ brandGradientEnd CONSTANT)
 public:
  static constexpr int kAnimationMs = 200;

  explicit ThemeController(QObject* parent = nullptr);

  // The theme being shown (mid-animation: the blend reached so far).
  const ThemeData& current() const { return current_; }
  bool dark() const { return targetDark_; }
  bool animating() const { return animation_.state() == QAbstractAnimation::Running; }

  // Moves to the light or dark theme; animated unless `animate` is false (first frame).
  void setDark(bool dark, bool animate = true);

  QObject* scheme() { return &scheme_; }
  QObject* colors() { return &colors_; }
  QString fontFamily() const { return AppTheme::kFontFamily; }
  QColor appBarBackground() const { return current_.appBarBackground; }
  QColor brandGradientStart() const { return AppTheme::brandGradientStart(); }
  QColor brandGradientEnd() const { return AppTheme::brandGradientEnd(); }

 signals:
  void darkChanged();
  void themeChanged();

 private:
  void show(const ThemeData& theme);

  bool targetDark_ = false;
  ThemeData from_;
  ThemeData current_;
  QVariantAnimation animation_;
  QQmlPropertyMap scheme_;
  QQmlPropertyMap colors_;
};

}  // namespace tarvo
