// The weekly page's days, boxes and sections: what each box shows and the debounced saves of its items.
#include "features/weekly/presentation/weekly_page_state.h"

#include "core/composition/planner_repository_provider.h"
#include "core/services/category_names_service.h"
#include "core/services/section_items.h"
#include "core/utils/time_block_day_segments.h"
#include "data/utils/planner_date_utils.h"
#include "features/weekly/domain/weekly_grid_rules.h"
#include "platform/log.h"
#include "platform/run_detached.h"
#include "platform/runtime/error_hook.h"

#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>

namespace tarvo {

namespace {

const QString kHabitKey = QStringLiteral("checkHabit");

// The write of one section save: holds the repository and the values, never the page.
QCoro::Task<> writeSection(std::shared_ptr<PlannerRepositoryInterface> repo, QDate weekStart, QString key, Json items) {
  // The parameters are taken by value because the coroutine frame then owns them across the
  // suspension; references could dangle once the caller returns.
  co_await repo->saveWeeklyTemplateSection(weekStart, key, items);
}

// The "text" of a cycle's habit entry, as text (empty when the entry is not a map or has none).
QString habitName(const Json& habit) {
  if (!habit.is_object()) return {};
  // Wraps the single habit in a one-item section, so its text is read by the same helpers as the
  // items of a template.
  return sectionItemText(sectionItems(Json{{"h", Json::array({habit})}}, QStringLiteral("h"), 1)[0], "text");
}

// Makes items[index] valid: an index of 3 on a list of one appends three blank items. Longer lists
// are not cut, and callers must rule out a negative index first.
Json paddedItems(Json items, int index) {
  if (!items.is_array()) items = Json::array();
  while (int(items.size()) <= index) items.push_back(emptySectionItem());
  return items;
}

}  // namespace

int WeeklyPageState::sectionItemCount(const QString& sectionKey, int habitCount) {
  if (sectionKey == QLatin1String("dontForget")) return 1;
  if (sectionKey == QLatin1String("weeklyMeeting")) return 9;
  if (sectionKey == kHabitKey) return habitCount;
  // The 6 is also the count dayTitles reads for a day's Actions when it picks badges, so the two
  // need to change together.
  if (sectionKey.startsWith(QLatin1String("day_"))) return sectionKey.endsWith(QLatin1String("_event")) ? 1 : 6;
  return 3;
}

void WeeklyPageState::refreshDays() {
  QList<WeeklyDayRow> rows;
  const QDate today = this->today();
  for (const QDate& day : shownDays()) {
    const QString w = QString::number(day.dayOfWeek());
    const auto hours = sleepHoursByDay_.constFind(tarvo::weekKey(day));
    rows.append(
        {tarvo::weekKey(day), weeklyDayLabel(day), day.dayOfWeek(), day == today,
         QStringLiteral("day_") + w + QStringLiteral("_event"), QStringLiteral("day_") + w + QStringLiteral("_todo"),
         hours == sleepHoursByDay_.constEnd() ? QStringLiteral("-") : SleepHoursEditorModel::formatHours(*hours)});
  }
  days_.setItems(rows);
}

void WeeklyPageState::refreshObjectiveBoxes() {
  struct Box {
    const char* key;
    const char* title;
    double units;
    bool first;
    bool second;
  };
  static const Box boxes[] = {
      {"businessObjectiveFirstHalf", "Work Goals (Mon-Wed)", 1.5, true, false},
      {"personalObjectiveFirstHalf", "Life Goals (Mon-Wed)", 1.5, true, false},
      {"businessObjectiveSecondHalf", "Work Goals (Thu-Sun)", 1.5, false, true},
      {"personalObjectiveSecondHalf", "Life Goals (Thu-Sun)", 1.5, false, true},
      {"studyBook", "Learning & Growth", 1.0, false, true},
  };
  // The total equals the units of the boxes shown in each mode, so the shares add up to 1: 1.5 +
  // 1.5 = 3 for first, 1.5 + 1.5 + 1 = 4 for second, and 7 for all. A new box or changed units
  // must keep these sums.
  const double total = mode_ == WeeklyMode::first ? 3 : (mode_ == WeeklyMode::second ? 4 : 7);
  QList<ObjectiveBoxRow> rows;
  for (const Box& box : boxes) {
    const bool shown = mode_ == WeeklyMode::all || (mode_ == WeeklyMode::first ? box.first : box.second);
    if (shown) rows.append({QString::fromLatin1(box.key), QString::fromLatin1(box.title), box.units / total});
  }
  objectiveBoxes_.setItems(rows);
}

// Creates the model of a section on first request and returns the same object afterwards. The page
// owns it through sections_, so callers must not delete it.
SectionItemListModel* WeeklyPageState::section(const QString& sectionKey) {
  auto& slot = sections_[sectionKey];
  if (!slot) {
    slot = std::make_unique<SectionItemListModel>();
    // An object without a parent that QML receives from a method call may be garbage collected by
    // the engine, which would clash with the unique_ptr that owns it.
    QQmlEngine::setObjectOwnership(slot.get(), QQmlEngine::CppOwnership);
    // Before the page is ready the model is handed out without rows; refreshSections fills it
    // later, along with the other sections requested so far.
    if (isReady()) refreshSection(sectionKey, *slot);
  }
  return slot.get();
}

void WeeklyPageState::refreshSections() {
  for (auto& [key, model] : sections_) refreshSection(key, *model);
}

void WeeklyPageState::refreshSection(const QString& sectionKey, SectionItemListModel& model) {
  const int count = itemCountOf(sectionKey);
  // The rows read the stored list as sectionItems() reads it (maps only, up to count, "status" "none" where
  // the map has none), straight from the list: a week switch refreshes every section twice (blank while
  // the week loads, then its template), and copying each list into items first was most of that.
  static const Json kNoItems = Json::array();
  const Json* list = nullptr;
  // An edit still waiting to be saved wins over the template, so a refresh in between does not
  // bring the old text back. The pointer refers to the saver's own value and is only used within
  // this call.
  if (saver_->hasPending()) list = saver_->pendingValue(sectionSaveKey(weekStart(), sectionKey));
  if (!list) {
    const auto found = template_.find(toStd(sectionKey));
    list = found != template_.end() && found->is_array() ? &*found : &kNoItems;
  }
  // A pending value that is not a list is treated as no items, since the loop below walks it as an
  // array.
  if (!list->is_array()) list = &kNoItems;
  const bool habits = sectionKey == kHabitKey;
  const auto cycle = habits ? currentCycle() : std::nullopt;
  const QString week = weekKey();
  const auto valueOf = [](const Json& item, const char* key, const QString& missing) {
    const auto found = item.find(key);
    return found == item.end() ? missing : itemValueText(*found);
  };
  static const char* const kDays[] = {"d1", "d2", "d3", "d4", "d5", "d6", "d7"};
  static const Json kEmpty = Json::object();
  QList<SectionItemRow> rows;
  rows.reserve(count);
  auto element = list->begin();
  for (int i = 0; i < count; ++i) {
    while (element != list->end() && !element->is_object()) ++element;
    // The row count does not depend on the list: elements that are not maps are skipped and
    // missing ones become blank rows. With [map, 5, map] and a count of 3, rows 0 and 1 come from
    // the two maps and row 2 is blank.
    const Json& item = element != list->end() ? *element++ : kEmpty;
    // The week is part of the row's key, so row 0 of one week and row 0 of the next are different
    // rows.
    SectionItemRow row{week + QLatin1Char('/') + QString::number(i),
                       week,
                       i,
                       valueOf(item, "text", QString()),
                       valueOf(item, "status", QStringLiteral("none")),
                       {}};
    if (habits) {
      for (const char* day : kDays) row.checks.append(sectionItemText(item, day) == QLatin1String("x"));
      // Check marks come from the week's own items, but the cycle's habit name replaces the week's
      // text. The stored text shows only when the cycle has no name at that index.
      if (cycle && i < int(cycle->habitItems.size())) {
        const QString name = habitName(cycle->habitItems[size_t(i)]);
        if (!name.isEmpty()) row.text = name;
      }
    }
    rows.append(std::move(row));
  }
  model.setItems(rows);
}

int WeeklyPageState::itemCountOf(const QString& sectionKey) const {
  // Only the habit rows depend on the cycle (a lookup that reads the local time zone).
  return sectionItemCount(sectionKey, sectionKey == kHabitKey ? habitCount() : 0);
}

// Returns a copy that the edit methods change and hand to scheduleSave. A pending list comes back
// as it was scheduled, without being brought to the section's count, which is why callers pad it
// before indexing.
Json WeeklyPageState::latestItems(const QString& sectionKey) const {
  if (saver_->hasPending()) {
    if (const Json* pending = saver_->pendingValue(sectionSaveKey(weekStart(), sectionKey))) return *pending;
  }
  return sectionItems(template_, sectionKey, itemCountOf(sectionKey));
}

QString WeeklyPageState::itemStatus(const QString& sectionKey, int index) const {
  const Json items = latestItems(sectionKey);
  if (index < 0 || index >= int(items.size())) return QStringLiteral("none");
  const QString status = sectionItemText(items[size_t(index)], "status");
  return status.isEmpty() ? QStringLiteral("none") : status;
}

// Queues the write of a whole section, not of a single item, so items must already hold the merged
// list. The edit methods build it from latestItems, which lets quick edits to different items of
// one section add up instead of replacing each other.
void WeeklyPageState::scheduleSave(const QDate& weekStart, const QString& sectionKey, Json items) {
  std::shared_ptr<PlannerRepositoryInterface> repo = repository();
  // Copied before items is moved from: the write closure and the template update below both need
  // the list, and the order in which the arguments of schedule() are evaluated is not fixed.
  const Json value = items;
  saver_->schedule(
      sectionSaveKey(weekStart, sectionKey), std::move(items),
      [repo, weekStart, sectionKey, value] { return writeSection(repo, weekStart, sectionKey, value); },
      [sectionKey](std::exception_ptr error) {
        logLine(QStringLiteral("WeeklyPage: saveWeeklyTemplateSection failed for ") + sectionKey +
                QStringLiteral(": ") + runtime::describeError(error));
      });
  if (weekStart == this->weekStart()) {
    // The shown week holds the edit too: once the save leaves the waiting list to be written, the next edit
    // builds on it, also before the store's answer to the week's watch has come back.
    template_[toStd(sectionKey)] = value;
    if (auto it = sections_.find(sectionKey); it != sections_.end()) refreshSection(sectionKey, *it->second);
  }
}

void WeeklyPageState::saveItemText(const QString& weekKey, const QString& sectionKey, int index, const QString& text) {
  runSafely(QStringLiteral("WeeklyPage.saveSection"), [&] {
    // The week comes from the edited field and not from the page, because a field can deliver its
    // text after the page has moved to another week. A key that does not parse is ignored.
    const auto week = PlannerDateUtils::parseRouteDate(weekKey);
    if (!week || index < 0) return;
    const QDate weekStart = *week;
    if (weekStart != this->weekStart()) {
      // A field of a week no longer shown: merged with that week's own stored items.
      const Json* pending = saver_->pendingValue(sectionSaveKey(weekStart, sectionKey));
      // Null marks that nothing is pending, and the coroutine then reads that week's template from
      // the store. The pending list is copied because the coroutine may outlast the saver's value.
      Json items = pending ? *pending : Json();
      auto self = guardedSelf();
      std::shared_ptr<PlannerRepositoryInterface> repo = repository();
      const int count = sectionItemCount(sectionKey, habitCount());
      // The lambda captures nothing and takes everything as by-value parameters. Captures live in
      // the closure object, which is gone when this method returns, while the parameters are kept
      // in the coroutine's frame.
      auto late = [](QPointer<PageState> self, std::shared_ptr<PlannerRepositoryInterface> repo, QDate weekStart,
                     QString sectionKey, int index, QString text, Json items, int count) -> QCoro::Task<> {
        if (items.is_null()) {
          const Json stored = co_await repo->getWeeklyTemplate(weekStart);
          items = sectionItems(stored, sectionKey, count);
        }
        items = paddedItems(std::move(items), index);
        Json item = Json::object();
        item["text"] = toStd(text);
        const QString status = sectionItemText(items[size_t(index)], "status");
        item["status"] = status.isEmpty() ? "none" : toStd(status);
        items[size_t(index)] = item;
        // The page may have been destroyed during the read above, so it is checked only now. If it
        // is gone, there is no saver left to queue in and the section is written directly.
        if (auto* page = qobject_cast<WeeklyPageState*>(self.data())) {
          page->scheduleSave(weekStart, sectionKey, items);
        } else {
          co_await repo->saveWeeklyTemplateSection(weekStart, sectionKey, items);
        }
      };
      runGuarded(late(self, repo, weekStart, sectionKey, index, text, std::move(items), count),
                 QStringLiteral("WeeklyPage.saveSection"));
      return;
    }
    Json items = paddedItems(latestItems(sectionKey), index);
    Json item = Json::object();
    item["text"] = toStd(text);
    // The status is read from the old item before it is replaced, so editing the text keeps it; an
    // empty one becomes "none".
    const QString status = sectionItemText(items[size_t(index)], "status");
    item["status"] = status.isEmpty() ? "none" : toStd(status);
    items[size_t(index)] = item;
    scheduleSave(weekStart, sectionKey, std::move(items));
  });
}

void WeeklyPageState::setItemStatus(const QString& sectionKey, int index, const QString& status) {
  runSafely(QStringLiteral("WeeklyPage.setItemStatus"), [&] {
    if (index < 0) return;
    Json items = paddedItems(latestItems(sectionKey), index);
    // Changes the one field in place, so the item's text and its other fields stay as they are.
    items[size_t(index)]["status"] = toStd(status);
    scheduleSave(weekStart(), sectionKey, std::move(items));
  });
}

void WeeklyPageState::toggleHabitDay(int row, int weekday) {
  runSafely(QStringLiteral("WeeklyPage.toggleHabitDay"), [&] {
    if (row < 0 || weekday < 1 || weekday > 7) return;
    Json items = paddedItems(latestItems(kHabitKey), row);
    Json& item = items[size_t(row)];
    const std::string day = "d" + std::to_string(weekday);
    // A day is ticked only when its field is exactly "x", the same test refreshSection uses.
    // Weekday 3 of row 2 toggles "d3" in items[2], and unticking stores an empty text instead of
    // removing the field.
    const bool checked = sectionItemText(item, day.c_str()) == QLatin1String("x");
    item[day] = checked ? "" : "x";
    scheduleSave(weekStart(), kHabitKey, std::move(items));
  });
}

void WeeklyPageState::saveHabitText(const QString& weekKey, int row, const QString& text) {
  runSafely(QStringLiteral("WeeklyPage.saveHabitText"), [&] {
    const auto week = PlannerDateUtils::parseRouteDate(weekKey);
    if (!week || row < 0) return;
    if (*week != weekStart()) {
      saveItemText(weekKey, kHabitKey, row, text);
      return;
    }
    Json items = paddedItems(latestItems(kHabitKey), row);
    items[size_t(row)]["text"] = toStd(text);
    scheduleSave(weekStart(), kHabitKey, std::move(items));
    // The name has to reach the cycle too: refreshSection prefers the cycle's name, so a rename
    // kept only in the week would be hidden behind the old one. Without a cycle the week's text is
    // enough.
    const auto cycle = currentCycle();
    if (!cycle) return;
    Json habits = cycle->habitItems.is_array() ? cycle->habitItems : Json::array();
    // Fills the list to at least five habits and far enough to hold row, so row 6 gives seven.
    // Each added entry gets its own id.
    while (int(habits.size()) < 5 || int(habits.size()) < row + 1)
      habits.push_back(Json{{"id", toStd(newHabitId())}, {"text", ""}});
    // An existing habit keeps its id and changes only its text; an entry that is not a map is
    // replaced by a new habit with a new id.
    if (habits[size_t(row)].is_object()) {
      habits[size_t(row)]["text"] = toStd(text);
    } else {
      habits[size_t(row)] = Json{{"id", toStd(newHabitId())}, {"text", toStd(text)}};
    }
    // Unlike the section save, this write is not queued in the saver but started at once for each
    // edit.
    runDetached(saveCycleHabits(cycle->id, habits), QStringLiteral("WeeklyPage.saveCycleHabitItems"));
  });
}

QCoro::Task<> WeeklyPageState::saveCycleHabits(QString cycleId, Json habits) {
  // The repository is held in a local before the wait and no member is used after it, so the write
  // does not need the page once it has started.
  std::shared_ptr<PlannerRepositoryInterface> repo = repository();
  co_await repo->saveCycleHabitItems(cycleId, habits);
}

}  // namespace tarvo
