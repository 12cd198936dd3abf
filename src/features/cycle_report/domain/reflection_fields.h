#pragma once

#include <QString>
#include <QStringList>

namespace tarvo {

// The six evening-reflection fields of the day view, always handled in this order.
const QStringList& reflectionFieldKeys();
// Position of a field key in that order, or -1 for any other key.
int reflectionFieldIndex(const QString& fieldKey);
// The weekly-template key of a field on weekday 1 (Monday) .. 7: "day_3_reflection_thanks".
QString reflectionTemplateKey(int weekday, const QString& fieldKey);

}  // namespace tarvo
