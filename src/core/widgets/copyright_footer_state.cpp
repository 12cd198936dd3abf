/*
 * Builds the footer's labels, page addresses and notice for Korean or English and serves them to
 * QML from one stored value. The constructor fills it with defaults; componentComplete looks up
 * the engine's container, and attach subscribes to the locale, so that a change runs refresh.
 * openTerms and openPrivacy send the stored address through a detached task and do nothing until a
 * container is attached.
 */
#include "core/widgets/copyright_footer_state.h"

#include "core/locale/locale_provider.h"
#include "core/pages/app_scope.h"
#include "platform/backend_config_provider.h"
#include "platform/run_detached.h"
#include "platform/url_opener/url_opener.h"

#include <QQmlEngine>

namespace tarvo {

CopyrightFooterContent copyrightFooterContent(const BackendConfig& config, bool isKorean) {
  CopyrightFooterContent c;
  c.termsLabel = isKorean ? QStringLiteral("이용약관") : QStringLiteral("Terms of Service");
  c.termsUrl = config.websitePage(isKorean ? QStringLiteral("terms_ko.html") : QStringLiteral("terms_en.html"));
  c.privacyLabel = isKorean ? QStringLiteral("개인정보처리방침") : QStringLiteral("Privacy Policy");
  c.privacyUrl = config.websitePage(isKorean ? QStringLiteral("privacy_ko.html") : QStringLiteral("privacy_en.html"));
  c.notice = config.footerNotice.forLanguage(isKorean);
  return c;
}

CopyrightFooterState::CopyrightFooterState(QObject* parent) : QObject(parent) {
  // Gives the getters Korean texts from a default config until attach runs.
  content_ = copyrightFooterContent(BackendConfig(), true);
}

CopyrightFooterState::~CopyrightFooterState() = default;

void CopyrightFooterState::componentComplete() {
  if (!qmlEngine(this)) return;
  try {
    attach(AppScope::containerFor(this));
  } catch (const std::logic_error&) {
    // Shown before the application has started: the default texts, and links that open nothing.
  }
}

void CopyrightFooterState::attach(ProviderContainer& container) {
  // Must be set before refresh, which returns early on null. The container is not owned.
  container_ = &container;
  localeSubscription_ = container.listen(localeProvider, [this] { refresh(); });
  refresh();
}

void CopyrightFooterState::refresh() {
  if (!container_) return;
  const bool isKorean = container_->read(localeProvider) == QStringLiteral("ko");
  CopyrightFooterContent next = copyrightFooterContent(*container_->read(backendConfigProvider), isKorean);
  // A change between two locales other than "ko" gives equal content, so no signal is sent.
  if (next == content_) return;
  content_ = std::move(next);
  emit contentChanged();
}

void CopyrightFooterState::openTerms() { open(content_.termsUrl); }
void CopyrightFooterState::openPrivacy() { open(content_.privacyUrl); }

void CopyrightFooterState::open(const QUrl& url) {
  if (!container_) return;
  runDetached(launchUrl(container_->read(urlOpenerProvider), url), QStringLiteral("CopyrightFooter._launchUrl"));
}

// Takes both arguments by value: the task can still be suspended when refresh replaces content_.
QCoro::Task<> CopyrightFooterState::launchUrl(std::shared_ptr<UrlOpener> opener, QUrl url) {
  const bool can = co_await opener->canLaunch(url);
  if (can) co_await opener->launch(url);
}

}  // namespace tarvo
