#pragma once

// A yes/no question that a coroutine awaits while a dialog of the view shows it.
//
//   DialogQuestion sampleQuestion_{[this] { emit sampleConfirmChanged(); }};
//   Q_PROPERTY(bool sampleConfirmOpen READ ...)   // sampleQuestion_.isOpen(): the view shows the dialog
//   Q_INVOKABLE void answerSample(bool yes) { sampleQuestion_.answer(yes); }
//
//   QPointer<PageState> self = guardedSelf();
//   const bool confirmed = co_await sampleQuestion_.ask();
//   if (!self) co_return;   // the owner went first: the answer was "no"
//
// The waiting coroutine always resumes: with the answer; with false, from the event loop, after the owner
// has been destroyed; with false when the question is asked again before it was answered.

#include <qcoro/qcorotask.h>

#include <QObject>

#include <functional>
#include <memory>

namespace tarvo {

namespace detail {
// One asked question; it lives as long as the coroutine that awaits it.
class PendingQuestion : public QObject {
  Q_OBJECT
 signals:
  void answered(bool value);
};
}  // namespace detail

class DialogQuestion {
 public:
  // `openChanged` runs whenever isOpen() changes.
  explicit DialogQuestion(std::function<void()> openChanged = {}) : openChanged_(std::move(openChanged)) {}
  ~DialogQuestion();
  DialogQuestion(const DialogQuestion&) = delete;
  DialogQuestion& operator=(const DialogQuestion&) = delete;

  bool isOpen() const { return pending_ != nullptr; }
  // Opens the question and completes with its answer.
  QCoro::Task<bool> ask();
  // Answers the open question (nothing when none is open); returns whether one was open.
  bool answer(bool value);

 private:
  std::shared_ptr<detail::PendingQuestion> pending_;
  std::function<void()> openChanged_;
};

}  // namespace tarvo
