/*
 * Exercises a container that builds values on demand from providers, caches them and tracks who
 * depends on whom. A build that watches another provider is discarded when that one changes, while
 * one that merely reads it keeps its old value; listeners make a discarded value rebuild at once.
 * The tests record builds, disposals and notifications in local logs and counters, and the order
 * of those entries is what most of them check. The lambdas capture these locals by reference, so
 * each is declared ahead of the container that uses it.
 */
#include "platform/providers/provider_container.h"

#include "support/qt_printers.h"

#include <gtest/gtest.h>

#include <QStringList>

namespace tarvo {
namespace {

struct Counter {
  int value = 0;
};

class CountNotifier final : public StateNotifier<int> {
 public:
  CountNotifier() : StateNotifier<int>(0) {}
  // Drops a value equal to the current one, unlike push(), which tells the watchers even then.
  void set(int v) { setState(v); }
  void push(int v) { publish(v); }
};

TEST(ProviderContainerTest, CreatesLazilyOnceAndRebuildsWatchersWithDisposal) {
  QStringList log;
  // Captured by reference: changing it has no effect on values already built until the source is
  // invalidated.
  int sourceValue = 1;
  Provider<int> source("source", [&](Ref& ref) {
    log << QStringLiteral("build source %1").arg(sourceValue);
    ref.onDispose([&] { log << "dispose source (first)"; });
    ref.onDispose([&] { log << "dispose source (second)"; });
    return sourceValue;
  });
  Provider<int> watcher("watcher", [&](Ref& ref) {
    const int v = ref.watch(source) * 10;
    log << QStringLiteral("build watcher %1").arg(v);
    ref.onDispose([&] { log << "dispose watcher"; });
    return v;
  });
  // read() takes the value without recording a dependency, so this provider does not follow the
  // source.
  Provider<int> reader("reader", [&](Ref& ref) { return ref.read(source) * 100; });

  ProviderContainer container;
  EXPECT_TRUE(log.isEmpty());
  EXPECT_FALSE(container.isBuilt(watcher));

  EXPECT_EQ(container.read(watcher), 10);
  EXPECT_EQ(container.read(watcher), 10);
  EXPECT_EQ(container.read(reader), 100);
  EXPECT_EQ(container.buildCount(source), 1);
  // Three reads and two dependents, yet one build each: later reads come from the cache. "build
  // source" stands first because the watcher logs only after its watch() has returned.
  EXPECT_EQ(log, (QStringList{"build source 1", "build watcher 10"}));

  log.clear();
  sourceValue = 2;
  // Disposal happens at once, but nobody listens, so the rebuild waits for the next read; the log
  // therefore shows no build line yet.
  container.invalidate(source);
  // Disposers run last-added first; the watcher goes with its source, the mere reader stays.
  EXPECT_EQ(log, (QStringList{"dispose source (second)", "dispose source (first)", "dispose watcher"}));
  EXPECT_FALSE(container.isBuilt(watcher));
  EXPECT_TRUE(container.isBuilt(reader));

  log.clear();
  // The source now gives 2, so the watcher gives 2 * 10 = 20, while the reader keeps the 100 it
  // computed from 1.
  EXPECT_EQ(container.read(watcher), 20);
  EXPECT_EQ(container.read(reader), 100);
  EXPECT_EQ(log, (QStringList{"build source 2", "build watcher 20"}));
  EXPECT_EQ(container.buildCount(watcher), 2);
}

TEST(ProviderContainerTest, OverridesReplaceCreationAndInjectedProvidersNeedOne) {
  // An injected provider has no creation of its own; the second text is the type name that its
  // error message mentions.
  Provider<std::shared_ptr<Counter>> injected(
      "counterProvider", Provider<std::shared_ptr<Counter>>::injected("counterProvider", "Counter"));
  Provider<int> plain("plain", [](Ref&) { return 1; });
  Provider<int> derived("derived", [&](Ref& ref) { return ref.watch(injected)->value + ref.watch(plain); });

  {
    ProviderContainer bare;
    try {
      // The error starts in the injected provider, two levels down, and passes through the build
      // of `derived` unchanged.
      bare.read(derived);
      FAIL() << "reading an injected provider without override must fail";
    } catch (const ProviderNotOverridden& e) {
      const QString message = QString::fromUtf8(e.what());
      EXPECT_TRUE(message.contains("counterProvider")) << message.toStdString();
      EXPECT_TRUE(message.contains("must be overridden with a real Counter instance")) << message.toStdString();
    }
    // A failed build leaves nothing behind: it fails again the same way.
    EXPECT_FALSE(bare.isBuilt(derived));
    EXPECT_THROW(bare.read(derived), ProviderNotOverridden);
  }

  auto counter = std::make_shared<Counter>(Counter{41});
  // Overrides are given at construction, before anything is built. `derived` has none and picks up
  // both: 41 + 1 = 42.
  ProviderContainer container({injected.overrideWithValue(counter), plain.overrideWith([](Ref&) { return 1; })});
  EXPECT_EQ(container.read(derived), 42);
  // The very object handed in comes back, not a copy of it.
  EXPECT_EQ(container.read(injected).get(), counter.get());
}

TEST(ProviderContainerTest, StateAndNotifierProvidersTellWatchersOnlyOnRealChanges) {
  StateProvider<bool> flag("flag", [](Ref&) { return false; });
  NotifierProvider<CountNotifier> count("count", [](Ref&) { return std::make_shared<CountNotifier>(); });
  int flagWatcherBuilds = 0;
  int countWatcherBuilds = 0;
  Provider<bool> flagWatcher("flagWatcher", [&](Ref& ref) {
    ++flagWatcherBuilds;
    return ref.watch(flag);
  });
  Provider<int> countWatcher("countWatcher", [&](Ref& ref) {
    ++countWatcherBuilds;
    return ref.watch(count);
  });

  ProviderContainer container;
  int flagEvents = 0;
  int countEvents = 0;
  // Listening builds the watcher straight away and keeps it live. The returned subscription must
  // be held, as the listening ends with it.
  auto flagSub = container.listen(flagWatcher, [&] { ++flagEvents; });
  auto countSub = container.listen(countWatcher, [&] { ++countEvents; });
  EXPECT_EQ(flagWatcherBuilds, 1);

  // The expected counts are running totals over all steps so far, so the steps depend on their
  // order.
  struct Step {
    const char* what;
    std::function<void()> act;
    int flagEvents;
    int countEvents;
  };
  // Storing false over false, or 0 over 0, tells nobody. The last step publishes 3 over 3 and
  // still counts, because an event matters even when its value repeats.
  const std::vector<Step> steps = {
      {"same flag value", [&] { container.setState(flag, false); }, 0, 0},
      {"new flag value", [&] { container.setState(flag, true); }, 1, 0},
      {"same count via setState", [&] { container.notifier(count)->set(0); }, 1, 0},
      {"new count", [&] { container.notifier(count)->set(3); }, 1, 1},
      {"same count again", [&] { container.notifier(count)->set(3); }, 1, 1},
      {"event with the same count", [&] { container.notifier(count)->push(3); }, 1, 2},
  };
  for (const Step& step : steps) {
    step.act();
    EXPECT_EQ(flagEvents, step.flagEvents) << step.what;
    EXPECT_EQ(countEvents, step.countEvents) << step.what;
  }
  // Listened watchers are rebuilt at once, so listeners see the new value.
  EXPECT_TRUE(container.read(flagWatcher));
  EXPECT_EQ(container.read(countWatcher), 3);
  EXPECT_EQ(flagWatcherBuilds, 2);
  // One build on listening, one for the new count and one for the repeated event; the flag's
  // watcher had a single change, hence 2.
  EXPECT_EQ(countWatcherBuilds, 3);

  flagSub.cancel();
  container.setState(flag, false);
  // The flag did change back to false, but the cancelled listener no longer hears of it.
  EXPECT_EQ(flagEvents, 1);
}

TEST(ProviderContainerTest, DisposalOrderCyclesAndStaleRefs) {
  QStringList log;
  std::optional<Ref> kept;
  Provider<int> base("base", [&](Ref& ref) {
    ref.onDispose([&] { log << "base"; });
    return 1;
  });
  Provider<int> top("top", [&](Ref& ref) {
    // A copy of the Ref that outlives the build, to be tried once the value it belonged to is
    // gone.
    kept = ref;
    ref.onDispose([&] { log << "top"; });
    return ref.watch(base) + 1;
  });
  // The two providers need each other, so `a` calls through this function, which is filled in once
  // `b` exists and before anything is read.
  std::function<int(Ref&)> loopA;
  Provider<int> a("a", [&](Ref& ref) { return loopA(ref); });
  Provider<int> b("b", [&](Ref& ref) { return ref.watch(a); });
  loopA = [&](Ref& ref) { return ref.watch(b); };

  {
    ProviderContainer container;
    EXPECT_EQ(container.read(top), 2);
    // Reading `a` watches `b`, which watches `a` while it is still being built; this has to end in
    // an error rather than endless recursion.
    EXPECT_THROW(container.read(a), ProviderCycleError);
    container.invalidate(top);
    // `base` itself is still available; the call fails because the Ref belongs to a build that was
    // disposed.
    EXPECT_THROW(kept->read(base), ProviderRefDisposed);
    // The invalidation has logged "top" already. Clearing here leaves only what the container's
    // end adds.
    log.clear();
    EXPECT_EQ(container.read(top), 2);
  }
  // The container's end disposes watchers before what they watch.
  EXPECT_EQ(log, (QStringList{"top", "base"}));
}

// A listener may end other listeners (and their owners) while a change is being told: the ended ones are
// not called any more, on the same provider or on one rebuilt by the same change.
TEST(ProviderContainerTest, AListenerEndedByAnotherDuringTheSameChangeIsNotCalled) {
  StateProvider<int> source("source", [](Ref&) { return 0; });
  Provider<int> derived("derived", [&](Ref& ref) { return ref.watch(source) + 1; });

  // A subscriber that owns its subscription, as a screen does; `calls` outlives it.
  struct Owner {
    ProviderSubscription subscription;
    // Points to a counter outside the owner, so the count can be read after the owner is
    // destroyed.
    int* calls = nullptr;
  };
  struct Case {
    const char* what;
    const ProviderBase* victimListensTo;
  };
  // In the second case the change reaches the victim through `derived`, which is rebuilt because
  // `source` changed, so its listeners are told by the same setState() call.
  for (const Case c : {Case{"same provider", &source}, Case{"rebuilt dependent", &derived}}) {
    SCOPED_TRACE(c.what);
    ProviderContainer container;
    int victimCalls = 0;
    auto victim = std::make_unique<Owner>();
    victim->calls = &victimCalls;
    int firstCalls = 0;
    // Listens first, so it is told first: it ends the victim, owner and all.
    ProviderSubscription first = container.listen(source, [&] {
      ++firstCalls;
      // Destroys the victim's subscription from inside a callback, while the container is still
      // going through its listeners.
      victim.reset();
    });
    // Valid only until the first listener has run: a call to the victim after that would use a
    // destroyed owner.
    Owner* raw = victim.get();
    victim->subscription = container.listen(*c.victimListensTo, [raw] { ++*raw->calls; });

    container.setState(source, 5);
    EXPECT_EQ(firstCalls, 1);
    EXPECT_EQ(victimCalls, 0);
    // Ending listeners midway does not disturb the change itself: 5 + 1 = 6.
    EXPECT_EQ(container.read(derived), 6);
  }
}

}  // namespace
}  // namespace tarvo
