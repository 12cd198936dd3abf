/*
 * Proves that the font system draws the report's two faces from the bundled files, then hands out
 * fonts built on them. Loading registers the application's fonts first, then compares each
 * resolved face with its file by family, weight, slant and the raw bytes of the 'head' table. Only
 * when both faces pass does a ReportFonts object exist, so text layout can rely on the family name
 * alone. One checked instance is shared behind a mutex.
 */
#include "features/cycle_report/application/report_fonts.h"

#include "core/theme/app_fonts.h"
#include "core/theme/app_theme.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QtEndian>

namespace tarvo {

namespace {

// The real family behind "Noto Sans KR".
const QString kResolvedFamily = QStringLiteral("Noto Sans CJK KR");

// Reads big-endian, as font files store numbers, without a bounds check: callers compare the
// buffer's size first.
quint32 be32(const QByteArray& data, qsizetype at) {
  return qFromBigEndian<quint32>(reinterpret_cast<const uchar*>(data.constData() + at));
}
quint16 be16(const QByteArray& data, qsizetype at) {
  return qFromBigEndian<quint16>(reinterpret_cast<const uchar*>(data.constData() + at));
}

// The 'head' table of the face whose table directory starts at `offset`.
QByteArray headAt(QFile& file, qint64 offset) {
  if (!file.seek(offset)) return {};
  const QByteArray header = file.read(12);
  if (header.size() < 12) return {};
  const int tables = be16(header, 4);
  const QByteArray records = file.read(qint64(tables) * 16);
  if (records.size() < tables * 16) return {};
  for (int i = 0; i < tables; ++i) {
    if (records.mid(i * 16, 4) != "head") continue;
    // A 16-byte record holds tag, checksum, offset and length, so for i = 2 the offset is at byte
    // 40 and the length at 44. The offset counts from the start of the file, even in a collection,
    // so the face's own offset is not added.
    const quint32 tableOffset = be32(records, i * 16 + 8);
    const quint32 length = be32(records, i * 16 + 12);
    if (!file.seek(tableOffset)) return {};
    return file.read(length);
  }
  return {};
}

struct Face {
  const char* name;
  QString file;
  bool bold;
};

// The first folder that has the file wins; an empty path means none does.
QString findFile(const QStringList& folders, const QString& file) {
  for (const QString& folder : folders) {
    const QString path = QDir(folder).filePath(file);
    if (QFileInfo::exists(path)) return path;
  }
  return {};
}

void check(const Face& face, const QStringList& folders) {
  const QString faceName = QString::fromLatin1(face.name);
  const QString path = findFile(folders, face.file);
  if (path.isEmpty()) {
    throw ReportFontError(QStringLiteral("%1: the font file %2 was not found in %3")
                              .arg(faceName, face.file, folders.join(QStringLiteral(", "))));
  }
  const QList<QByteArray> heads = fontHeadTables(path);
  if (heads.isEmpty()) throw ReportFontError(QStringLiteral("%1: %2 could not be read").arg(faceName, path));

  // Asks by the application's family name, so the check covers the substitution that leads to
  // kResolvedFamily.
  QFont font(AppTheme::kFontFamily);
  font.setBold(face.bold);
  font.setItalic(false);
  const QRawFont raw = QRawFont::fromFont(font);
  const int weight = face.bold ? QFont::Bold : QFont::Normal;
  if (!raw.isValid() || raw.familyName().compare(kResolvedFamily, Qt::CaseInsensitive) != 0 || raw.weight() != weight ||
      raw.style() != QFont::StyleNormal) {
    throw ReportFontError(QStringLiteral("%1: the font resolves to %2 %3 (weight %4) instead")
                              .arg(faceName, raw.familyName(), raw.styleName())
                              .arg(raw.weight()));
  }
  // Family and weight would also match another installed copy of the font, so the table's bytes
  // decide. A collection has several faces, and a match with any of them is enough.
  if (!heads.contains(raw.fontTable("head"))) {
    throw ReportFontError(QStringLiteral("%1: the font resolves to another file than %2").arg(faceName, path));
  }
}

}  // namespace

ReportFontError::ReportFontError(const QString& message) : std::runtime_error(message.toStdString()) {}

QList<QByteArray> fontHeadTables(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return {};
  const QByteArray header = file.read(12);
  if (header.size() < 12) return {};
  QList<QByteArray> heads;
  // A collection starts with a tag, a version and, at byte 8, the face count; the 4-byte face
  // offsets follow the 12 bytes already read.
  if (header.startsWith("ttcf")) {
    const quint32 faces = be32(header, 8);
    const QByteArray offsets = file.read(qint64(faces) * 4);
    if (offsets.size() < qsizetype(faces) * 4) return {};
    for (quint32 i = 0; i < faces; ++i) {
      const QByteArray head = headAt(file, be32(offsets, qsizetype(i) * 4));
      // A face without a readable table is skipped, so the list can be shorter than the face
      // count.
      if (!head.isEmpty()) heads << head;
    }
  } else {
    const QByteArray head = headAt(file, 0);
    if (!head.isEmpty()) heads << head;
  }
  return heads;
}

std::shared_ptr<const ReportFonts> ReportFonts::load(const QStringList& folders) {
  // Must precede the checks, which resolve fonts through the font system.
  loadBundledFonts();
  check({"Noto Sans KR Regular", kRegularFile, false}, folders);
  check({"Noto Sans KR Bold", kBoldFile, true}, folders);
  std::shared_ptr<ReportFonts> fonts(new ReportFonts);
  QFont regular(AppTheme::kFontFamily);
  fonts->regular_ = QRawFont::fromFont(regular);
  return fonts;
}

std::shared_ptr<const ReportFonts> ReportFonts::shared() {
  static QMutex mutex;
  static std::shared_ptr<const ReportFonts> checked;
  QMutexLocker lock(&mutex);
  // When loading throws, nothing is stored and the next call tries again.
  if (!checked) checked = load(bundledFontFolders());
  return checked;
}

QFont ReportFonts::font(const ReportFontSpec& fontChoice) const {
  // The face is named by the family that "Noto Sans KR" resolved to: with a substituted family first in the
  // list, the font system would take digits and spaces from the emoji fonts.
  QFont font(kResolvedFamily);
  font.setFamilies(QStringList{kResolvedFamily} + AppTheme::emojiFallbacks());
  font.setPointSizeF(fontChoice.size);
  font.setBold(fontChoice.bold);
  font.setItalic(false);
  font.setStyleStrategy(QFont::PreferNoShaping);
  font.setKerning(false);
  if (fontChoice.letterSpacing != 0) font.setLetterSpacing(QFont::AbsoluteSpacing, fontChoice.letterSpacing);
  return font;
}

QFont ReportFonts::shapedFont(const ReportFontSpec& fontChoice) const {
  QFont shaped = font(fontChoice);
  // Replaces the no-shaping strategy only; size, weight, spacing and disabled kerning stay as
  // font() set them.
  shaped.setStyleStrategy(QFont::PreferDefault);
  return shaped;
}

// Asks the regular face for bold text too; TextSetter draws uncovered left-to-right characters as
// pictures.
bool ReportFonts::covers(char32_t ucs4) const { return regular_.supportsCharacter(uint(ucs4)); }

}  // namespace tarvo
