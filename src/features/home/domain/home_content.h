#pragma once

// What the home screen shows that does not depend on the user: its navigation tiles, the steps of "How It
// Works", the sample routines, the fixed texts in both languages, and the addresses it opens.

#include "platform/backend_config.h"

#include <QColor>
#include <QList>
#include <QString>
#include <QUrl>
#include <QVariantMap>

#include <optional>

namespace tarvo {

// A text in both languages.
struct HomeText {
  QString ko;
  QString en;
  const QString& get(bool isKorean) const { return isKorean ? ko : en; }
};

struct HomeNavItem {
  QString icon;  // icon font name
  HomeText label;
  HomeText description;
  QString route;
  QColor accent;
};

// The five navigation tiles in order: plan, cycle setup, planner (today's day view), statistics, strategy week.
const QList<HomeNavItem>& homeNavItems();

struct HomeStep {
  QString number;
  QString icon;
  HomeText title;
  HomeText description;
};

// The six steps of "How It Works".
const QList<HomeStep>& homeSteps();

struct InspirationSample {
  QString slugEn;
  QString slugKo;
  QString icon;
  QColor accent;
  HomeText title;
  HomeText description;
};

// The five read-only sample routines in order.
const QList<InspirationSample>& inspirationSamples();

// "/demo?persona=" + the Korean slug (isKorean) or the English one.
QString sampleLocation(const InspirationSample& sample, bool isKorean);

// The user guide and the developer page on the website: the base, the file name ("manual_ko.html" /
// "manual_en.html", "developer.html" / "developer_en.html") and "?theme=dark" or "?theme=light". Empty when
// no website is configured.
QUrl manualAddress(const BackendConfig& config, bool isKorean, bool dark);
QUrl developerAddress(const BackendConfig& config, bool isKorean, bool dark);
// The viewer titles of the two pages.
QString manualTitle(bool isKorean);
QString developerTitle(bool isKorean);

// The sync error banner's message: always the fixed Korean text in Korean; in English the state's error
// message, or "Cloud sync needs repair before planner data is safe." when it has none.
QString syncErrorBannerText(bool isKorean, const std::optional<QString>& errorMessage);

// The screen's texts by name (tooltips, section labels, hero lines, card texts, dialog and menu texts,
// and the deployment's line under the developer link); "wayChips" is a list.
QVariantMap homeTexts(bool isKorean, const BackendConfig& config);

}  // namespace tarvo
