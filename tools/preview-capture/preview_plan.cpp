/*
 * Fixes which screens are pictured and judges the finished set. The list of shots drives both the
 * capture and the check, and each shot gives two files, one per theme, so four shots make eight
 * pictures. Saving and checking must both take their paths from previewPath, or the check would
 * report written pictures as missing.
 */
#include "preview_plan.h"

#include "features/landing/domain/landing_content.h"

#include <QDir>
#include <QFileInfo>
#include <QImageReader>
#include <QImageWriter>
#include <QRegularExpression>

namespace tarvo::previews {

// The third value of a shot asks for a cycle with a written review, the fourth names the item to
// scroll to.
const QList<PreviewShot>& previewShots() {
  static const QList<PreviewShot> shots = {
      {QStringLiteral("plan"), QStringLiteral("/twelve-plan"), false, QStringLiteral("planTable")},
      {QStringLiteral("weekly"), QStringLiteral("/weekly")},
      {QStringLiteral("stats"), QStringLiteral("/stats")},
      {QStringLiteral("review"), QStringLiteral("/review-week"), true},
  };
  return shots;
}

QString previewPath(const QString& folder, const QString& name, bool dark) {
  return QDir(folder).filePath(landingPictureFileName(name, dark));
}

QString savePreview(const QImage& frame, const QString& path) {
  if (frame.isNull()) return QStringLiteral("no frame to save for %1").arg(path);
  QImageWriter writer(path, "png");
  // For PNG the quality is the compression: 0 is the strongest (lossless either way).
  writer.setQuality(0);
  // RGB888 drops the alpha channel, which a window's picture does not need.
  if (!writer.write(frame.convertToFormat(QImage::Format_RGB888)))
    return QStringLiteral("cannot write %1: %2").arg(path, writer.errorString());
  return {};
}

QString PreviewSetCheck::describe() const {
  QStringList lines;
  for (const QString& file : missing) lines << QStringLiteral("missing: %1").arg(file);
  for (const QString& file : wrongSize)
    lines << QStringLiteral("not %1x%2: %3").arg(kPreviewSize.width()).arg(kPreviewSize.height()).arg(file);
  const QString total = QStringLiteral("%1 bytes for %2 pictures").arg(totalBytes).arg(previewShots().size() * 2);
  if (overBudget()) lines << QStringLiteral("over the budget of %1 bytes: %2").arg(kPreviewBudgetBytes).arg(total);
  // With no problem the text is just the total, which the capture prints after "wrote".
  return lines.isEmpty() ? total : lines.join(QLatin1Char('\n'));
}

PreviewSetCheck checkPreviewSet(const QString& folder) {
  PreviewSetCheck check;
  for (const PreviewShot& shot : previewShots()) {
    for (const bool dark : {false, true}) {
      const QString path = previewPath(folder, shot.name, dark);
      const QString file = QFileInfo(path).fileName();
      QImageReader reader(path);
      // Read from the file without decoding the whole picture; a damaged header gives an invalid
      // size and counts as missing.
      const QSize size = reader.size();
      if (!QFileInfo::exists(path) || !size.isValid()) {
        check.missing << file;
        continue;
      }
      check.totalBytes += QFileInfo(path).size();
      // A picture of the wrong size still counts towards the total.
      if (size != kPreviewSize) check.wrongSize << file;
    }
  }
  return check;
}

std::optional<QDate> parseCaptureDay(const QString& text) {
  static const QRegularExpression shape(QStringLiteral("^\\d{4}-\\d{2}-\\d{2}$"));
  if (!shape.match(text).hasMatch()) return std::nullopt;
  // The pattern checks only the digits' layout: 2025-02-30 passes it and is refused as an invalid
  // date.
  const QDate day = QDate::fromString(text, Qt::ISODate);
  if (!day.isValid()) return std::nullopt;
  return day;
}

}  // namespace tarvo::previews
