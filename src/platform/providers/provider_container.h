#pragma once

// A small application-wide provider container: named providers whose values are created on first read,
// may watch other providers (and are rebuilt, their old value disposed, when those change), can be
// invalidated, listened to and overridden. One container lives as long as the application; tests create
// their own with overrides.

#include <QString>

#include <any>
#include <functional>
#include <memory>
#include <stdexcept>
#include <typeinfo>
#include <utility>
#include <vector>

namespace tarvo {

class ProviderContainer;
class ProviderBase;
class Ref;
struct ProviderElement;

// Reading a provider that exists only to be injected at start-up, without an override.
class ProviderNotOverridden : public std::logic_error {
 public:
  ProviderNotOverridden(const QString& providerName, const QString& typeName);
};

// A provider was read while it was being built (directly or through the providers it reads).
class ProviderCycleError : public std::logic_error {
 public:
  explicit ProviderCycleError(const QString& providerName);
};

// A Ref was used after the value it was handed to had been disposed.
class ProviderRefDisposed : public std::logic_error {
 public:
  explicit ProviderRefDisposed(const QString& providerName);
};

// Something whose state changes in place (a state holder). The container subscribes to it so that the
// providers watching it are rebuilt and listeners are told.
class ChangeNotifying {
 public:
  virtual ~ChangeNotifying() = default;
  void setChangeHook(std::function<void()> hook) { hook_ = std::move(hook); }

 protected:
  void notifyChanged() {
    if (hook_) {
      auto hook = hook_;  // the hook may rebuild dependents that drop this object's last owner
      hook();
    }
  }

 private:
  std::function<void()> hook_;
};

// A state holder with one immutable state value. setState notifies only when the state really changes;
// publish notifies on every call (for event streams where each event counts).
template <typename S>
class StateNotifier : public ChangeNotifying {
 public:
  using State = S;
  explicit StateNotifier(S initial) : state_(std::move(initial)) {}
  const S& state() const { return state_; }

 protected:
  void setState(S next) {
    if (next == state_) return;
    state_ = std::move(next);
    notifyChanged();
  }
  void publish(S next) {
    state_ = std::move(next);
    notifyChanged();
  }

 private:
  S state_;
};

// Replaces how one provider is created inside one container.
struct ProviderOverride {
  const ProviderBase* provider = nullptr;
  std::function<std::any(Ref&)> create;
};

// Base of every provider: a name (for messages) and the way to create its value.
class ProviderBase {
 public:
  explicit ProviderBase(QString name) : name_(std::move(name)) {}
  virtual ~ProviderBase() = default;
  ProviderBase(const ProviderBase&) = delete;
  ProviderBase& operator=(const ProviderBase&) = delete;

  const QString& name() const { return name_; }

 protected:
  friend class ProviderContainer;
  virtual std::any create(Ref& ref) const = 0;
  // The object whose in-place changes count as changes of this provider, if any.
  virtual ChangeNotifying* notifierOf(const std::any&) const { return nullptr; }

 private:
  QString name_;
};

// A provider of a value of type T (use shared_ptr for objects, std::function for functions).
template <typename T>
class Provider : public ProviderBase {
 public:
  using Value = T;
  using Create = std::function<T(Ref&)>;

  Provider(QString name, Create create) : ProviderBase(std::move(name)), create_(std::move(create)) {}

  // A provider that has no value of its own: it must be overridden in the container (start-up injects
  // it); reading it otherwise throws ProviderNotOverridden naming the provider and the expected type.
  static Create injected(QString providerName, QString typeName) {
    return [providerName, typeName](Ref&) -> T { throw ProviderNotOverridden(providerName, typeName); };
  }

  ProviderOverride overrideWithValue(T value) const {
    return {this, [value](Ref&) { return std::any(value); }};
  }
  ProviderOverride overrideWith(Create create) const {
    return {this, [create](Ref& ref) { return std::any(create(ref)); }};
  }

 protected:
  std::any create(Ref& ref) const override { return std::any(create_(ref)); }

 private:
  Create create_;
};

// A provider whose value can be replaced from outside (ProviderContainer::setState); watchers are rebuilt
// and listeners told only when the new value differs from the old one.
template <typename T>
class StateProvider : public Provider<T> {
 public:
  using Provider<T>::Provider;
};

// A provider of a state holder N (a StateNotifier). Watching or reading it gives the holder's state;
// ProviderContainer::notifier / Ref::notifier give the holder itself.
template <typename N>
class NotifierProvider : public ProviderBase {
 public:
  using State = typename N::State;
  using Create = std::function<std::shared_ptr<N>(Ref&)>;

  NotifierProvider(QString name, Create create) : ProviderBase(std::move(name)), create_(std::move(create)) {}

  ProviderOverride overrideWith(Create create) const {
    return {this, [create](Ref& ref) { return std::any(create(ref)); }};
  }

 protected:
  std::any create(Ref& ref) const override { return std::any(create_(ref)); }
  ChangeNotifying* notifierOf(const std::any& value) const override {
    return std::any_cast<const std::shared_ptr<N>&>(value).get();
  }

 private:
  Create create_;
};

// Stops a listener when destroyed (or on cancel()).
class ProviderSubscription {
 public:
  ProviderSubscription() = default;
  explicit ProviderSubscription(std::function<void()> cancel) : cancel_(std::move(cancel)) {}
  ProviderSubscription(ProviderSubscription&& other) noexcept : cancel_(std::exchange(other.cancel_, {})) {}
  ProviderSubscription& operator=(ProviderSubscription&& other) noexcept {
    if (this != &other) {
      cancel();
      cancel_ = std::exchange(other.cancel_, {});
    }
    return *this;
  }
  ProviderSubscription(const ProviderSubscription&) = delete;
  ProviderSubscription& operator=(const ProviderSubscription&) = delete;
  ~ProviderSubscription() { cancel(); }
  void cancel() {
    if (cancel_) std::exchange(cancel_, {})();
  }

 private:
  std::function<void()> cancel_;
};

class ProviderContainer {
 public:
  explicit ProviderContainer(std::vector<ProviderOverride> overrides = {});
  ~ProviderContainer();
  ProviderContainer(const ProviderContainer&) = delete;
  ProviderContainer& operator=(const ProviderContainer&) = delete;

  template <typename T>
  T read(const Provider<T>& provider) {
    return std::any_cast<T>(valueOf(provider, nullptr));
  }
  template <typename N>
  typename N::State read(const NotifierProvider<N>& provider) {
    return notifier(provider)->state();
  }
  template <typename N>
  std::shared_ptr<N> notifier(const NotifierProvider<N>& provider) {
    return std::any_cast<std::shared_ptr<N>>(valueOf(provider, nullptr));
  }

  // Replaces the value of a state provider (building it first if needed). Watchers and listeners are told
  // only when the value changes.
  template <typename T>
  void setState(const StateProvider<T>& provider, T value) {
    const T current = read(provider);
    if (current == value) return;
    replaceValue(provider, std::any(std::move(value)));
  }

  // Drops the provider's value (running its disposers) and everything that watches it; they are built
  // again on their next read. Listeners are told after the drop.
  void invalidate(const ProviderBase& provider);

  // Calls `changed` whenever the provider's value is dropped, rebuilt or its state changes. Listening
  // builds the provider, and a provider with listeners is rebuilt at once after it was dropped.
  ProviderSubscription listen(const ProviderBase& provider, std::function<void()> changed);

  // Whether the provider currently holds a value (for tests and diagnostics).
  bool isBuilt(const ProviderBase& provider) const;
  // How often the provider's value has been created in this container.
  int buildCount(const ProviderBase& provider) const;

 private:
  friend class Ref;
  const std::any& valueOf(const ProviderBase& provider, ProviderElement* watcher);
  ProviderElement& elementFor(const ProviderBase& provider);
  void build(ProviderElement& element);
  void dispose(ProviderElement& element);
  void replaceValue(const ProviderBase& provider, std::any value);
  // Drops the dependents of `element` (recursively), then rebuilds the listened ones and tells listeners.
  void propagateChange(ProviderElement& element);
  void collectDependents(ProviderElement& element, std::vector<ProviderElement*>& out);

  struct Impl;
  std::unique_ptr<Impl> impl_;
};

// What a provider's create function receives: watch and read other providers, register disposers.
// A Ref is a small handle and may be copied into the value's functions (they may read providers later);
// it must not be used after the value it was handed to has been disposed.
class Ref {
 public:
  // Reads a provider and rebuilds this provider whenever that one changes.
  template <typename T>
  T watch(const Provider<T>& provider) {
    return std::any_cast<T>(container().valueOf(provider, element()));
  }
  template <typename N>
  typename N::State watch(const NotifierProvider<N>& provider) {
    return std::any_cast<std::shared_ptr<N>>(container().valueOf(provider, element()))->state();
  }
  // Reads a provider without watching it.
  template <typename T>
  T read(const Provider<T>& provider) {
    return container().read(provider);
  }
  template <typename N>
  typename N::State read(const NotifierProvider<N>& provider) {
    return container().read(provider);
  }
  template <typename N>
  std::shared_ptr<N> notifier(const NotifierProvider<N>& provider) {
    return container().notifier(provider);
  }
  template <typename T>
  void setState(const StateProvider<T>& provider, T value) {
    container().setState(provider, std::move(value));
  }
  void invalidate(const ProviderBase& provider) { container().invalidate(provider); }

  // Runs when this value is disposed (invalidated, rebuilt, or the container ends); last added runs first.
  void onDispose(std::function<void()> disposer);

  ProviderContainer& container() const;

 private:
  friend class ProviderContainer;
  friend struct ProviderElement;
  struct Life;
  explicit Ref(std::shared_ptr<Life> life) : life_(std::move(life)) {}
  ProviderElement* element() const;
  std::shared_ptr<Life> life_;
};

}  // namespace tarvo
