/*
 * Switches between the light and dark themes, at once or through an animation, and publishes the
 * colours by name. setDark() sets the target, the animation blends from_ into it, and each step
 * goes through show().
 */
#include "core/theme/theme_controller.h"

namespace tarvo {

ThemeController::ThemeController(QObject* parent) : QObject(parent) {
  animation_.setDuration(kAnimationMs);
  animation_.setStartValue(0.0);
  animation_.setEndValue(1.0);
  connect(&animation_, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
    const ThemeData& to = targetDark_ ? AppTheme::darkTheme() : AppTheme::lightTheme();
    show(ThemeData::lerp(from_, to, value.toDouble()));
  });
  // Ends on the exact target theme rather than on a computed blend.
  connect(&animation_, &QVariantAnimation::finished, this,
          [this] { show(targetDark_ ? AppTheme::darkTheme() : AppTheme::lightTheme()); });
  show(AppTheme::lightTheme());
}

void ThemeController::setDark(bool dark, bool animate) {
  // A repeated call is ignored only at rest. During a switch it goes on, so passing animate =
  // false can jump to the end.
  if (dark == targetDark_ && !animating()) return;
  if (dark != targetDark_) {
    targetDark_ = dark;
    emit darkChanged();
  }
  const ThemeData& to = dark ? AppTheme::darkTheme() : AppTheme::lightTheme();
  animation_.stop();
  if (!animate) {
    show(to);
    return;
  }
  from_ = current_;  // a switch during a switch starts from the blend on screen
  animation_.start();
}

void ThemeController::show(const ThemeData& theme) {
  current_ = theme;
  for (const auto& [name, member] : ColorScheme::roles())
    scheme_.insert(QString::fromLatin1(name), theme.scheme.*member);
  const auto values = theme.semantic.values();
  const auto& names = AppSemanticColors::names();
  for (int i = 0; i < AppSemanticColors::kCount; ++i) colors_.insert(QString::fromLatin1(names[i]), values[i]);
  // Emitted last, when current_ and both colour maps already hold the new theme.
  emit themeChanged();
}

}  // namespace tarvo
