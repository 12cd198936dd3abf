#pragma once

// The bottom message bar of the main window: short notices ("Save failed. Please try again."), optionally
// with one action ("Sign Up"), shown one at a time in the order they were posted.
//
// Usage (C++, a page state):
//   container.read(messageBarProvider)->show({.text = isKorean ? ko : en, .durationMs = 6000});
//   container.read(messageBarProvider)->show({.text = notice, .actionLabel = "Sign Up",
//                                             .action = [] { ... }, .persistent = true});
// Usage (QML): the root element places `MessageBar { state: Shell.messageBar }` once at the bottom of
// the window; pages never place one of their own. Tests read current() and queued().
//
// A message stays on screen for its duration (4 s unless given), a persistent one until its action is
// taken or it is dismissed; then the next queued message shows. Posting never removes what is already
// shown or queued.

#include "platform/providers/provider_container.h"

#include <QtQml/qqmlregistration.h>
#include <QList>
#include <QObject>
#include <QString>
#include <QTimer>

#include <deque>
#include <functional>
#include <memory>
#include <optional>

namespace tarvo {

struct BarMessage {
  QString text;
  int durationMs = 4000;
  // Empty: the message has no action.
  QString actionLabel;
  std::function<void()> action;
  // Stays until the action is taken or the message is dismissed.
  bool persistent = false;
  // Names the kind of message, for dismissTagged() (empty: none).
  QString tag;
};

class MessageBarState : public QObject {
  Q_OBJECT
  QML_ANONYMOUS
  Q_PROPERTY(bool showing READ showing NOTIFY currentChanged)
  Q_PROPERTY(QString text READ text NOTIFY currentChanged)
  Q_PROPERTY(QString actionLabel READ actionLabel NOTIFY currentChanged)
  Q_PROPERTY(bool persistent READ persistent NOTIFY currentChanged)
  Q_PROPERTY(int queuedCount READ queuedCount NOTIFY queueChanged)

 public:
  static constexpr int kDefaultDurationMs = 4000;

  explicit MessageBarState(QObject* parent = nullptr);

  // Queues the message; it shows at once when nothing else is on screen.
  void show(BarMessage message);

  // The message on screen, and those waiting behind it in order.
  const std::optional<BarMessage>& current() const { return current_; }
  QList<BarMessage> queued() const { return {queue_.begin(), queue_.end()}; }

  bool showing() const { return current_.has_value(); }
  QString text() const { return current_ ? current_->text : QString(); }
  QString actionLabel() const { return current_ ? current_->actionLabel : QString(); }
  bool persistent() const { return current_ && current_->persistent; }
  int queuedCount() const { return static_cast<int>(queue_.size()); }

  // Hides the message on screen and runs its action (after hiding, so the action may post again).
  Q_INVOKABLE void triggerAction();
  // Hides the message on screen without its action; the next one shows.
  Q_INVOKABLE void dismiss();
  // Hides the message on screen and drops everything queued.
  void clear();
  // Drops the queued messages with this tag, and hides the one on screen when it has it (the next shows).
  void dismissTagged(const QString& tag);

 signals:
  void currentChanged();
  void queueChanged();

 private:
  void showNext();

  std::optional<BarMessage> current_;
  std::deque<BarMessage> queue_;
  QTimer timer_;
};

// The application's one message bar.
extern const Provider<std::shared_ptr<MessageBarState>> messageBarProvider;

}  // namespace tarvo
