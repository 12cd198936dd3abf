/*
 * Holds the edits of a settings dialog until it closes. The date and hour setters change the
 * working copies and emit changed(); the hour setters also move the other hour when needed, so
 * that the grid never ends up empty. finish() reports the outcome, and settingsMap() builds the
 * values to store.
 */
#include "features/weekly/presentation/weekly_settings_model.h"

#include "core/services/category_names_service.h"
#include "core/theme/category_colors.h"
#include "data/utils/planner_date_utils.h"

#include <QVariantMap>

#include <algorithm>

namespace tarvo {

WeeklySettingsModel::WeeklySettingsModel(const QDate& weekOneStart, int startHour, int endHour,
                                         const QMap<QString, QString>& labels)
    : weekOneStart_(weekOneStart), startHour_(startHour), endHour_(endHour) {
  for (const QString& key : categoryKeys()) {
    labels_.insert(key, labels.value(key));
    QColor color;
    // The scan does not stop at a match, so the last entry for a key wins; a key without an entry
    // keeps an invalid QColor.
    for (const auto& [k, c] : categoryColors())
      if (k == key) color = c;
    categories_.append(QVariantMap{{QStringLiteral("key"), key},
                                   {QStringLiteral("name"), defaultCategoryName(key).value_or(key)},
                                   {QStringLiteral("color"), color}});
  }
}

void WeeklySettingsModel::pickWeekOneStart(const QDate& date) {
  if (!date.isValid()) return;
  // The clamp comes before the step to Monday: firstDate() is a Wednesday, so picking it gives the
  // Monday two days earlier.
  const QDate monday = mondayOf(std::clamp(date, firstDate(), lastDate()));
  if (monday == weekOneStart_) return;
  weekOneStart_ = monday;
  emit changed();
}

void WeeklySettingsModel::setStartHour(int hour) {
  if (hour < 0 || hour > 23) return;
  startHour_ = hour;
  // With hours 8 to 18, a start of 20 moves the end to 21.
  if (startHour_ >= endHour_) endHour_ = std::min(startHour_ + 1, 24);
  emit changed();
}

void WeeklySettingsModel::setEndHour(int hour) {
  if (hour < 1 || hour > 24) return;
  endHour_ = hour;
  if (startHour_ >= endHour_) startHour_ = std::max(endHour_ - 1, 0);
  emit changed();
}

void WeeklySettingsModel::setLabel(const QString& key, const QString& text) {
  // Only keys inserted by the constructor are accepted. No changed() is emitted here.
  if (labels_.contains(key)) labels_.insert(key, text);
}

QMap<QString, QString> WeeklySettingsModel::trimmedLabels() const {
  QMap<QString, QString> out;
  for (auto it = labels_.begin(); it != labels_.end(); ++it) out.insert(it.key(), it.value().trimmed());
  return out;
}

Json WeeklySettingsModel::settingsMap() const {
  Json map = Json::object();
  map["visibleStartHour"] = startHour_;
  map["visibleEndHour"] = endHour_;
  const QMap<QString, QString> labels = trimmedLabels();
  for (const QString& key : categoryKeys())
    map[toStd(QStringLiteral("categoryLabel_") + key)] = toStd(labels.value(key));
  return map;
}

void WeeklySettingsModel::finish(bool save) {
  // Later calls are ignored, so finished() is emitted at most once.
  if (finished_) return;
  finished_ = true;
  emit finished(save ? Result::save : Result::cancel);
}

}  // namespace tarvo
