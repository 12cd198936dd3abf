#pragma once

#include "platform/json.h"

#include <QDateTime>
#include <QString>

#include <optional>
#include <stdexcept>

namespace tarvo {

// A field of a stored map held a value of another type than the record expects (a number where text is
// expected, a real number where an integer is expected, a map where a list is expected, ...).
class MapTypeError : public std::runtime_error {
 public:
  MapTypeError(const QString& key, const QString& expected, const Json& found);
  const QString& key() const { return key_; }

 private:
  QString key_;
};

// Readers of one field of a map. A missing key or a null value gives nothing; a value of another type
// throws MapTypeError.
namespace mapfield {

QString describeType(const Json& value);
// A document's data must be a map (null reads as an empty map); anything else throws MapTypeError.
void requireMap(const Json& map);
std::optional<QString> text(const Json& map, const char* key);
std::optional<int> integer(const Json& map, const char* key);
std::optional<Json> list(const Json& map, const char* key);
// A number as a whole number, a real number cut toward zero; another type, a number that is not finite or
// one outside the 64-bit range throws MapTypeError.
std::optional<qint64> truncatedInteger(const Json& map, const char* key);
// truncatedInteger for a value the records hold as a 32-bit integer (a priority, a cycle index): a result
// outside that range throws MapTypeError as well.
std::optional<int> truncatedInt32(const Json& map, const char* key);
// Any finite number as a real number; another type, NaN or an infinity throws MapTypeError.
std::optional<double> real(const Json& map, const char* key);
// Text read with the lenient ISO-8601 reader; text that does not parse gives nothing as well.
std::optional<QDateTime> isoDateTime(const Json& map, const char* key);

}  // namespace mapfield
}  // namespace tarvo
