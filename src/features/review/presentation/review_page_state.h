#pragma once

#include "core/models/value_list_model.h"
#include "core/pages/page_state.h"
#include "core/pages/pending_writes.h"
#include "features/cycle/application/cycle_screen_support.h"
#include "features/cycle/application/delayed_writes.h"
#include "features/review/domain/review_record.h"

#include <QtQml/qqmlregistration.h>
#include <QColor>
#include <QList>
#include <QObject>

#include <optional>

namespace tarvo {

// One of the review's nine text fields as the screen's state holds it. The view forwards what the user
// does (the text, the caret and whether an input method is composing) and shows what the state decides:
// text loaded from the store is put into the field only while nothing is being composed there.
class ReviewTextField : public QObject {
  Q_OBJECT
  QML_ANONYMOUS
  Q_PROPERTY(QString text READ text NOTIFY textChanged)
  Q_PROPERTY(bool composing READ composing NOTIFY composingChanged)

 public:
  using Changed = std::function<void()>;
  explicit ReviewTextField(Changed userChanged, QObject* parent = nullptr)
      : QObject(parent), userChanged_(std::move(userChanged)) {}

  QString text() const { return text_; }
  int cursor() const { return cursor_; }
  bool composing() const { return composing_; }

  // The user changed the field (its committed text; a preedit is not part of it).
  Q_INVOKABLE void edited(const QString& text, int cursor, bool composing);
  // The input method opened or closed a composition; its commit is a change of the text.
  Q_INVOKABLE void setComposing(bool composing, const QString& text, int cursor);

  // Puts text from the store into the field unless it already shows it or is composing. The caret stays
  // where it was (limited to the new text), or goes to the end when the field had none. No save follows.
  void applySafeText(const QString& text);

 signals:
  void textChanged();
  void composingChanged();
  // The view must show `text` with a collapsed caret at `caret` and no composition.
  void applyText(const QString& text, int caret);

 private:
  Changed userChanged_;
  QString text_;
  int cursor_ = -1;
  bool composing_ = false;
  QString textAtCompositionStart_;
};

// One of the thirteen rows of the achievement list.
struct ReviewWeekRow {
  Q_GADGET
  Q_PROPERTY(int number MEMBER number)
  // "W1".."W12", "R" for the strategy week.
  Q_PROPERTY(QString label MEMBER label)
  Q_PROPERTY(QString date MEMBER date)
  // The week's ONE THING, "—" when it has none.
  Q_PROPERTY(QString oneThing MEMBER oneThing)
  Q_PROPERTY(int value MEMBER value)
  Q_PROPERTY(QString valueText MEMBER valueText)
  // Where the slider stands (0..100 in steps of 10).
  Q_PROPERTY(int sliderValue MEMBER sliderValue)
  // The value's colour band; invalid for 0 (the view uses its hint colour).
  Q_PROPERTY(QColor bandColor MEMBER bandColor)
  Q_PROPERTY(bool current MEMBER current)
  Q_PROPERTY(bool strategy MEMBER strategy)

 public:
  int number = 0;
  QString label;
  QString date;
  QString oneThing;
  int value = 0;
  QString valueText;
  int sliderValue = 0;
  QColor bandColor;
  bool current = false;
  bool strategy = false;
  bool operator==(const ReviewWeekRow&) const = default;
};

class ReviewWeekListModel : public ValueListModel<ReviewWeekRow> {
  Q_OBJECT
  QML_ANONYMOUS
 public:
  explicit ReviewWeekListModel(QObject* parent = nullptr);
};

// The strategy-week review ("/review-week"): the shown cycle's goal, the weekly achievements with their
// average, six answers, the overall impressions and the next cycle's goal and actions, saved as the
// cycle's review record 800 ms after the last change.
//
// - A load remembers the cycle it was made for and drops its results when another cycle is shown by then.
// - No save is scheduled while a load runs, while an input method composes in any field, or until a load
//   of the shown cycle has succeeded: a failed load shows an error line with Retry instead of the fields,
//   so empty fields are never saved over a stored review.
// - Moving starts the waiting save of the cycle being left; back waits for it before "/home"; the page
//   going away any other way starts it. Closing the window waits for it.
class ReviewPageState : public PageState {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(tarvo::CycleNavState* nav READ nav CONSTANT)
  // "1/5–4/5"
  Q_PROPERTY(QString compactRange READ compactRange NOTIFY cycleMoved)
  Q_PROPERTY(bool loading READ loading NOTIFY loadStateChanged)
  Q_PROPERTY(bool loadFailed READ loadFailed NOTIFY loadStateChanged)
  Q_PROPERTY(QString goal READ goal NOTIFY goalChanged)
  Q_PROPERTY(tarvo::ReviewWeekListModel* weeks READ weeks CONSTANT)
  Q_PROPERTY(QString averageText READ averageText NOTIFY achievementsChanged)
  Q_PROPERTY(double averageFill READ averageFill NOTIFY achievementsChanged)
  Q_PROPERTY(QColor averageColor READ averageColor NOTIFY achievementsChanged)
  Q_PROPERTY(tarvo::ReviewTextField* impressions READ impressions CONSTANT)
  Q_PROPERTY(QList<QObject*> answers READ answers CONSTANT)
  Q_PROPERTY(tarvo::ReviewTextField* nextGoal READ nextGoal CONSTANT)
  Q_PROPERTY(tarvo::ReviewTextField* nextActions READ nextActions CONSTANT)

 public:
  static constexpr int kAutoSaveDelayMs = 800;

  explicit ReviewPageState(QObject* parent = nullptr);
  ~ReviewPageState() override;

  CycleNavState* nav() { return &nav_; }
  QString compactRange() const { return nav_.navigation().compactRangeLabel(); }
  bool loading() const { return loading_; }
  bool loadFailed() const { return loadFailed_; }
  QString goal() const { return goal_; }
  ReviewWeekListModel* weeks() { return &weeks_; }
  QString averageText() const;
  double averageFill() const;
  QColor averageColor() const;
  ReviewTextField* impressions() { return fields_[0]; }
  QList<QObject*> answers() const;
  ReviewTextField* nextGoal() { return fields_[7]; }
  ReviewTextField* nextActions() { return fields_[8]; }
  const review::Achievements& achievements() const { return achievements_; }
  bool autoSaveWaiting() const { return writes_.isWaiting(); }

  Q_INVOKABLE void moveCycle(int delta);
  // Week n (1..13) rated `value` percent.
  Q_INVOKABLE void setAchievement(int week, double value);
  Q_INVOKABLE void retryLoad();
  // The back button: saves what waits (and waits for it), then "/home".
  Q_INVOKABLE void back();
  Q_INVOKABLE void openReport();

 signals:
  void loadStateChanged();
  void goalChanged();
  void achievementsChanged();
  void cycleMoved();

 protected:
  void onReady() override;

 private:
  void subscribe();
  QCoro::Task<> loadData();
  QCoro::Task<> leave();
  void scheduleAutoSave();
  // What a save of the cycle is written for: the cycle, in the repository of the moment.
  QString saveTarget(const QDate& start) const;
  void clearForMove();
  // Drops what the page shows of the review when the repository is no longer the one it was read from.
  void dropReviewOfAnotherRepository();
  void showWeeks();
  bool anyComposing() const;

  CycleNavState nav_;
  ReviewWeekListModel weeks_;
  std::array<ReviewTextField*, 9> fields_{};
  QString goal_;
  std::array<QString, review::kWeeks> oneThings_{};
  review::Achievements achievements_{};
  bool loading_ = true;
  bool loadFailed_ = false;
  quint64 loadSerial_ = 0;
  bool loadRunning_ = false;
  // The start of the cycle whose load succeeded (saves are made only for it).
  QDate loadedStart_;
  // How often the repository was replaced while the page lived.
  int repositoryGeneration_ = 0;

  PageWatch cycleWatch_;
  DelayedWrites writes_{kAutoSaveDelayMs, QStringLiteral("ReviewWeekPage.save")};
  PendingWrites::Registration pendingRegistration_;
};

}  // namespace tarvo
