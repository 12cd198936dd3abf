#pragma once

#include "platform/backend_config.h"
#include "platform/json.h"

#include <QDate>
#include <QDateTime>
#include <QList>
#include <QString>

namespace tarvo::standin {

// One demo persona as the backend knows it: the account and how to fill it.
struct DemoPersona {
  QString slug;
  QString displayName;
  QString uid;
  QString email;
  bool korean = false;
};

// The ten personas in table order, with the account ids and addresses of the deployment settings.
QList<DemoPersona> demoPersonas(const BackendConfig& config);
// The persona of a slug (exact), or nullptr.
const DemoPersona* findPersona(const QList<DemoPersona>& personas, const QString& slug);

// One document of the sample account, by its path under the store root ("users/uid/...").
struct DemoDocument {
  QString path;
  Json fields;
};

// The sample planner of a persona in the cloud layout: the user document, the cycles that the twelve
// weeks up to the week of `today` touch, the weekly templates of those weeks, the time blocks of every day
// up to the end of this week, the sleep of every day before today, and the review of a cycle whose
// strategy week has begun. The same persona and day always give the same documents (stamps aside).
QList<DemoDocument> demoDocuments(const DemoPersona& persona, const QDate& today, const QDateTime& seededAt);

}  // namespace tarvo::standin
