/*
 * Holds what the dialog for one time block shows and checks each edit made in it. A factory fills
 * the fields and choice lists; the owner may then adjust the choices, but only before the dialog
 * reads them, as they are constant properties without a change signal. The setters drop unchanged
 * or unusable values and otherwise emit one shared signal. Day, start slot and duration are kept
 * apart, and the start and end times are computed from them on request. The model never writes to
 * a block: the owner reads the fields once the result is reported.
 */
#include "core/widgets/block_editor_model.h"

#include "core/services/category_names_service.h"
#include "core/utils/managed_sleep_rules.h"
#include "core/utils/time_block_day_segments.h"
#include "data/utils/iso8601.h"
#include "data/utils/planner_date_utils.h"

#include <QVariantMap>

#include <algorithm>

namespace tarvo {

namespace {

QVariantMap choice(const QVariant& value, const QString& text) {
  return {{QStringLiteral("value"), value}, {QStringLiteral("text"), text}};
}

}  // namespace

// Seven slots are 105 minutes, giving "1h 45m"; four give "1h" and three give "45m".
QString BlockEditorModel::durationLabel(int count) {
  const int m = count * 15;
  const int h = m / 60;
  const int r = m % 60;
  if (h == 0) return QString::number(r) + QLatin1Char('m');
  if (r == 0) return QString::number(h) + QLatin1Char('h');
  return QStringLiteral("%1h %2m").arg(h).arg(r);
}

void BlockEditorModel::setCategoryChoices(const QString& current) {
  categoryChoices_.clear();
  // A category outside the nine is offered first, under its own key, so Save keeps it unless changed.
  if (!categoryKeys().contains(current)) categoryChoices_.append(choice(current, current));
  // A key without a default name is shown as the key itself.
  for (const QString& key : categoryKeys())
    categoryChoices_.append(choice(key, defaultCategoryName(key).value_or(key)));
}

void BlockEditorModel::setDurationChoices(const QList<int>& options) {
  durationOptions_ = options;
  durationChoices_.clear();
  for (int count : options) durationChoices_.append(choice(count, durationLabel(count)));
}

std::unique_ptr<BlockEditorModel> BlockEditorModel::forCreate(const QString& dialogTitle, const QDate& day, int slot,
                                                              int length, const BlockEditorLabels& labels) {
  std::unique_ptr<BlockEditorModel> m(new BlockEditorModel);
  m->dialogTitle_ = dialogTitle;
  m->slotLabel_ = labels.slot;
  m->category_ = QString::fromLatin1(kDefaultCategory);
  m->setCategoryChoices(m->category_);
  // Limited before the options are built, so the chosen length is always among them: 0 becomes 1,
  // and 25, which is not a standard option, gets an entry of its own.
  m->duration_ = std::clamp(length, 1, 96);
  m->setDurationChoices(timeBlockDurationOptions(m->duration_));
  m->date_ = day;
  m->dayLabel_ = labels.day;
  // Day and start each get a single choice, the cell itself, so the Start field stays hidden until
  // offerStarts() supplies several.
  m->dateOptions_ = {day};
  m->dateChoices_ = {choice(weekKey(day), labels.day(day))};
  m->startSlot_ = slot;
  m->startOptions_ = {slot};
  m->startChoices_ = {choice(slot, labels.slot(slot))};
  return m;
}

std::unique_ptr<BlockEditorModel> BlockEditorModel::forEdit(const QString& dialogTitle, const PlannerTimeBlock& block,
                                                            const QList<QDate>& shownDays, int startSlot, int endSlot,
                                                            const BlockEditorLabels& labels) {
  std::unique_ptr<BlockEditorModel> m(new BlockEditorModel);
  m->editing_ = true;
  m->dialogTitle_ = dialogTitle;
  m->title_ = block.title.left(kMaxTitleLength);
  // For a managed sleep block, category() therefore returns the plain sleep key and not the
  // block's own one.
  m->category_ = isManagedSleepCategory(block.category) ? QString::fromLatin1(kSleepCategory) : block.category;
  m->setCategoryChoices(m->category_);
  m->setDurationChoices(timeBlockDurationOptions(block.durationSlots()));
  // The same 1..96 limit that the option list applies, so the two agree: a block of 120 slots
  // appears as 96 in both.
  m->duration_ = std::clamp(block.durationSlots(), 1, 96);
  m->date_ = PlannerDateUtils::toLocalCalendarDate(block.startAt);
  m->dayLabel_ = labels.day;
  const QString ownKey = weekKey(m->date_);
  // Days are compared by the key that the drop-down uses as its value. The block's own day goes in
  // front only when it is not shown already, so it is not offered twice.
  const bool shown =
      std::any_of(shownDays.begin(), shownDays.end(), [&](const QDate& d) { return weekKey(d) == ownKey; });
  if (!shown) m->dateOptions_.append(m->date_);
  m->dateOptions_ += shownDays;
  for (const QDate& d : m->dateOptions_) m->dateChoices_.append(choice(weekKey(d), labels.day(d)));
  const int b = localSlotOf(block.startAt);
  m->startSlot_ = b;
  // The grid's range is widened to take in the block's own start. With a grid of [24, 88), a block
  // at slot 10 gets 10..87 and one at slot 90 gets 24..90.
  for (int s = std::min(b, startSlot); s < std::max(endSlot, b + 1); ++s) {
    m->startOptions_.append(s);
    m->startChoices_.append(choice(s, labels.slot(s)));
  }
  return m;
}

void BlockEditorModel::offerStarts(int first, int end, const std::function<QString(int)>& label) {
  // An empty range keeps the earlier choices; it would also give std::clamp below an upper bound
  // under its lower one.
  if (end <= first) return;
  startOptions_.clear();
  startChoices_.clear();
  for (int s = first; s < end; ++s) {
    startOptions_.append(s);
    startChoices_.append(choice(s, label(s)));
  }
  startSlot_ = std::clamp(startSlot_, first, end - 1);
}

QString BlockEditorModel::heading() const {
  // Calling an empty std::function throws, so a missing label function yields an empty heading.
  if (editing_ || !dayLabel_ || !slotLabel_) return {};
  return dayLabel_(date_) + QStringLiteral(" · ") + slotLabel_(startSlot_);
}

void BlockEditorModel::setTitle(const QString& title) {
  const QString next = title.left(kMaxTitleLength);
  // Compared after the cut, so text added beyond the limit causes no signal.
  if (next == title_) return;
  title_ = next;
  emit changed();
}

void BlockEditorModel::setCategory(const QString& category) {
  if (category.isEmpty() || category == category_) return;
  category_ = category;
  // Filled in before the signal, so category and title change together. A title of spaces counts
  // as empty.
  if (category_ == QLatin1String(kSleepCategory) && title_.trimmed().isEmpty()) title_ = QStringLiteral("Sleep");
  emit changed();
}

void BlockEditorModel::setDuration(int count) {
  if (count < 1 || count == duration_) return;
  duration_ = count;
  emit changed();
}

QString BlockEditorModel::dateKey() const { return weekKey(date_); }

void BlockEditorModel::setDateKey(const QString& key) {
  for (const QDate& d : dateOptions_) {
    if (weekKey(d) == key) {
      if (d == date_) return;
      date_ = d;
      emit changed();
      return;
    }
  }
}

void BlockEditorModel::pickDate(const QDate& day) {
  if (!picksDate_ || !day.isValid()) return;
  // Kept as a value, since std::clamp returns a reference to one of its arguments and both bounds
  // are temporaries.
  const QDate next = std::clamp(day, firstDate(), lastDate());
  if (next == date_) return;
  date_ = next;
  emit changed();
}

void BlockEditorModel::setStartSlot(int slot) {
  if (slot == startSlot_ || !startOptions_.contains(slot)) return;
  startSlot_ = slot;
  emit changed();
}

QDateTime BlockEditorModel::startAt() const {
  // Slot 37 is 33300 seconds, so 09:15. The slot has to stay within 0..95, because QTime wraps at
  // midnight and 96 would give 00:00 of the same day.
  return localDateTime(date_, QTime(0, 0).addSecs(qint64(startSlot_) * 15 * 60));
}

// Adds elapsed time and may reach the next day: slot 95 with a duration of 2 ends at 00:15.
QDateTime BlockEditorModel::endAt() const { return startAt().addSecs(qint64(duration_) * 15 * 60); }

void BlockEditorModel::finish(const QString& result) {
  if (finished_) return;
  // Set before emitting, so a handler that closes the dialog and lands here again reports nothing
  // more.
  finished_ = true;
  if (result == QLatin1String("save")) {
    emit finished(Result::save);
  } else if (result == QLatin1String("delete") && editing_) {
    emit finished(Result::remove);
  } else {
    emit finished(Result::cancel);
  }
}

}  // namespace tarvo
