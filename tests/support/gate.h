#pragma once

#include <QObject>

namespace tarvo::testing {

// Opens when the test says so; what it holds awaits `opened` (a public signal: the coroutine library's
// signal awaiter must not be handed a private one such as QTimer::timeout or QObject::objectNameChanged,
// whose hidden argument reaches it as a null reference).
class Gate final : public QObject {
  Q_OBJECT
 public:
  void open() {
    opened_ = true;
    emit opened();
  }
  bool isOpen() const { return opened_; }
 signals:
  void opened();

 private:
  bool opened_ = false;
};

}  // namespace tarvo::testing
