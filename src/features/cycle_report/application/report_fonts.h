#pragma once

#include "features/cycle_report/application/report_display_list.h"

#include <QFont>
#include <QRawFont>
#include <QString>
#include <QStringList>

#include <memory>
#include <stdexcept>

namespace tarvo {

// A face of the report could not be loaded, or the font system would draw it from another file or weight.
class ReportFontError : public std::runtime_error {
 public:
  explicit ReportFontError(const QString& message);
};

// The report's two faces: Noto Sans CJK KR Regular and Bold of the bundled font files, under the family
// "Noto Sans KR". Italic is never asked for (the font system would shear the regular face). Every font
// prefers no shaping, so each glyph keeps its place in the character map and PDF text stays extractable.
class ReportFonts {
 public:
  // The bundled files of the two faces.
  static inline const QString kRegularFile = QStringLiteral("NotoSansCJK-Regular.ttc");
  static inline const QString kBoldFile = QStringLiteral("NotoSansCJK-Bold.ttc");

  // Loads the application's fonts and checks that each face resolves to the bundled file and its weight.
  // Throws ReportFontError naming the face otherwise. `folders` are searched for the files in order.
  static std::shared_ptr<const ReportFonts> load(const QStringList& folders);
  // The same over the application's font folders, checked once per process.
  static std::shared_ptr<const ReportFonts> shared();

  // The font chosen for layout: the report face first, then the emoji families.
  QFont font(const ReportFontSpec& fontChoice) const;
  // The same with shaping, for right-to-left spans: Arabic letters join, marks are placed.
  QFont shapedFont(const ReportFontSpec& fontChoice) const;
  // Whether the report face has a glyph for the character.
  bool covers(char32_t ucs4) const;

 private:
  ReportFonts() = default;
  QRawFont regular_;
};

// The 'head' table of every face of a font file (one for a single font, one per face of a collection);
// empty when the file cannot be read.
QList<QByteArray> fontHeadTables(const QString& path);

}  // namespace tarvo
