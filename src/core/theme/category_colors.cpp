/*
 * Maps category keys to fixed colours through one table that is built on first use and searched
 * from the top.
 */
#include "core/theme/category_colors.h"

namespace tarvo {

const QList<QPair<QString, QColor>>& categoryColors() {
  // A list rather than a hash, so that callers can show the entries in this order. The three sleep
  // keys share one colour on purpose of lookup: each is found under its own key.
  static const QList<QPair<QString, QColor>> table = {
      {QStringLiteral("impact_direct"), QColor::fromRgba(0xFFFF9F1C)},
      {QStringLiteral("impact_indirect"), QColor::fromRgba(0xFFA458EC)},
      {QStringLiteral("growth"), QColor::fromRgba(0xFF00E5FF)},
      {QStringLiteral("life"), QColor::fromRgba(0xFF00BFA5)},
      {QStringLiteral("relationship"), QColor::fromRgba(0xFF4F46E5)},
      {QStringLiteral("dream"), QColor::fromRgba(0xFFFF4081)},
      {QStringLiteral("dark_gray"), QColor::fromRgba(0xFF2A4856)},
      {QStringLiteral("brown_mocha"), QColor::fromRgba(0xFF8D6E63)},
      {QStringLiteral("sleep"), QColor::fromRgba(0xFF6D79BE)},
      {QStringLiteral("_managed_sleep_"), QColor::fromRgba(0xFF6D79BE)},
      {QStringLiteral("_auto_sleep_"), QColor::fromRgba(0xFF6D79BE)},
  };
  return table;
}

QColor categoryColor(const QString& categoryKey) {
  // The comparison is exact and case-sensitive, so "Sleep" or an empty key falls through to the
  // unknown colour.
  for (const auto& [key, colour] : categoryColors()) {
    if (key == categoryKey) return colour;
  }
  return kUnknownCategoryColor;
}

}  // namespace tarvo
