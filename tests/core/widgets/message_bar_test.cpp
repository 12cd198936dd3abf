/*
 * Drives a MessageBarState without any UI. show() puts a message up at once when nothing is
 * showing and queues it otherwise; the end of its duration, dismiss() or triggerAction() brings up
 * the next. Durations need a running event loop, so the timed cases wait in spinUntil.
 */
#include "core/widgets/message_bar.h"
#include "support/async.h"

#include "support/qt_printers.h"

#include <gtest/gtest.h>

#include <QSignalSpy>

namespace tarvo {
namespace {

TEST(MessageBarTest, MessagesShowOneAtATimeInOrderEachForItsDuration) {
  MessageBarState bar;
  bar.show({.text = "first", .durationMs = 40});
  bar.show({.text = "second", .durationMs = 40});
  bar.show({.text = "third"});
  ASSERT_TRUE(bar.current());
  EXPECT_EQ(bar.text(), "first");
  // The message on show is not counted: of three posted, two wait.
  EXPECT_EQ(bar.queuedCount(), 2);

  ASSERT_TRUE(testing::spinUntil([&] { return bar.text() == "second"; }));
  EXPECT_EQ(bar.queuedCount(), 1);
  ASSERT_TRUE(testing::spinUntil([&] { return bar.text() == "third"; }));
  EXPECT_EQ(bar.current()->durationMs, MessageBarState::kDefaultDurationMs);
  bar.dismiss();
  EXPECT_FALSE(bar.showing());
  EXPECT_EQ(bar.text(), "");
}

TEST(MessageBarTest, APersistentMessageStaysUntilItsActionOrADismissal) {
  struct Case {
    const char* name;
    bool takeAction;
  };
  for (const Case c : {Case{"action", true}, Case{"dismissed", false}}) {
    SCOPED_TRACE(c.name);
    MessageBarState bar;
    int actions = 0;
    bar.show({.text = "notice",
              .durationMs = 10,
              .actionLabel = "Sign Up",
              .action = [&] { ++actions; },
              .persistent = true});
    bar.show({.text = "after"});
    // Far longer than its duration: still there.
    bool waited = false;
    // 60 ms is six times the message's 10 ms, so a timer that ignored persistent would have
    // brought up "after" by then.
    QTimer::singleShot(60, [&] { waited = true; });
    ASSERT_TRUE(testing::spinUntil([&] { return waited; }));
    EXPECT_EQ(bar.text(), "notice");
    EXPECT_TRUE(bar.persistent());
    EXPECT_EQ(bar.actionLabel(), "Sign Up");

    if (c.takeAction) {
      bar.triggerAction();
    } else {
      bar.dismiss();
    }
    EXPECT_EQ(actions, c.takeAction ? 1 : 0);
    EXPECT_EQ(bar.text(), "after") << "the next message shows";
    EXPECT_EQ(bar.actionLabel(), "");
  }
}

TEST(MessageBarTest, AnActionThatPostsAgainQueuesBehindWhatWaits) {
  MessageBarState bar;
  bar.show({.text = "one", .actionLabel = "Again", .action = [&] { bar.show({.text = "posted by the action"}); }});
  bar.show({.text = "two"});
  // Created after both posts, so it counts just the step to "two" and the clear(), hence at least
  // 2.
  QSignalSpy changes(&bar, &MessageBarState::currentChanged);
  // The action runs while "two" is already waiting, so its own post lands behind it and is the one
  // message left in the queue.
  bar.triggerAction();
  EXPECT_EQ(bar.text(), "two");
  EXPECT_EQ(bar.queuedCount(), 1);
  EXPECT_EQ(bar.queued().first().text, "posted by the action");
  bar.clear();
  EXPECT_FALSE(bar.showing());
  EXPECT_EQ(bar.queuedCount(), 0);
  EXPECT_GE(changes.count(), 2);
}

}  // namespace
}  // namespace tarvo
