#pragma once

#include <QColor>
#include <QMarginsF>
#include <QSizeF>
#include <QString>

namespace tarvo::reportstyle {

// A4 as the PDF writer sets it, in points.
inline const QSizeF kPageSize(595, 842);
inline const QMarginsF kContentMargins(32, 28, 32, 28);
inline const QMarginsF kClosingMargins(40, 48, 40, 40);

// The document's own colours (it follows no screen theme).
inline const QColor kInk(0x17, 0x20, 0x33);
inline const QColor kMuted(0x5A, 0x66, 0x78);
inline const QColor kAccent(0x4F, 0x46, 0xE5);
inline const QColor kRule(0xD7, 0xDE, 0xE8);
inline const QColor kCard(0xF4, 0xF7, 0xFB);
inline const QColor kInsightBackground(0xF8, 0xFA, 0xFC);
inline const QColor kCoverBand(0x16, 0x32, 0x4F);
inline const QColor kWork(0xC4, 0x7D, 0x3A);
inline const QColor kGrowth(0xBE, 0x18, 0x5D);
inline const QColor kLife(0x0F, 0x76, 0x6E);
inline const QColor kSleep(0x0E, 0x74, 0x90);

// The colour of a category's slice and bar; accent for keys without one.
QColor categoryColor(const QString& key);

}  // namespace tarvo::reportstyle
