#pragma once

#include <QByteArray>
#include <QDirIterator>
#include <QFile>
#include <QStringList>

namespace tarvo::testing {

// Every file below `dir` whose bytes hold `needle` (a fallback to a plain file would show here).
inline QStringList filesHolding(const QString& dir, const QByteArray& needle) {
  QStringList found;
  QDirIterator it(dir, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
  while (it.hasNext()) {
    QFile file(it.next());
    if (file.open(QIODevice::ReadOnly) && file.readAll().contains(needle)) found << file.fileName();
  }
  return found;
}

}  // namespace tarvo::testing
