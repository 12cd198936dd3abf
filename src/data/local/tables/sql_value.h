#pragma once

#include <QString>

#include <optional>
#include <utility>
#include <variant>

namespace tarvo {

// One value as bound to or read from a statement: NULL, a 64-bit integer, a real number or text.
using SqlValue = std::variant<std::monostate, qint64, double, QString>;

inline bool isNull(const SqlValue& v) { return std::holds_alternative<std::monostate>(v); }

// Text of a value as the record and change-set text forms print it: null, the number, or the text.
QString sqlValueText(const SqlValue& v);
// A real number printed with at least one decimal (7.5, 8.0).
QString realText(double v);

// A field of a change set: either a present value or absent. An absent field is left out of the
// statement, so an insert gives the column its default and an update leaves it unchanged.
template <typename T>
class Value {
 public:
  Value() = default;                    // absent
  Value(T v) : value_(std::move(v)) {}  // NOLINT(google-explicit-constructor): present
  template <typename U,
            typename = std::enable_if_t<std::is_constructible_v<T, U&&> && !std::is_same_v<std::decay_t<U>, Value> &&
                                        !std::is_same_v<std::decay_t<U>, T>>>
  Value(U&& v) : value_(T(std::forward<U>(v))) {}  // NOLINT(google-explicit-constructor)

  static Value absent() { return Value(); }

  bool present() const { return value_.has_value(); }
  const T& value() const { return *value_; }
  T valueOr(T fallback) const { return value_ ? *value_ : std::move(fallback); }

  friend bool operator==(const Value& a, const Value& b) = default;

 private:
  std::optional<T> value_;
};

// Conversions between field types and statement values.
inline SqlValue toSqlValue(const QString& v) { return v; }
inline SqlValue toSqlValue(qint64 v) { return v; }
inline SqlValue toSqlValue(double v) { return v; }
inline SqlValue toSqlValue(const std::optional<QString>& v) { return v ? SqlValue(*v) : SqlValue(); }

}  // namespace tarvo
