/*
 * Reads typed fields out of a JSON map. The readers find their value through valueOf, which folds
 * a missing key and a null into one "nothing" result, then check the type and either convert or
 * throw MapTypeError with the key and the type found. The narrower readers build on the wider
 * ones: truncatedInt32 on truncatedInteger, isoDateTime on text.
 */
#include "data/models/map_fields.h"

#include "data/utils/iso8601.h"

#include <cmath>
#include <limits>

namespace tarvo {

// Text under "title" where a list was expected reads: Field "title" must be a list, found text.
// For a number out of range the found part names just its type, not its value.
MapTypeError::MapTypeError(const QString& key, const QString& expected, const Json& found)
    : std::runtime_error((QStringLiteral("Field \"") + key + QStringLiteral("\" must be ") + expected +
                          QStringLiteral(", found ") + mapfield::describeType(found))
                             .toStdString()),
      key_(key) {}

namespace mapfield {
namespace {

// The pointer refers into the map and is valid only while the map lives unchanged. A value that is
// not an object has no fields here, so callers that must reject one call requireMap first.
const Json* valueOf(const Json& map, const char* key) {
  if (!map.is_object()) return nullptr;
  const auto it = map.find(key);
  if (it == map.end() || it->is_null()) return nullptr;
  return &*it;
}

}  // namespace

QString describeType(const Json& value) {
  switch (value.type()) {
    case Json::value_t::null: return QStringLiteral("null");
    case Json::value_t::boolean: return QStringLiteral("a boolean");
    case Json::value_t::string: return QStringLiteral("text");
    case Json::value_t::number_integer:
    case Json::value_t::number_unsigned: return QStringLiteral("an integer");
    case Json::value_t::number_float: return QStringLiteral("a real number");
    case Json::value_t::array: return QStringLiteral("a list");
    case Json::value_t::object: return QStringLiteral("a map");
    case Json::value_t::binary: return QStringLiteral("binary data");
    case Json::value_t::discarded: break;
  }
  return QStringLiteral("an unknown value");
}

void requireMap(const Json& map) {
  if (!map.is_null() && !map.is_object())
    throw MapTypeError(QStringLiteral("(document)"), QStringLiteral("a map"), map);
}

std::optional<QString> text(const Json& map, const char* key) {
  const Json* v = valueOf(map, key);
  if (!v) return std::nullopt;
  if (!v->is_string()) throw MapTypeError(QString::fromUtf8(key), QStringLiteral("text"), *v);
  // get_ref borrows the stored string, so the only copy made is the conversion from UTF-8.
  return QString::fromStdString(v->get_ref<const std::string&>());
}

std::optional<int> integer(const Json& map, const char* key) {
  const Json* v = valueOf(map, key);
  if (!v) return std::nullopt;
  // The unsigned test comes first because is_number_integer is also true for unsigned values. An
  // unsigned 3000000000 fails the limit and falls through to the throw. A real number fails both
  // tests, so 2.0 is refused here although truncatedInteger accepts it.
  if (v->is_number_unsigned()) {
    const auto u = v->get<std::uint64_t>();
    if (u <= std::uint64_t(std::numeric_limits<int>::max())) return int(u);
  } else if (v->is_number_integer()) {
    const auto i = v->get<std::int64_t>();
    if (i >= std::numeric_limits<int>::min() && i <= std::numeric_limits<int>::max()) return int(i);
  }
  throw MapTypeError(QString::fromUtf8(key), QStringLiteral("an integer in the 32-bit range"), *v);
}

std::optional<Json> list(const Json& map, const char* key) {
  const Json* v = valueOf(map, key);
  if (!v) return std::nullopt;
  if (!v->is_array()) throw MapTypeError(QString::fromUtf8(key), QStringLiteral("a list"), *v);
  // Returns a copy, so the result does not depend on the lifetime of the map.
  return *v;
}

// -2.7 gives -2 and 2.7 gives 2. The final throw is for numbers that do not fit; a value that is
// not a number throws in its own branch with a different message.
std::optional<qint64> truncatedInteger(const Json& map, const char* key) {
  const Json* v = valueOf(map, key);
  if (!v) return std::nullopt;
  if (v->is_number_unsigned()) {
    const auto u = v->get<std::uint64_t>();
    if (u <= std::uint64_t(std::numeric_limits<qint64>::max())) return qint64(u);
  } else if (v->is_number_integer()) {
    return v->get<std::int64_t>();
  } else if (v->is_number_float()) {
    // 2^63 is exactly representable; every finite value strictly between -2^63 - 1 and 2^63 truncates into
    // the 64-bit range. Anything else (NaN, infinities, 1e300) has no integer to cut to.
    const double d = std::trunc(v->get<double>());
    // The upper test is strict because 2^63 itself is one past the largest qint64, and casting it
    // would be undefined; -2^63 does fit, so the lower test includes it.
    constexpr double kLimit = 9223372036854775808.0;
    if (std::isfinite(d) && d >= -kLimit && d < kLimit) return static_cast<qint64>(d);
  } else {
    throw MapTypeError(QString::fromUtf8(key), QStringLiteral("a number"), *v);
  }
  throw MapTypeError(QString::fromUtf8(key), QStringLiteral("a finite number in the 64-bit range"), *v);
}

std::optional<int> truncatedInt32(const Json& map, const char* key) {
  const std::optional<qint64> value = truncatedInteger(map, key);
  if (!value) return std::nullopt;
  if (*value < std::numeric_limits<int>::min() || *value > std::numeric_limits<int>::max()) {
    // A value was read, so the key is known to exist, which indexing a const map requires.
    throw MapTypeError(QString::fromUtf8(key), QStringLiteral("a number in the 32-bit range"), map[key]);
  }
  return int(*value);
}

// Integers are accepted too: 7 gives 7.0.
std::optional<double> real(const Json& map, const char* key) {
  const Json* v = valueOf(map, key);
  if (!v) return std::nullopt;
  if (!v->is_number()) throw MapTypeError(QString::fromUtf8(key), QStringLiteral("a number"), *v);
  const double d = v->get<double>();
  if (!std::isfinite(d)) throw MapTypeError(QString::fromUtf8(key), QStringLiteral("a finite number"), *v);
  return d;
}

std::optional<QDateTime> isoDateTime(const Json& map, const char* key) {
  const auto t = text(map, key);
  if (!t) return std::nullopt;
  return parseIso8601(*t);
}

}  // namespace mapfield
}  // namespace tarvo
