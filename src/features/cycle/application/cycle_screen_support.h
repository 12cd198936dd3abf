#pragma once

// What the cycle, plan and review screens share beyond their navigation (CycleNavigation): the language
// of the texts, the notice after a failed save, and the properties of the navigation card
// (CycleNavCard.qml).

#include "features/cycle/domain/cycle_navigation.h"
#include "platform/providers/provider_container.h"

#include <QtQml/qqmlregistration.h>
#include <QObject>
#include <QString>

namespace tarvo {

bool prefersKorean(ProviderContainer& container);
// "저장에 실패했습니다. 다시 시도해주세요." / "Save failed. Please try again." for 6 s on the message bar.
void showSaveFailed(ProviderContainer& container);

// The navigation card's view of a screen's shown cycle.
class CycleNavState : public QObject {
  Q_OBJECT
  QML_ANONYMOUS
  Q_PROPERTY(QString title READ title NOTIFY changed)
  // "1/5 – 4/5"
  Q_PROPERTY(QString range READ range NOTIFY changed)
  // "W3 / 13", empty when the current week lies outside the shown cycle.
  Q_PROPERTY(QString weekLabel READ weekLabel NOTIFY changed)
  Q_PROPERTY(int currentWeekNum READ currentWeekNum NOTIFY changed)

 public:
  explicit CycleNavState(const CycleNavigation& nav, QObject* parent = nullptr) : QObject(parent), nav_(nav) {}

  void set(const CycleNavigation& nav) {
    if (nav == nav_) return;
    nav_ = nav;
    emit changed();
  }
  const CycleNavigation& navigation() const { return nav_; }
  QString title() const { return nav_.title(); }
  QString range() const { return nav_.rangeLabel(); }
  QString weekLabel() const { return nav_.weekLabel(); }
  int currentWeekNum() const { return nav_.currentWeekNum(); }

 signals:
  void changed();

 private:
  CycleNavigation nav_;
};

}  // namespace tarvo
