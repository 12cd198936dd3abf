#pragma once

#include <nlohmann/json.hpp>

#include <QString>

namespace tarvo {

// Every stored map and payload keeps its keys in insertion order (Qt's JSON types sort them).
using Json = nlohmann::ordered_json;

inline std::string toStd(const QString& s) { return s.toStdString(); }
inline QString toQ(const std::string& s) { return QString::fromStdString(s); }

}  // namespace tarvo
