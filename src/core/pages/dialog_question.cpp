/*
 * Suspends ask() on the signal of a per-question object held in pending_; answer(), a second ask()
 * and the destructor each take that object out first and then emit the answer that resumes the
 * waiting coroutine.
 */
#include "core/pages/dialog_question.h"

#include <qcoro/qcorosignal.h>

#include <QCoreApplication>

namespace tarvo {

DialogQuestion::~DialogQuestion() {
  // The waiting coroutine resumes from the event loop, once its owner is gone entirely (its QPointer null).
  if (!pending_) return;
  std::shared_ptr<detail::PendingQuestion> pending = std::move(pending_);
  QMetaObject::invokeMethod(
      QCoreApplication::instance(), [pending = std::move(pending)] { emit pending->answered(false); },
      Qt::QueuedConnection);
}

QCoro::Task<bool> DialogQuestion::ask() {
  if (pending_) {
    const std::shared_ptr<detail::PendingQuestion> earlier = std::move(pending_);
    emit earlier->answered(false);
  }
  auto pending = std::make_shared<detail::PendingQuestion>();
  pending_ = pending;
  if (openChanged_) openChanged_();
  const std::optional<bool> value = co_await qCoro(pending.get(), &detail::PendingQuestion::answered);
  co_return value.value_or(false);
}

bool DialogQuestion::answer(bool value) {
  if (!pending_) return false;
  // Taken out and reported closed before the emit: the resumed coroutine may ask again or destroy
  // this object, so nothing after the emit touches a member.
  const std::shared_ptr<detail::PendingQuestion> pending = std::move(pending_);
  if (openChanged_) openChanged_();
  emit pending->answered(value);
  return true;
}

}  // namespace tarvo
