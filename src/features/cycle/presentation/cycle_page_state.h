#pragma once

#include "core/pages/page_state.h"
#include "core/pages/pending_writes.h"
#include "core/utils/insertion_ordered_map.h"
#include "features/cycle/application/cycle_page_models.h"
#include "features/cycle/application/cycle_screen_support.h"
#include "features/cycle/application/delayed_writes.h"

#include <QtQml/qqmlregistration.h>
#include <QStringList>
#include <QVariantList>

#include <optional>

namespace tarvo {

// The cycle screen ("/cycle"): the shown cycle with its navigation, the visible hours of the weekly grid
// and the category labels (saved together by Save), the cycle's habit list and its thirteen week tiles.
//
// - The shown cycle's record comes from a watch of its index; a missing record is created once per
//   delivered "none" and then arrives through the same watch. Moving replaces the watch.
// - The settings are loaded once. Until a load has succeeded there is no Save (a failed load shows an
//   error line with Retry), so defaults never replace stored hours and labels.
// - Habits: typing changes the working list; Enter or leaving a field writes it 300 ms later; add, delete
//   and reorder write at once (taking the typed text with them). Leaving the screen writes what waits and
//   a working list that differs from the last record. Closing the window waits for these writes.
class CyclePageState : public PageState {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(tarvo::CycleNavState* nav READ nav CONSTANT)
  Q_PROPERTY(bool loading READ loading NOTIFY settingsChanged)
  Q_PROPERTY(bool loadFailed READ loadFailed NOTIFY settingsChanged)
  Q_PROPERTY(int startHour READ startHour NOTIFY settingsChanged)
  Q_PROPERTY(int endHour READ endHour NOTIFY settingsChanged)
  // Items of the two hour lists: maps {value, text} ("0:00".."23:00", "1:00".."24:00).
  Q_PROPERTY(QVariantList startHourItems READ startHourItems CONSTANT)
  Q_PROPERTY(QVariantList endHourItems READ endHourItems CONSTANT)
  // Index of the hour in effect in its list, -1 when a stored hour lies outside it (shown as its text).
  Q_PROPERTY(int startHourIndex READ startHourIndex NOTIFY settingsChanged)
  Q_PROPERTY(int endHourIndex READ endHourIndex NOTIFY settingsChanged)
  Q_PROPERTY(tarvo::CategoryLabelListModel* labels READ labels CONSTANT)
  Q_PROPERTY(bool hasCycle READ hasCycle NOTIFY cycleRecordChanged)
  Q_PROPERTY(QString cycleId READ cycleId NOTIFY cycleRecordChanged)
  Q_PROPERTY(tarvo::HabitListModel* habits READ habits CONSTANT)
  Q_PROPERTY(tarvo::WeekTileListModel* tiles READ tiles CONSTANT)

 public:
  static constexpr int kHabitSaveDelayMs = 300;
  static constexpr int kDefaultStartHour = 5;
  static constexpr int kDefaultEndHour = 23;
  static constexpr int kMinimumHabitRows = 5;

  explicit CyclePageState(QObject* parent = nullptr);
  ~CyclePageState() override;

  CycleNavState* nav() { return &nav_; }
  bool loading() const { return loading_; }
  bool loadFailed() const { return loadFailed_; }
  int startHour() const { return startHour_; }
  int endHour() const { return endHour_; }
  QVariantList startHourItems() const;
  QVariantList endHourItems() const;
  int startHourIndex() const;
  int endHourIndex() const;
  CategoryLabelListModel* labels() { return &labels_; }
  bool hasCycle() const { return record_.has_value(); }
  QString cycleId() const { return record_ ? record_->id : QString(); }
  HabitListModel* habits() { return &habits_; }
  WeekTileListModel* tiles() { return &tiles_; }

  // The habit rows as the screen holds them ({"id", "text"} maps).
  const Json& workingList() const { return working_; }
  const InsertionOrderedMap<QString>& customLabels() const { return customLabels_; }

  Q_INVOKABLE void moveCycle(int delta);
  // Takes the hour when it keeps start < end; returns whether it was taken.
  Q_INVOKABLE bool chooseStartHour(int hour);
  Q_INVOKABLE bool chooseEndHour(int hour);
  Q_INVOKABLE void editLabel(const QString& key, const QString& text);
  Q_INVOKABLE void saveSettings();
  Q_INVOKABLE void retryLoad();

  Q_INVOKABLE void editHabit(int row, const QString& text);
  // Enter in a habit field, or the field left.
  Q_INVOKABLE void finishHabitEditing();
  Q_INVOKABLE void addHabit();
  Q_INVOKABLE void deleteHabit(int row);
  // Moves the row at `from` to `to`, counted before the row is taken out.
  Q_INVOKABLE void moveHabit(int from, int to);

  // Opens week n (1..13) of the cycle of today on the weekly screen.
  Q_INVOKABLE void openWeek(int n);
  Q_INVOKABLE void goHome();

 signals:
  void settingsChanged();
  void cycleRecordChanged();
  // Shown for 1 s after a save.
  void settingsSaved();

 protected:
  void onReady() override;
  void onCovered() override;

 private:
  void subscribe();
  void cycleDelivered(const std::optional<PlannerCycle>& cycle);
  QCoro::Task<> loadSettings();
  QCoro::Task<> runSaveSettings();
  void writeHabitsNow(const QString& cycleId, const Json& list);
  // What a write of the record's habit list is made for: the record, in the repository of the moment.
  QString habitTarget(const QString& cycleId) const;
  static DelayedWrites::Write habitWrite(std::shared_ptr<PlannerRepositoryInterface> repo, const QString& cycleId,
                                         const Json& list);
  // Drops the shown record and settings when the repository is no longer the one they were read from.
  void dropCycleOfAnotherRepository(const std::shared_ptr<PlannerRepositoryInterface>& previous);
  void showList();

  CycleNavState nav_;
  CategoryLabelListModel labels_;
  HabitListModel habits_;
  WeekTileListModel tiles_;

  bool loading_ = true;
  bool loadFailed_ = false;
  bool loadRunning_ = false;
  quint64 settingsLoad_ = 0;
  // How often the repository was replaced while the page lived.
  int repositoryGeneration_ = 0;
  int startHour_ = kDefaultStartHour;
  int endHour_ = kDefaultEndHour;
  InsertionOrderedMap<QString> customLabels_;

  PageWatch cycleWatch_;
  int watchedIndex_ = 0;
  QDate watchedStart_;
  std::optional<PlannerCycle> record_;
  Json working_ = Json::array();
  // Text typed into the habit rows since the last write was handed to the writer: a delivery of the
  // stored list (the echo of an earlier write) must not take it back.
  bool habitTypedSinceWrite_ = false;
  // The working list as last built from a record (to tell whether the screen holds unsaved typing).
  Json builtList_ = Json::array();

  DelayedWrites habitWrites_{kHabitSaveDelayMs, QStringLiteral("CyclePage.habits")};
  PendingWrites::Registration pendingRegistration_;
};

}  // namespace tarvo
