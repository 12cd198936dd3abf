#pragma once

// What the preview capture takes and how it checks the result: the screens the landing page pictures
// (each at the location it is taken at), the picture files, the size budget of the whole set, and the
// clock that sets the application on the chosen day.

#include "platform/clock.h"

#include <QDate>
#include <QDateTime>
#include <QImage>
#include <QList>
#include <QSize>
#include <QString>
#include <QStringList>

#include <optional>

namespace tarvo::previews {

struct PreviewShot {
  QString name;      // the landing page's picture name ("plan", "weekly", "stats", "review")
  QString location;  // where the application is taken to
  // Stepped back through earlier cycles until one with a written review is shown.
  bool needsWrittenReview = false;
  // The item (by object name) that the page is scrolled to, so that it stands at the top; none: the top.
  QString scrolledTo;
};
// Every screen the landing page pictures, in the order they are taken.
const QList<PreviewShot>& previewShots();

// The window size every picture is taken at, in device pixels.
inline constexpr QSize kPreviewSize{1200, 750};
// All pictures together stay under this many bytes (3 MB), so the application stays small.
inline constexpr qint64 kPreviewBudgetBytes = 3'000'000;

// The path of a shot's picture in `folder` for the theme.
QString previewPath(const QString& folder, const QString& name, bool dark);

// Saves a grabbed frame as the picture at `path`: PNG at the strongest compression, without an alpha
// channel. Returns an error text (empty on success).
QString savePreview(const QImage& frame, const QString& path);

struct PreviewSetCheck {
  qint64 totalBytes = 0;
  QStringList missing;    // files of the set not found (or not readable as a picture)
  QStringList wrongSize;  // files whose picture is not kPreviewSize
  bool overBudget() const { return totalBytes >= kPreviewBudgetBytes; }
  bool ok() const { return missing.isEmpty() && wrongSize.isEmpty() && !overBudget(); }
  // One line per problem, or the total when there is none.
  QString describe() const;
};
// Looks at the whole set in `folder`: every shot in light and dark.
PreviewSetCheck checkPreviewSet(const QString& folder);

// The day named on the command line ("2026-05-13"); nothing for anything else.
std::optional<QDate> parseCaptureDay(const QString& text);

// A clock that runs from `start` on: the application sees the chosen day, and time still passes for it.
class ShiftedClock final : public Clock {
 public:
  explicit ShiftedClock(const QDateTime& start) : offsetMs_(QDateTime::currentDateTime().msecsTo(start)) {}
  QDateTime now() const override { return QDateTime::currentDateTime().addMSecs(offsetMs_); }

 private:
  qint64 offsetMs_;
};

}  // namespace tarvo::previews
