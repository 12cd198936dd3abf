#pragma once

// AfterFirstFrame: says when the first frame with its page on screen has been shown, so that what cannot be
// seen yet (the landing page's sections below the hero, the day page's cards below the first screenful) is
// made after that frame instead of delaying it, and what may wait (home's search index) starts then.
//
//   AfterFirstFrame { id: firstFrame }
//   Loader { active: firstFrame.passed; asynchronous: true; ... }
//
// A page that shows its content a little later counts from then: AfterFirstFrame { armed: contentShown }.

#include <QtQml/qqmlregistration.h>
#include <QQuickItem>

#include <atomic>

namespace tarvo {

class AfterFirstFrame : public QQuickItem {
  Q_OBJECT
  QML_ELEMENT
  // True from the first frame on screen that was drawn with this item in its window while armed.
  Q_PROPERTY(bool passed READ passed NOTIFY passedChanged)
  // Whether frames count (true unless bound otherwise).
  Q_PROPERTY(bool armed READ armed WRITE setArmed NOTIFY armedChanged)

 public:
  explicit AfterFirstFrame(QQuickItem* parent = nullptr);
  bool passed() const { return passed_; }
  bool armed() const { return armed_; }
  void setArmed(bool armed);

 signals:
  void passedChanged();
  void armedChanged();

 protected:
  void itemChange(ItemChange change, const ItemChangeData& value) override;

 private:
  void watch(QQuickWindow* window);

  bool passed_ = false;
  std::atomic<bool> armed_ = true;
  QMetaObject::Connection syncConnection_;
  QMetaObject::Connection frameConnection_;
};

}  // namespace tarvo
