/*
 * Compares JSON values by recursion, because ordered_json's own comparison also depends on the
 * order of keys.
 */
#include "platform/json.h"

namespace tarvo {

bool sameJson(const Json& a, const Json& b) {
  if (a.is_object() && b.is_object()) {
    // With equal sizes, finding each key of a in b leaves no room for extra keys in b.
    if (a.size() != b.size()) return false;
    for (auto it = a.begin(); it != a.end(); ++it) {
      auto other = b.find(it.key());
      if (other == b.end() || !sameJson(it.value(), *other)) return false;
    }
    return true;
  }
  if (a.is_array() && b.is_array()) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
      if (!sameJson(a[i], b[i])) return false;
    }
    return true;
  }
  // Scalars; nlohmann compares integers and reals by value.
  return a == b;
}

}  // namespace tarvo
