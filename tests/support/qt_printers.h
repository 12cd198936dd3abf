/*
 * Overloads of GoogleTest's PrintTo hook, which it finds by argument-dependent lookup; they must
 * stay in the global namespace, where the Qt types live, and be visible where the assertions are
 * compiled.
 */
#pragma once

// Readable GoogleTest messages for Qt values (instead of byte dumps).

#include <QColor>
#include <QDate>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <ostream>

inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }

inline void PrintTo(const QStringList& list, std::ostream* os) {
  *os << '{';
  for (qsizetype i = 0; i < list.size(); ++i) {
    if (i) *os << ", ";
    PrintTo(list[i], os);
  }
  *os << '}';
}

inline void PrintTo(const QVariant& v, std::ostream* os) {
  // An invalid variant has no type name to stream.
  if (!v.isValid()) {
    *os << "QVariant()";
    return;
  }
  *os << "QVariant(" << v.typeName() << ", " << v.toString().toStdString() << ')';
}

inline void PrintTo(const QDate& d, std::ostream* os) { *os << d.toString(Qt::ISODate).toStdString(); }

// HexArgb keeps the alpha, so colours that differ only in opacity print differently.
inline void PrintTo(const QColor& c, std::ostream* os) { *os << c.name(QColor::HexArgb).toStdString(); }
