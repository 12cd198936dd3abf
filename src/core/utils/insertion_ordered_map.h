#pragma once

#include <QString>

#include <algorithm>
#include <utility>
#include <vector>

namespace tarvo {

// A small map from text keys that keeps its entries in the order they were first inserted (Qt's maps sort
// or scatter them). Lookups are linear: meant for a handful of entries such as category keys.
template <typename V>
class InsertionOrderedMap {
 public:
  using Entry = std::pair<QString, V>;

  InsertionOrderedMap() = default;
  InsertionOrderedMap(std::initializer_list<Entry> entries) {
    for (const auto& [k, v] : entries) insert(k, v);
  }

  // Sets the value; a new key goes last, an existing one keeps its place.
  void insert(const QString& key, V value) {
    if (auto* e = find(key)) {
      e->second = std::move(value);
    } else {
      entries_.emplace_back(key, std::move(value));
    }
  }
  // The value of the key, inserted last with a default value when it is absent.
  V& operator[](const QString& key) {
    if (auto* e = find(key)) return e->second;
    entries_.emplace_back(key, V{});
    return entries_.back().second;
  }
  bool contains(const QString& key) const { return find(key) != nullptr; }
  V value(const QString& key, const V& fallback = V{}) const {
    const auto* e = find(key);
    return e ? e->second : fallback;
  }
  bool remove(const QString& key) {
    const auto it = std::find_if(entries_.begin(), entries_.end(), [&](const Entry& e) { return e.first == key; });
    if (it == entries_.end()) return false;
    entries_.erase(it);
    return true;
  }
  std::vector<QString> keys() const {
    std::vector<QString> result;
    result.reserve(entries_.size());
    for (const auto& e : entries_) result.push_back(e.first);
    return result;
  }

  size_t size() const { return entries_.size(); }
  bool isEmpty() const { return entries_.empty(); }
  auto begin() const { return entries_.begin(); }
  auto end() const { return entries_.end(); }

  bool operator==(const InsertionOrderedMap&) const = default;

 private:
  const Entry* find(const QString& key) const {
    for (const auto& e : entries_) {
      if (e.first == key) return &e;
    }
    return nullptr;
  }
  Entry* find(const QString& key) {
    for (auto& e : entries_) {
      if (e.first == key) return &e;
    }
    return nullptr;
  }

  std::vector<Entry> entries_;
};

}  // namespace tarvo
