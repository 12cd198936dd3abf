#pragma once

// The colour of each block category, used by both time grids, the block dialogs' swatches and the drag
// image. Usage: categoryColor(block.category); a key outside the table gets kUnknownCategoryColor.

#include <QColor>
#include <QList>
#include <QPair>
#include <QString>

namespace tarvo {

inline const QColor kUnknownCategoryColor = QColor::fromRgba(0xFF607D8B);

// The table in its order: the nine category keys, then "_managed_sleep_" and "_auto_sleep_".
const QList<QPair<QString, QColor>>& categoryColors();
QColor categoryColor(const QString& categoryKey);

}  // namespace tarvo
