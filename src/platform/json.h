#pragma once

#include <nlohmann/json.hpp>

#include <QString>

namespace tarvo {

// Every stored map and payload keeps its keys in insertion order (Qt's JSON types sort them).
using Json = nlohmann::ordered_json;

inline std::string toStd(const QString& s) { return s.toStdString(); }

// Whether two values are equal as data: maps compare by their keys and values whatever the order of the
// keys (the cloud store gives them back sorted), numbers by value (1 and 1.0 are equal).
bool sameJson(const Json& a, const Json& b);
inline QString toQ(const std::string& s) { return QString::fromStdString(s); }

}  // namespace tarvo
