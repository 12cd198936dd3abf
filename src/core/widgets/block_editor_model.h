#pragma once

// The fields, choices and result of the dialog for one time block, shared by the weekly grid and the day
// view: create (a tapped or dragged cell) or edit (title, category, duration, date, start; Delete). A page
// state makes one per dialog, shows it with BlockEditorDialog.qml and writes what `finished` reports:
//
//   editor_ = BlockEditorModel::forCreate(QStringLiteral("Add block (Weekly)"), day, slot, length, labels);
//   connect(editor_.get(), &BlockEditorModel::finished, this, [this](BlockEditorModel::Result r) { ... });
//   emit editorChanged();    // the page's QML opens BlockEditorDialog { editor: pageState.editor }
//
// Every text of the dialog is English whatever the language. The model stays alive until the page makes the
// next one, so the dialog may read it through its exit transition.

#include "data/models/planner_time_block.h"

#include <QtQml/qqmlregistration.h>
#include <QDate>
#include <QDateTime>
#include <QList>
#include <QObject>
#include <QString>
#include <QVariantList>

#include <functional>
#include <memory>

namespace tarvo {

// How a page writes days and slots in the dialog ("Mon 3/17", "09:15").
struct BlockEditorLabels {
  std::function<QString(const QDate&)> day;
  std::function<QString(int)> slot;
};

class BlockEditorModel : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("made by a page state")
  Q_PROPERTY(bool editing READ editing CONSTANT)
  Q_PROPERTY(QString dialogTitle READ dialogTitle CONSTANT)
  // Create only: where the block goes ("Mon 3/17 · 09:15"), following the chosen day and start.
  Q_PROPERTY(QString heading READ heading NOTIFY changed)
  Q_PROPERTY(QString title READ title WRITE setTitle NOTIFY changed)
  Q_PROPERTY(int maxTitleLength READ maxTitleLength CONSTANT)
  Q_PROPERTY(QString category READ category WRITE setCategory NOTIFY changed)
  Q_PROPERTY(int duration READ duration WRITE setDuration NOTIFY changed)
  Q_PROPERTY(QString dateKey READ dateKey WRITE setDateKey NOTIFY changed)
  // The chosen day and its label ("2026-03-29" on the day view).
  Q_PROPERTY(QDate date READ date NOTIFY changed)
  Q_PROPERTY(QString dateText READ dateText NOTIFY changed)
  // The Date field is a month calendar between firstDate and lastDate (else a drop-down of dateChoices).
  Q_PROPERTY(bool picksDate READ picksDate CONSTANT)
  Q_PROPERTY(QDate firstDate READ firstDate CONSTANT)
  Q_PROPERTY(QDate lastDate READ lastDate CONSTANT)
  Q_PROPERTY(int startSlot READ startSlot WRITE setStartSlot NOTIFY changed)
  // Choices of the drop-downs: lists of {value, text}.
  Q_PROPERTY(QVariantList categoryChoices READ categoryChoices CONSTANT)
  Q_PROPERTY(QVariantList durationChoices READ durationChoices CONSTANT)
  Q_PROPERTY(QVariantList dateChoices READ dateChoices CONSTANT)
  Q_PROPERTY(QVariantList startChoices READ startChoices CONSTANT)
  // The Start drop-down is shown (always when editing; when creating once several starts are offered).
  Q_PROPERTY(bool showsStart READ showsStart CONSTANT)
  // Duration is the last field (after Date and Start) rather than before them.
  Q_PROPERTY(bool durationLast READ durationLast CONSTANT)
  // Text of the button that writes the block ("Save", or what the page chose).
  Q_PROPERTY(QString confirmText READ confirmText CONSTANT)

 public:
  enum class Result { cancel, save, remove };
  Q_ENUM(Result)

  static constexpr int kMaxTitleLength = 200;

  // The create dialog of a cell: empty title, category "impact_direct", `length` slots.
  static std::unique_ptr<BlockEditorModel> forCreate(const QString& dialogTitle, const QDate& day, int slot, int length,
                                                     const BlockEditorLabels& labels);
  // The edit dialog of a block, offered the shown days and the grid's slots [startSlot, endSlot).
  static std::unique_ptr<BlockEditorModel> forEdit(const QString& dialogTitle, const PlannerTimeBlock& block,
                                                   const QList<QDate>& shownDays, int startSlot, int endSlot,
                                                   const BlockEditorLabels& labels);

  // Offers the slots [first, end) as starts, the current start clamped into them (a create dialog that lets
  // the user move the start). Call before the dialog is shown.
  void offerStarts(int first, int end, const std::function<QString(int)>& label);
  // Offers any day between firstDate() and lastDate() through a month calendar in place of the date
  // drop-down (before the dialog is shown).
  void pickDatesFromCalendar() { picksDate_ = true; }
  // Puts Duration after Date and Start (before the dialog is shown).
  void putDurationLast() { durationLast_ = true; }
  // Names the button that writes the block (before the dialog is shown).
  void setConfirmText(const QString& text) { confirmText_ = text; }

  // "15m", "1h", "1h 45m".
  static QString durationLabel(int count);

  bool editing() const { return editing_; }
  QString dialogTitle() const { return dialogTitle_; }
  QString heading() const;
  QString title() const { return title_; }
  void setTitle(const QString& title);
  int maxTitleLength() const { return kMaxTitleLength; }
  QString category() const { return category_; }
  // Choosing "sleep" while the title is empty puts "Sleep" into it.
  void setCategory(const QString& category);
  int duration() const { return duration_; }
  void setDuration(int count);
  QDate date() const { return date_; }
  QString dateText() const { return dayLabel_ ? dayLabel_(date_) : dateKey(); }
  QString dateKey() const;
  // The first date choice with this key; an unknown key is ignored.
  void setDateKey(const QString& key);
  bool picksDate() const { return picksDate_; }
  bool durationLast() const { return durationLast_; }
  static QDate firstDate() { return QDate(2020, 1, 1); }
  static QDate lastDate() { return QDate(2100, 1, 1); }
  // A day picked in the calendar, kept within firstDate()..lastDate(); ignored without the calendar.
  Q_INVOKABLE void pickDate(const QDate& day);
  int startSlot() const { return startSlot_; }
  void setStartSlot(int slot);
  QVariantList categoryChoices() const { return categoryChoices_; }
  QVariantList durationChoices() const { return durationChoices_; }
  QVariantList dateChoices() const { return dateChoices_; }
  QVariantList startChoices() const { return startChoices_; }
  bool showsStart() const { return editing_ || startOptions_.size() > 1; }
  QString confirmText() const { return confirmText_; }
  QList<int> durationOptions() const { return durationOptions_; }
  QList<int> startOptions() const { return startOptions_; }
  QList<QDate> dateOptions() const { return dateOptions_; }

  // The block's wall-clock start on the chosen day and slot, and its end `duration` slots later.
  QDateTime startAt() const;
  QDateTime endAt() const;
  QString trimmedTitle() const { return title_.trimmed(); }

  // The dialog has closed: "save", "delete", anything else (Cancel, Escape, a press outside) is cancel.
  // Reports once; later calls do nothing.
  Q_INVOKABLE void finish(const QString& result);
  bool isFinished() const { return finished_; }

 signals:
  void changed();
  void finished(tarvo::BlockEditorModel::Result result);

 private:
  BlockEditorModel() = default;
  void setCategoryChoices(const QString& current);
  void setDurationChoices(const QList<int>& options);

  bool editing_ = false;
  bool finished_ = false;
  bool picksDate_ = false;
  bool durationLast_ = false;
  std::function<QString(const QDate&)> dayLabel_;
  QString dialogTitle_;
  std::function<QString(int)> slotLabel_;
  QString confirmText_ = QStringLiteral("Save");
  QString title_;
  QString category_;
  int duration_ = 1;
  QDate date_;
  int startSlot_ = 0;
  QList<int> durationOptions_;
  QList<int> startOptions_;
  QList<QDate> dateOptions_;
  QVariantList categoryChoices_;
  QVariantList durationChoices_;
  QVariantList dateChoices_;
  QVariantList startChoices_;
};

}  // namespace tarvo
