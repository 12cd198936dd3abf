/*
 * Builds provider values on demand and keeps them consistent when something they watch changes. A
 * read goes through valueOf, which finds or creates the provider's element, builds it if needed
 * and records an edge when the reader watches. A notifier's hook, a replaced value and an
 * invalidation all lead to propagateChange, which disposes the watchers, rebuilds those with
 * listeners and calls the listeners. Elements stay in the map until the container ends, so raw
 * pointers between them, and their listeners, outlast the values.
 */
#include "platform/providers/provider_container.h"

#include "platform/runtime/error_hook.h"

#include <algorithm>
#include <map>
#include <unordered_map>

namespace tarvo {

ProviderNotOverridden::ProviderNotOverridden(const QString& providerName, const QString& typeName)
    : std::logic_error(QStringLiteral("%1 is not available: it must be overridden with a real %2 instance in "
                                      "the container's overrides")
                           .arg(providerName, typeName)
                           .toStdString()) {}

ProviderCycleError::ProviderCycleError(const QString& providerName)
    : std::logic_error(QStringLiteral("%1 was read while it was being built (circular dependency)")
                           .arg(providerName)
                           .toStdString()) {}

ProviderRefDisposed::ProviderRefDisposed(const QString& providerName)
    : std::logic_error(
          QStringLiteral("The ref of %1 was used after its value was disposed").arg(providerName).toStdString()) {}

// Shared by the element and the copies of the Ref given to one build. Each build makes a new one
// and dispose() clears alive, so a Ref from an earlier build stays dead after a rebuild.
struct Ref::Life {
  ProviderContainer* container = nullptr;
  ProviderElement* element = nullptr;
  bool alive = true;
  // Kept for the error of a late use: the element itself may be gone with its container by then.
  const ProviderBase* provider = nullptr;
};

// The container's record of one provider, kept when its value is dropped: listeners and buildCount
// carry over to the next build, while disposers and dependencies belong to the current value.
struct ProviderElement {
  const ProviderBase* provider = nullptr;
  std::function<std::any(Ref&)> overrideCreate;
  bool built = false;
  bool building = false;
  std::any value;
  std::shared_ptr<Ref::Life> life;
  std::vector<std::function<void()>> disposers;
  std::vector<ProviderElement*> dependencies;
  std::vector<ProviderElement*> dependents;
  std::map<quint64, std::function<void()>> listeners;
  int buildCount = 0;
  quint64 builtSeq = 0;
};

struct ProviderContainer::Impl {
  std::unordered_map<const ProviderBase*, std::function<std::any(Ref&)>> overrides;
  std::unordered_map<const ProviderBase*, std::unique_ptr<ProviderElement>> elements;
  quint64 nextSeq = 1;
  quint64 nextListenerId = 1;
  std::shared_ptr<bool> alive = std::make_shared<bool>(true);
};

namespace {

template <typename C, typename V>
void eraseValue(C& container, const V& v) {
  container.erase(std::remove(container.begin(), container.end(), v), container.end());
}

}  // namespace

ProviderContainer::ProviderContainer(std::vector<ProviderOverride> overrides) : impl_(std::make_unique<Impl>()) {
  for (auto& o : overrides) impl_->overrides[o.provider] = std::move(o.create);
}

ProviderContainer::~ProviderContainer() {
  *impl_->alive = false;
  // Dispose in reverse order of completion: a provider finishes building after the ones it reads, so
  // watchers go before what they watch.
  std::vector<ProviderElement*> built;
  for (auto& [provider, element] : impl_->elements) {
    if (element->built) built.push_back(element.get());
  }
  std::sort(built.begin(), built.end(), [](auto* a, auto* b) { return a->builtSeq > b->builtSeq; });
  for (ProviderElement* element : built) dispose(*element);
}

ProviderElement& ProviderContainer::elementFor(const ProviderBase& provider) {
  auto it = impl_->elements.find(&provider);
  if (it != impl_->elements.end()) return *it->second;
  auto element = std::make_unique<ProviderElement>();
  element->provider = &provider;
  // Overrides are found by the provider's address, not its name, and are looked up once, when the
  // element is made.
  if (auto o = impl_->overrides.find(&provider); o != impl_->overrides.end()) element->overrideCreate = o->second;
  ProviderElement& ref = *element;
  impl_->elements.emplace(&provider, std::move(element));
  return ref;
}

const std::any& ProviderContainer::valueOf(const ProviderBase& provider, ProviderElement* watcher) {
  ProviderElement& element = elementFor(provider);
  // If A reads B and B reads A, the second read of A finds building set and throws; B and then A
  // undo their partial builds as the error passes.
  if (element.building) throw ProviderCycleError(provider.name());
  if (!element.built) build(element);
  // The edge is added after the build, so a failed read leaves none. An edge to itself is left
  // out, since propagateChange would then dispose the very value that changed.
  if (watcher && watcher != &element) {
    if (std::find(watcher->dependencies.begin(), watcher->dependencies.end(), &element) ==
        watcher->dependencies.end()) {
      watcher->dependencies.push_back(&element);
      element.dependents.push_back(watcher);
    }
  }
  return element.value;
}

void ProviderContainer::build(ProviderElement& element) {
  element.building = true;
  element.life = std::make_shared<Ref::Life>(Ref::Life{this, &element, true, element.provider});
  Ref ref(element.life);
  try {
    element.value = element.overrideCreate ? element.overrideCreate(ref) : element.provider->create(ref);
  } catch (...) {
    element.building = false;
    element.built = true;  // so dispose() undoes the partial build (edges, disposers)
    dispose(element);
    throw;
  }
  element.building = false;
  element.built = true;
  ++element.buildCount;
  element.builtSeq = impl_->nextSeq++;
  // Hooked up after creation, so changes the notifier makes while it is being built are not
  // propagated. The hook holds the life weakly and does nothing once this value was disposed.
  if (ChangeNotifying* notifier = element.provider->notifierOf(element.value)) {
    std::weak_ptr<Ref::Life> weakLife = element.life;
    ProviderElement* el = &element;
    notifier->setChangeHook([this, weakLife, el] {
      auto life = weakLife.lock();
      if (life && life->alive) propagateChange(*el);
    });
  }
}

// Leaves element.dependents alone: invalidate() still needs that list to find the watchers, and
// each watcher removes its own entry when it is disposed in turn.
void ProviderContainer::dispose(ProviderElement& element) {
  if (!element.built) return;
  for (ProviderElement* dep : element.dependencies) eraseValue(dep->dependents, &element);
  element.dependencies.clear();
  if (element.value.has_value()) {
    if (ChangeNotifying* notifier = element.provider->notifierOf(element.value)) notifier->setChangeHook({});
  }
  // Ended before the disposers run, so a disposer that uses this provider's Ref gets
  // ProviderRefDisposed, which is reported below.
  if (element.life) element.life->alive = false;
  element.life.reset();
  std::any old = std::move(element.value);
  element.value.reset();
  element.built = false;
  auto disposers = std::move(element.disposers);
  element.disposers.clear();
  for (auto it = disposers.rbegin(); it != disposers.rend(); ++it) {
    try {
      (*it)();
    } catch (...) {
      runtime::reportUncaughtError(std::current_exception(),
                                   QStringLiteral("disposing %1").arg(element.provider->name()));
    }
  }
  // `old` (the previous value) is released here, after its disposers ran.
}

// Depth first, with each watcher taken once: if B and then C watch A, and D watches both, the
// result for A is B, D, C.
void ProviderContainer::collectDependents(ProviderElement& element, std::vector<ProviderElement*>& out) {
  for (ProviderElement* dependent : element.dependents) {
    if (std::find(out.begin(), out.end(), dependent) != out.end()) continue;
    out.push_back(dependent);
    collectDependents(*dependent, out);
  }
}

void ProviderContainer::propagateChange(ProviderElement& element) {
  std::vector<ProviderElement*> affected;
  // The whole list is gathered before the first dispose, because dispose() erases entries from the
  // dependents lists walked here.
  collectDependents(element, affected);
  for (ProviderElement* dependent : affected) dispose(*dependent);
  affected.insert(affected.begin(), &element);
  std::weak_ptr<bool> alive = impl_->alive;
  for (ProviderElement* el : affected) {
    if (el->listeners.empty()) continue;
    if (!el->built) {
      try {
        valueOf(*el->provider, nullptr);
      } catch (...) {
        // The listeners below are called even after a failed rebuild; a read from one of them
        // tries the build again.
        runtime::reportUncaughtError(std::current_exception(),
                                     QStringLiteral("rebuilding %1").arg(el->provider->name()));
      }
    }
    // A listener may end others (and their owners) while it runs: each one is looked up again just
    // before it is called, and runs from a copy so that it may end itself.
    std::vector<quint64> ids;
    // Ids ascend, so listeners run in the order they were added; one added during the round is not
    // in this list.
    for (const auto& [id, cb] : el->listeners) ids.push_back(id);
    for (quint64 id : ids) {
      auto it = el->listeners.find(id);
      if (it == el->listeners.end()) continue;
      const std::function<void()> listener = it->second;
      listener();
      // The listener may have destroyed the container, and el with it.
      if (alive.expired()) return;
    }
  }
}

void ProviderContainer::replaceValue(const ProviderBase& provider, std::any value) {
  ProviderElement& element = elementFor(provider);
  // Swapped without dispose(), so the disposers and the Ref of the build stay in force and
  // buildCount does not change. setState has already read the provider, so it is built.
  element.value = std::move(value);
  propagateChange(element);
}

void ProviderContainer::invalidate(const ProviderBase& provider) {
  auto it = impl_->elements.find(&provider);
  if (it == impl_->elements.end() || !it->second->built) return;
  ProviderElement& element = *it->second;
  // Disposed first, so that propagateChange finds it unbuilt and, if it has listeners, rebuilds it
  // before calling them.
  dispose(element);
  propagateChange(element);
}

ProviderSubscription ProviderContainer::listen(const ProviderBase& provider, std::function<void()> changed) {
  // Built before the listener is registered, so a build that throws leaves no listener behind.
  valueOf(provider, nullptr);
  ProviderElement& element = elementFor(provider);
  const quint64 id = impl_->nextListenerId++;
  element.listeners.emplace(id, std::move(changed));
  std::weak_ptr<bool> alive = impl_->alive;
  ProviderElement* el = &element;
  return ProviderSubscription([alive, el, id] {
    // The subscription may outlive the container, and the element is gone by then.
    if (!alive.expired()) el->listeners.erase(id);
  });
}

bool ProviderContainer::isBuilt(const ProviderBase& provider) const {
  auto it = impl_->elements.find(&provider);
  return it != impl_->elements.end() && it->second->built;
}

int ProviderContainer::buildCount(const ProviderBase& provider) const {
  auto it = impl_->elements.find(&provider);
  return it == impl_->elements.end() ? 0 : it->second->buildCount;
}

void Ref::onDispose(std::function<void()> disposer) { element()->disposers.push_back(std::move(disposer)); }

ProviderContainer& Ref::container() const {
  if (!life_ || !life_->alive) throw ProviderRefDisposed(life_ && life_->provider ? life_->provider->name() : QString());
  return *life_->container;
}

ProviderElement* Ref::element() const {
  if (!life_ || !life_->alive)
    throw ProviderRefDisposed(life_ && life_->provider ? life_->provider->name() : QString());
  return life_->element;
}

}  // namespace tarvo
