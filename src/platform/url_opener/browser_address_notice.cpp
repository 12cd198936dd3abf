/*
 * Keeps a single address as encoded text, where empty text means hidden; a newer address replaces
 * the older, and one signal announces each change of state.
 */
#include "platform/url_opener/browser_address_notice.h"

#include <QClipboard>
#include <QGuiApplication>

namespace tarvo {

BrowserAddressNotice::BrowserAddressNotice(QObject* parent) : QObject(parent) {}

void BrowserAddressNotice::show(const QUrl& address) {
  address_ = address.toString(QUrl::FullyEncoded);
  // The new address has not been copied, even if the previous one was.
  copied_ = false;
  emit changed();
}

void BrowserAddressNotice::clear(const QUrl& address) {
  // Encoded exactly as when shown, or equal addresses could differ as text. A hidden notice
  // returns early and emits nothing.
  if (address_.isEmpty() || address_ != address.toString(QUrl::FullyEncoded)) return;
  dismiss();
}

void BrowserAddressNotice::copy() {
  if (address_.isEmpty()) return;
  if (QClipboard* clipboard = QGuiApplication::clipboard()) clipboard->setText(address_);
  copied_ = true;
  emit changed();
}

void BrowserAddressNotice::dismiss() {
  address_.clear();
  copied_ = false;
  emit changed();
}

const Provider<std::shared_ptr<BrowserAddressNotice>> browserAddressNoticeProvider(
    QStringLiteral("browserAddressNoticeProvider"), [](Ref&) { return std::make_shared<BrowserAddressNotice>(); });

}  // namespace tarvo
