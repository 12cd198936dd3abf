/*
 * Holds the fixed order of the reflection fields and derives positions and template keys from it.
 * The position doubles as an index elsewhere, so reordering the list changes which field an index
 * means.
 */
#include "features/cycle_report/domain/reflection_fields.h"

namespace tarvo {

const QStringList& reflectionFieldKeys() {
  static const QStringList keys = {QStringLiteral("reflection_affirmation"), QStringLiteral("reflection_thanks"),
                                   QStringLiteral("reflection_wins"),        QStringLiteral("reflection_choice"),
                                   QStringLiteral("reflection_next"),        QStringLiteral("reflection_growth")};
  return keys;
}

int reflectionFieldIndex(const QString& fieldKey) { return int(reflectionFieldKeys().indexOf(fieldKey)); }

// The weekday is not checked against 1..7.
QString reflectionTemplateKey(int weekday, const QString& fieldKey) {
  return QStringLiteral("day_%1_").arg(weekday) + fieldKey;
}

}  // namespace tarvo
