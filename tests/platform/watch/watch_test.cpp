/*
 * Checks Watch, a stream of values that starts its producer when someone listens or reads, and
 * hands over what the producer emits through the event loop. Most tests use ManualSource, which
 * keeps the WatchSink it was started with so the test can emit values, errors and the end by hand.
 * Subscribers take them through listen() callbacks or by awaiting next(). Because delivery is
 * posted, a test has to spin the loop before it can see a result, and drain it before it can claim
 * that nothing more came.
 */
#include "platform/watch.h"

#include "support/async.h"
#include "support/qt_printers.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QPointer>
#include <QThread>

#include <thread>

namespace tarvo {
namespace {

using testing::await;
using testing::spinUntil;

// Runs the event loop until everything posted before this call has been handled.
void drainPosted() {
  // Queued calls are handled in the order they were posted, so once this one has run, the earlier
  // ones have too. A failed ASSERT here leaves this helper, not the test that called it.
  bool reached = false;
  QMetaObject::invokeMethod(
      QCoreApplication::instance(), [&] { reached = true; }, Qt::QueuedConnection);
  ASSERT_TRUE(spinUntil([&] { return reached; }));
}

// A producer that the test drives by hand: it keeps the sink it was started with.
struct ManualSource {
  int starts = 0;
  int cancels = 0;
  std::optional<WatchSink<int>> sink;

  // The lambda holds `this`, so the source must outlive its watch. `sink` stays empty until the
  // watch has been started, so a test must listen or read before it emits through it.
  Watch<int> watch(int current) {
    return Watch<int>([this, current](WatchSink<int> s) {
      ++starts;
      s.onCancel([this] { ++cancels; });
      // Emitted while the watch is still starting, so the current value is first in line before
      // any change.
      s.emitValue(current);
      sink = s;
    });
  }
};

TEST(WatchTest, StartsOnListenAndDeliversCurrentValueThenChangesThroughTheEventLoop) {
  ManualSource source;
  Watch<int> w = source.watch(1);
  EXPECT_EQ(source.starts, 0) << "a watch does nothing until someone listens";

  std::vector<int> seen;
  w.listen([&](const int& v) { seen.push_back(v); });
  EXPECT_EQ(source.starts, 1);
  EXPECT_TRUE(seen.empty()) << "values arrive through the event loop, never inside the producer's call";

  source.sink->emitValue(2);
  source.sink->emitValue(3);
  ASSERT_TRUE(spinUntil([&] { return seen.size() == 3; }));
  EXPECT_EQ(seen, (std::vector<int>{1, 2, 3}));
}

TEST(WatchTest, ValuesFromAnotherThreadArriveOnTheSubscribersThread) {
  ManualSource source;
  Watch<int> w = source.watch(0);
  std::vector<QThread*> threads;
  std::vector<int> seen;
  w.listen([&](const int& v) {
    threads.push_back(QThread::currentThread());
    seen.push_back(v);
  });
  // The thread gets its own copy of the sink and never touches `source`. The two vectors need no
  // lock, since the callback is expected to run on the test's thread.
  WatchSink<int> sink = *source.sink;
  std::thread producer([sink] {
    for (int i = 1; i <= 50; ++i) sink.emitValue(i);
  });
  producer.join();
  // 51 values: the current 0 from the start, then 1 to 50 from the thread.
  ASSERT_TRUE(spinUntil([&] { return seen.size() == 51; }));
  for (int i = 0; i <= 50; ++i) EXPECT_EQ(seen[std::size_t(i)], i);
  for (QThread* t : threads) EXPECT_EQ(t, QCoreApplication::instance()->thread());
}

TEST(WatchTest, CancellingOrDestroyingStopsDeliveryAndTellsTheProducer) {
  struct Case {
    const char* name;
    // Takes the unique_ptr by reference, so that a case can destroy the watch and not just cancel
    // it.
    std::function<void(std::unique_ptr<Watch<int>>&)> end;
  };
  const std::vector<Case> cases = {
      {"cancel", [](auto& w) { w->cancel(); }},
      {"destroy", [](auto& w) { w.reset(); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ManualSource source;
    auto w = std::make_unique<Watch<int>>(source.watch(1));
    int delivered = 0;
    w->listen([&](const int&) { ++delivered; });
    source.sink->emitValue(2);  // posted, not yet delivered
    c.end(w);
    EXPECT_EQ(source.cancels, 1);
    EXPECT_TRUE(source.sink->isCancelled());
    // Emitting after the end is allowed for a producer that has not noticed it yet; the value is
    // dropped.
    source.sink->emitValue(3);
    // Let the event loop run what was posted; nothing may arrive any more.
    drainPosted();
    EXPECT_EQ(delivered, 0);
  }
}

TEST(WatchTest, ASubscriberMayDestroyItsWatchInsideItsOwnCallback) {
  ManualSource source;
  auto w = std::make_unique<Watch<int>>(source.watch(1));
  int delivered = 0;
  // Counts before the reset, which destroys the watch this callback belongs to. The values 1 and 2
  // are both emitted, and the second must not arrive.
  w->listen([&](const int&) {
    ++delivered;
    w.reset();
  });
  source.sink->emitValue(2);
  ASSERT_TRUE(spinUntil([&] { return w == nullptr; }));
  drainPosted();
  EXPECT_EQ(delivered, 1);
  EXPECT_EQ(source.cancels, 1);
}

TEST(WatchTest, MapAndDistinctTransformWhatTheProducerDelivers) {
  ManualSource source;
  Watch<QString> w = source.watch(1).distinct().map([](const int& v) { return QString::number(v * 10); });
  std::vector<QString> seen;
  w.listen([&](const QString& v) { seen.push_back(v); });
  // Repeats are dropped when they follow each other, not for good. With the current 1 in front the
  // producer emits 1, 1, 2, 2, 2, 3, 1, which leaves 1, 2, 3, 1, and map() turns that into 10, 20,
  // 30, 10.
  for (int v : {1, 2, 2, 2, 3, 1}) source.sink->emitValue(v);
  ASSERT_TRUE(spinUntil([&] { return seen.size() == 4; }));
  // Four values are already in; this gives a wrongly kept repeat the chance to show up as a fifth.
  drainPosted();
  EXPECT_EQ(seen, (std::vector<QString>{"10", "20", "30", "10"}));
  w.cancel();
  EXPECT_EQ(source.cancels, 1) << "cancelling a derived watch reaches the original producer";
}

TEST(WatchTest, NextReadsValuesInOrderThenErrorsThenTheEnd) {
  ManualSource source;
  Watch<int> w = source.watch(1);
  // The first next() is what starts the watch here, so it has to come before any use of
  // `source.sink`.
  EXPECT_EQ(await(w.next()), 1);
  source.sink->emitValue(2);
  source.sink->emitValue(3);
  EXPECT_EQ(await(w.next()), 2);
  EXPECT_EQ(await(w.next()), 3);

  source.sink->emitError(std::make_exception_ptr(std::runtime_error("lost")));
  EXPECT_THROW(await(w.next()), std::runtime_error);
  source.sink->emitValue(4);
  EXPECT_EQ(await(w.next()), 4) << "an error does not end the watch";

  source.sink->finish();
  EXPECT_THROW(await(w.next()), WatchEndedError);
}

TEST(WatchTest, ListenCallbacksSeeErrorsAndTheEnd) {
  ManualSource source;
  Watch<int> w = source.watch(1);
  QStringList events;
  w.listen([&](const int& v) { events << QStringLiteral("value %1").arg(v); },
           [&](std::exception_ptr e) {
             try {
               // An exception_ptr cannot be looked into, so it is thrown again to get at its
               // message.
               std::rethrow_exception(e);
             } catch (const std::exception& ex) {
               events << QStringLiteral("error %1").arg(ex.what());
             }
           },
           [&] { events << QStringLiteral("end"); });
  source.sink->emitError(std::make_exception_ptr(std::runtime_error("boom")));
  source.sink->finish();
  ASSERT_TRUE(spinUntil([&] { return events.size() == 3; }));
  EXPECT_EQ(events, (QStringList{"value 1", "error boom", "end"}));
  // Finishing makes the watch inactive by itself, without a cancel().
  EXPECT_FALSE(w.isActive());
}

TEST(WatchTest, NextKeepsErrorsAndValuesInTheOrderTheyCame) {
  ManualSource source;
  Watch<int> w = source.watch(1);
  EXPECT_EQ(await(w.next()), 1);
  source.sink->emitError(std::make_exception_ptr(std::runtime_error("A")));
  source.sink->emitError(std::make_exception_ptr(std::runtime_error("B")));
  source.sink->emitValue(2);
  source.sink->finish();
  drainPosted();  // all four are waiting before the first read

  QStringList read;
  for (int i = 0; i < 4; ++i) {
    try {
      read << QString::number(await(w.next()));
    } catch (const WatchEndedError&) {
      read << "end";
    } catch (const std::runtime_error& e) {
      read << QString::fromUtf8(e.what());
    }
  }
  EXPECT_EQ(read, (QStringList{"A", "B", "2", "end"}));
}

// What a screen does: await the next value, then check that it still exists before touching it.
class WatchOwner : public QObject {
 public:
  Watch<int> watch{[](WatchSink<int>) {}};  // never delivers
  bool destroying = false;
  // The flag is set before the members go, so it is already true when `watch` is cancelled, while
  // a QPointer to the owner is cleared later, in QObject's destructor. A reader resumed in between
  // would report `owner being destroyed`.
  ~WatchOwner() override { destroying = true; }
};

QCoro::Task<> waitOnOwner(WatchOwner* owner, QString* seen) {
  // After the await the raw `owner` may dangle, so what follows goes through the QPointer, which
  // turns null when the object is gone.
  QPointer<WatchOwner> self(owner);
  try {
    co_await owner->watch.next();
  } catch (const WatchEndedError&) {
  }
  *seen = !self ? "owner gone" : self->destroying ? "owner being destroyed" : "owner alive";
}

TEST(WatchTest, CancellingResumesAWaitingReaderThroughTheEventLoop) {
  auto* owner = new WatchOwner;
  QString seen;
  // A QCoro task runs at once up to its first suspension, so the read is already waiting when the
  // owner is deleted.
  auto waiting = waitOnOwner(owner, &seen);
  EXPECT_TRUE(seen.isEmpty());
  delete owner;  // its watch is cancelled inside the destructor
  EXPECT_TRUE(seen.isEmpty()) << "not resumed inside the owner's destructor";
  ASSERT_TRUE(spinUntil([&] { return !seen.isEmpty(); }));
  // This result shows that the reader was resumed after the destructor had finished, not merely
  // after it had begun.
  EXPECT_EQ(seen, "owner gone");

  // An explicit cancel ends a waiting read the same way: later, with WatchEndedError.
  WatchOwner alive;
  QString seenAlive;
  auto waitingAlive = waitOnOwner(&alive, &seenAlive);
  alive.watch.cancel();
  EXPECT_TRUE(seenAlive.isEmpty());
  ASSERT_TRUE(spinUntil([&] { return !seenAlive.isEmpty(); }));
  EXPECT_EQ(seenAlive, "owner alive");
}

}  // namespace
}  // namespace tarvo
