#pragma once

#include "core/pages/page_state.h"
#include "core/services/category_names_service.h"
#include "features/stats/domain/stats_figures.h"
#include "features/stats/domain/stats_period.h"
#include "features/stats/presentation/stats_chart_items.h"
#include "features/stats/presentation/stats_row_model.h"

#include <QtQml/qqmlregistration.h>

#include <exception>
#include <optional>
#include <variant>

namespace tarvo {

// The statistics screen: which period it shows (week, month or twelve weeks, each moving on its own), the
// blocks of that period from a watch, the sleep hours and category names loaded beside them, and every
// figure, label and chart input computed once per change of any of them. English only.
class StatsPageState : public PageState {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(int period READ period NOTIFY positionChanged)
  Q_PROPERTY(int weekNumber READ weekNumber NOTIFY positionChanged)
  Q_PROPERTY(QString weekSegmentLabel READ weekSegmentLabel NOTIFY positionChanged)
  Q_PROPERTY(QString navigationLabel READ navigationLabel NOTIFY positionChanged)
  Q_PROPERTY(QString periodLabel READ periodLabel NOTIFY positionChanged)
  Q_PROPERTY(QString totalLabel READ totalLabel NOTIFY positionChanged)
  Q_PROPERTY(bool canPickWeek READ canPickWeek NOTIFY positionChanged)
  Q_PROPERTY(QString fillText READ fillText NOTIFY figuresChanged)
  Q_PROPERTY(double fillFraction READ fillFraction NOTIFY figuresChanged)
  Q_PROPERTY(tarvo::StatsChart chart READ chart NOTIFY figuresChanged)
  Q_PROPERTY(tarvo::StatsRowModel* rows READ rows CONSTANT)
  Q_PROPERTY(tarvo::StatsLegendModel* legend READ legend CONSTANT)
  Q_PROPERTY(int body READ body NOTIFY bodyChanged)
  Q_PROPERTY(bool weekPickerOpen READ weekPickerOpen NOTIFY weekPickerChanged)
  Q_PROPERTY(int pickerCursor READ pickerCursor NOTIFY weekPickerChanged)

 public:
  enum Period { Week = 0, Month = 1, TwelveWeeks = 2 };
  Q_ENUM(Period)
  // What the body shows, first that applies: the spinner, the sign-in text, the load failure with a retry,
  // the charts, or the empty-period text.
  enum Body { Loading, SignedOut, Failed, Content, Empty };
  Q_ENUM(Body)

  explicit StatsPageState(QObject* parent = nullptr);
  ~StatsPageState() override;

  int period() const { return int(position_.period); }
  int weekNumber() const { return position_.weekNumber; }
  QString weekSegmentLabel() const { return QStringLiteral("Week %1").arg(position_.weekNumber); }
  QString navigationLabel() const { return position_.navigationLabel(); }
  QString periodLabel() const { return position_.periodLabel(); }
  QString totalLabel() const { return position_.totalLabel(); }
  bool canPickWeek() const { return position_.period == StatsPeriod::week; }
  QString fillText() const { return figures_.fillText(); }
  double fillFraction() const;
  const StatsChart& chart() const { return chart_; }
  StatsRowModel* rows() { return &rows_; }
  StatsLegendModel* legend() { return &legend_; }
  int body() const { return int(body_); }
  bool weekPickerOpen() const { return pickerOpen_; }
  int pickerCursor() const { return pickerCursor_; }

  const StatsPosition& position() const { return position_; }
  const StatsFigures& figures() const { return figures_; }

  Q_INVOKABLE void selectPeriod(int period);
  Q_INVOKABLE void previous() { move(-1); }
  Q_INVOKABLE void next() { move(+1); }
  // The navigation pill: opens the week picker in week mode, does nothing otherwise. While the picker is
  // open the block deliveries are held back; the latest one applies when it closes without a choice.
  Q_INVOKABLE void openWeekPicker();
  // Moves the picker's highlighted week (arrow keys), within 1..13.
  Q_INVOKABLE void moveWeekCursor(int delta);
  // Closes the picker with a week (a chip, or Enter on the highlighted one): that week of the same 13-week
  // block is shown.
  Q_INVOKABLE void chooseWeek(int week);
  Q_INVOKABLE void chooseHighlightedWeek() { chooseWeek(pickerCursor_); }
  // Closes the picker without a choice (Escape, a click outside).
  Q_INVOKABLE void closeWeekPicker();
  // Subscribes to the period's blocks again after a failed load.
  Q_INVOKABLE void retry();
  // The home button: goes to "/home".
  Q_INVOKABLE void goHome();

 signals:
  void positionChanged();
  void figuresChanged();
  void bodyChanged();
  void weekPickerChanged();

 protected:
  void onReady() override;

 private:
  using Delivery = std::variant<QList<PlannerTimeBlock>, std::exception_ptr>;

  void move(int step);
  void setPosition(const StatsPosition& next);
  void subscribeToBlocks();
  // Drops the period's data when the repository is no longer the one it was read from.
  void dropFiguresOfAnotherRepository();
  void deliver(const Delivery& delivery);
  void loadCustomNames();
  void loadSleep();
  void recompute();
  void updateBody();
  void onApplicationStateChanged(Qt::ApplicationState state);

  StatsPosition position_;
  QList<PlannerTimeBlock> blocks_;
  SleepHours sleep_;
  CategoryNames names_;
  bool loading_ = true;
  bool failed_ = false;
  bool signedIn_ = false;
  bool pickerOpen_ = false;
  int pickerCursor_ = 1;
  std::optional<Delivery> held_;
  // Only the newest load of each kind applies.
  int namesLoad_ = 0;
  int sleepLoad_ = 0;
  Qt::ApplicationState appState_ = Qt::ApplicationActive;

  std::shared_ptr<PlannerRepositoryInterface> blocksRepository_;
  PageWatch blocksWatch_;
  StatsFigures figures_;
  StatsChart chart_;
  StatsRowModel rows_;
  StatsLegendModel legend_;
  Body body_ = Loading;
};

}  // namespace tarvo
