#pragma once

#include "platform/json.h"

#include <QString>
#include <QStringList>

#include <stdexcept>

namespace tarvo {

// An answer field of the narrative had a kind that cannot be read as text.
class NarrativeFormatError : public std::runtime_error {
 public:
  explicit NarrativeFormatError(const QString& field);
};

// The narrative the backend writes about a cycle. Texts and lists are never missing (empty instead).
struct CycleAiNarrative {
  QString summary;
  QString timeInsight;
  QString sleepInsight;
  QStringList reflectionThemes;
  QStringList strengths;
  QStringList overcame;
  QString suggestion;
  QString closing;

  // Text fields: absent or null give "", text is taken as is, anything else throws NarrativeFormatError.
  // List fields: a list gives the text form of each element; anything else gives an empty list.
  static CycleAiNarrative fromJson(const Json& map);

  bool operator==(const CycleAiNarrative&) const = default;
};

}  // namespace tarvo
