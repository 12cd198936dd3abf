/*
 * Keeps at most one message in current_ and the others in queue_. A timeout, an action and a
 * dismissal all lead to showNext(), which retires the current message and moves the front of the
 * queue into its place. The single-shot timer is started afresh for each message that is not
 * persistent.
 */
#include "core/widgets/message_bar.h"

namespace tarvo {

MessageBarState::MessageBarState(QObject* parent) : QObject(parent) {
  timer_.setSingleShot(true);
  connect(&timer_, &QTimer::timeout, this, &MessageBarState::dismiss);
}

void MessageBarState::show(BarMessage message) {
  if (message.durationMs <= 0) message.durationMs = kDefaultDurationMs;
  queue_.push_back(std::move(message));
  if (current_) {
    emit queueChanged();
    return;
  }
  showNext();
}

void MessageBarState::showNext() {
  timer_.stop();
  current_.reset();
  if (!queue_.empty()) {
    current_ = std::move(queue_.front());
    queue_.pop_front();
    if (!current_->persistent) timer_.start(current_->durationMs);
  }
  emit currentChanged();
  emit queueChanged();
}

void MessageBarState::triggerAction() {
  if (!current_) return;
  std::function<void()> action = current_->action;
  // The action is copied out above because this call replaces current_; a message the action posts
  // queues behind the one showing by then.
  showNext();
  if (action) action();
}

void MessageBarState::dismiss() {
  if (current_) showNext();
}

void MessageBarState::clear() {
  queue_.clear();
  showNext();
}

void MessageBarState::dismissTagged(const QString& tag) {
  if (tag.isEmpty()) return;
  const auto before = queue_.size();
  // The queue is purged before showNext(), so a message with the same tag cannot come up next.
  std::erase_if(queue_, [&](const BarMessage& m) { return m.tag == tag; });
  if (current_ && current_->tag == tag) {
    showNext();
  } else if (queue_.size() != before) {
    emit queueChanged();
  }
}

const Provider<std::shared_ptr<MessageBarState>> messageBarProvider(QStringLiteral("messageBarProvider"), [](Ref&) {
  return std::make_shared<MessageBarState>();
});

}  // namespace tarvo
