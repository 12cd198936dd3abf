#pragma once

// The statuses of a section item (weekly boxes, the day's Actions, habit rows): the symbol its marker
// shows, the width of the marker's ring and its labels, in the order of the status picker.
//
// C++: sectionStatusInfo("done").symbol == "x"; sectionStatuses() for the picker's rows.
// QML: the singleton `SectionStatus` (SectionStatus.symbol(status), .ringWidth(status),
// .label(status, Shell.isKorean), .statuses), read by StatusMarker.qml and StatusPicker.qml.

#include <QtQml/qqmlregistration.h>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

class QQmlEngine;
class QJSEngine;

namespace tarvo {

struct SectionStatusInfo {
  QString status;
  QString symbol;  // empty: no symbol
  double ringWidth = 1.0;
  QString koreanLabel;
  QString englishLabel;

  QString label(bool isKorean) const { return isKorean ? koreanLabel : englishLabel; }
};

// "none", "important", "important_done", "done", "in_progress", "canceled", "deferred".
const QList<SectionStatusInfo>& sectionStatuses();
// Any other text shows no symbol, a 1 px ring and the label "기본" / "Default".
SectionStatusInfo sectionStatusInfo(const QString& status);

class SectionStatusCatalog : public QObject {
  Q_OBJECT
  QML_NAMED_ELEMENT(SectionStatus)
  QML_SINGLETON
  Q_PROPERTY(QStringList statuses READ statuses CONSTANT)

 public:
  explicit SectionStatusCatalog(QObject* parent = nullptr) : QObject(parent) {}

  QStringList statuses() const;
  Q_INVOKABLE QString symbol(const QString& status) const { return sectionStatusInfo(status).symbol; }
  Q_INVOKABLE double ringWidth(const QString& status) const { return sectionStatusInfo(status).ringWidth; }
  Q_INVOKABLE QString label(const QString& status, bool isKorean) const {
    return sectionStatusInfo(status).label(isKorean);
  }
};

}  // namespace tarvo
