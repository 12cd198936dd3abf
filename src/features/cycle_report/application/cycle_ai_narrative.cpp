/*
 * Turns the backend's JSON answer into a narrative by reading each key through one of two helpers.
 * The text helper is strict and throws on a wrong kind, while the list helper is lenient, so a
 * malformed list never costs the reader the whole narrative.
 */
#include "features/cycle_report/application/cycle_ai_narrative.h"

namespace tarvo {

namespace {

QString textField(const Json& map, const char* key) {
  const auto it = map.find(key);
  if (it == map.end() || it->is_null()) return {};
  if (!it->is_string()) throw NarrativeFormatError(QString::fromLatin1(key));
  return toQ(it->get<std::string>());
}

QString textForm(const Json& value) {
  // Strings are taken without their JSON quotes; other kinds use their JSON text, so the number 3
  // becomes "3".
  if (value.is_string()) return toQ(value.get<std::string>());
  return toQ(value.dump());
}

QStringList listField(const Json& map, const char* key) {
  const auto it = map.find(key);
  QStringList list;
  if (it == map.end() || !it->is_array()) return list;
  for (const Json& element : *it) list << textForm(element);
  return list;
}

}  // namespace

NarrativeFormatError::NarrativeFormatError(const QString& field)
    : std::runtime_error(
          (QStringLiteral("narrative field \"") + field + QStringLiteral("\" is not text")).toStdString()) {}

CycleAiNarrative CycleAiNarrative::fromJson(const Json& map) {
  // Checked first because the helpers look keys up with find() and compare against end(), which
  // needs an object.
  if (!map.is_object()) throw NarrativeFormatError(QStringLiteral("(answer)"));
  CycleAiNarrative n;
  n.summary = textField(map, "summary");
  n.timeInsight = textField(map, "timeInsight");
  n.sleepInsight = textField(map, "sleepInsight");
  n.suggestion = textField(map, "suggestion");
  n.closing = textField(map, "closing");
  n.reflectionThemes = listField(map, "reflectionThemes");
  n.strengths = listField(map, "strengths");
  n.overcame = listField(map, "overcame");
  return n;
}

}  // namespace tarvo
