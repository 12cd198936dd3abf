#pragma once

// The address a sign-in waits on when the browser could not be opened: shown over every page with a copy
// button, so that pasting it into a browser by hand still completes the sign-in (its wait goes on). The
// address holds the sign-in's state, so it is only ever shown here, never written to the output or the log.
//
// Usage (C++, a browser sign-in): notice->show(address) when UrlOpener::launch answered false, and
// notice->clear(address) when that sign-in has ended, however it ended.
// Usage (QML): the root element places `BrowserAddressPanel { noticeState: Shell.browserAddress }` once.

#include "platform/providers/provider_container.h"

#include <QtQml/qqmlregistration.h>
#include <QObject>
#include <QString>
#include <QUrl>

#include <memory>

namespace tarvo {

class BrowserAddressNotice : public QObject {
  Q_OBJECT
  QML_ANONYMOUS
  Q_PROPERTY(bool showing READ showing NOTIFY changed)
  Q_PROPERTY(QString address READ address NOTIFY changed)
  Q_PROPERTY(bool copied READ copied NOTIFY changed)

 public:
  explicit BrowserAddressNotice(QObject* parent = nullptr);

  void show(const QUrl& address);
  // Hides the notice when it still shows `address` (a later sign-in's address stays).
  void clear(const QUrl& address);

  bool showing() const { return !address_.isEmpty(); }
  QString address() const { return address_; }
  bool copied() const { return copied_; }

  // Puts the address on the clipboard.
  Q_INVOKABLE void copy();
  // Hides the notice (the sign-in still waits).
  Q_INVOKABLE void dismiss();

 signals:
  void changed();

 private:
  QString address_;
  bool copied_ = false;
};

// The application's one notice.
extern const Provider<std::shared_ptr<BrowserAddressNotice>> browserAddressNoticeProvider;

}  // namespace tarvo
