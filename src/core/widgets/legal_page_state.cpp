#include "core/widgets/legal_page_state.h"

#include "app/app_scope.h"
#include "core/theme/theme_controller.h"
#include "platform/backend_config_provider.h"
#include "platform/run_detached.h"
#include "platform/url_opener/url_opener.h"

#include <qcoro/qcoronetworkreply.h>

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QQmlEngine>
#include <QStringDecoder>

namespace tarvo {
namespace {

// Hands an address to the system without waiting; the viewer ignores a failure there.
QCoro::Task<> openIgnoringFailure(std::shared_ptr<UrlOpener> opener, QUrl url) {
  try {
    co_await opener->launch(url);
  } catch (...) {
  }
}

PageResourceKind resourceKind(int kind) {
  switch (kind) {
    case LegalPageState::ScriptResource: return PageResourceKind::script;
    case LegalPageState::StylesheetResource: return PageResourceKind::stylesheet;
    case LegalPageState::FontResource: return PageResourceKind::font;
    default: return PageResourceKind::other;
  }
}

}  // namespace

LegalPageState::LegalPageState(QObject* parent)
    : PageState(parent), network_(std::make_shared<QNetworkAccessManager>()) {}

LegalPageState::~LegalPageState() {
  // Downloads still running end now; their results find the viewer gone and are dropped.
  for (const QPointer<QNetworkReply>& reply : std::as_const(replies_)) {
    if (reply) reply->abort();
  }
}

void LegalPageState::setTheme(ThemeController* theme) { theme_ = theme; }

void LegalPageState::setUrl(const QString& url) {
  if (url == url_) return;
  url_ = url;
  emit urlChanged();
}

void LegalPageState::setTitle(const QString& title) {
  if (title == title_) return;
  title_ = title;
  emit titleChanged();
}

void LegalPageState::onReady() {
  hosts_ = LegalPageHosts::fromConfig(*container().read(backendConfigProvider));
  if (!theme_) {
    if (QQmlEngine* engine = qmlEngine(this)) theme_ = AppScope::forEngine(engine)->theme();
  }
  if (theme_) {
    // The page is restyled for the theme of its download: a change while the first one runs starts over.
    connect(theme_, &ThemeController::darkChanged, this, [this] {
      if (loading_ && !hasError()) startLoad();
    });
  }
  // The page receives its address right after it is created: start once that has happened.
  QMetaObject::invokeMethod(this, &LegalPageState::startLoad, Qt::QueuedConnection);
}

void LegalPageState::startLoad() {
  const bool dark = theme_ && theme_->dark();
  runGuarded(fetchAndLoad(++loadSerial_, dark), QStringLiteral("LegalPage._fetchAndLoad"));
}

QCoro::Task<> LegalPageState::fetchAndLoad(quint64 serial, bool dark) {
  QPointer<LegalPageState> self(this);
  const QUrl address(url_, QUrl::StrictMode);
  const QString scheme = address.scheme().toLower();
  if (url_.trimmed().isEmpty()) {
    fail(QStringLiteral("No address for this page: the website's base address is not configured."));
    co_return;
  }
  if (!address.isValid() || (scheme != QStringLiteral("http") && scheme != QStringLiteral("https")) ||
      address.host().isEmpty()) {
    fail(QStringLiteral("Only http and https pages can be shown: ") + url_);
    co_return;
  }

  // The manager stays alive with this download even when the viewer closes meanwhile.
  std::shared_ptr<QNetworkAccessManager> network = network_;
  QNetworkRequest request(address);
  request.setTransferTimeout(int(kFetchTimeout.count()));
  request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
  QNetworkReply* reply = network->get(request);
  replies_.append(reply);
  auto tooLarge = std::make_shared<bool>(false);
  connect(reply, &QNetworkReply::downloadProgress, reply, [reply, tooLarge](qint64 received, qint64 total) {
    if (received > kMaxPageBytes || total > kMaxPageBytes) {
      *tooLarge = true;
      reply->abort();
    }
  });
  co_await reply;
  const QByteArray body = reply->readAll();
  const bool answered = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).isValid();
  const QNetworkReply::NetworkError error = reply->error();
  const QString errorString = reply->errorString();
  reply->deleteLater();

  if (!self || serial != self->loadSerial_) co_return;  // closed meanwhile, or a newer download runs
  replies_.removeAll(nullptr);
  replies_.removeAll(QPointer<QNetworkReply>(reply));

  if (*tooLarge || body.size() > kMaxPageBytes) {
    fail(QStringLiteral("The page is larger than 2 MB and cannot be shown."));
    co_return;
  }
  if (!answered) {
    fail(error == QNetworkReply::OperationCanceledError
             ? QStringLiteral("The website did not answer within 30 seconds.")
             : errorString);
    co_return;
  }
  QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
  const QString text = decoder(body);
  if (decoder.hasError()) {
    fail(QStringLiteral("The page is not valid UTF-8 text."));
    co_return;
  }

  html_ = rewriteLegalPageHtml(text, dark);
  baseUrl_ = address;
  ++contentSerial_;
  ownLoadPending_ = !firstPageFinished_;
  emit contentChanged();
  if (loading_) {
    loading_ = false;
    emit loadingChanged();
  }
}

void LegalPageState::fail(const QString& text) {
  setErrorText(text);
  if (loading_) {
    loading_ = false;
    emit loadingChanged();
  }
}

int LegalPageState::decideNavigation(const QString& address, bool mainFrame) {
  // The viewer's own page arrives as the HTML it handed over, before the first page has finished.
  const bool ownLoad =
      mainFrame && ownLoadPending_ && !firstPageFinished_ && address.startsWith(QStringLiteral("data:text/html"));
  if (ownLoad) ownLoadPending_ = false;
  const LinkDecision decision = decideLegalPageNavigation(address, mainFrame, ownLoad, hosts_);
  if (decision.action == LinkAction::openExternally && isReady()) {
    runDetached(openIgnoringFailure(container().read(urlOpenerProvider), decision.externalUrl),
                QStringLiteral("LegalPage.openExternally"));
  }
  return decision.action == LinkAction::proceed ? Proceed : Block;
}

bool LegalPageState::allowResource(const QUrl& address, int kind) const {
  return allowLegalPageResource(address, resourceKind(kind), hosts_);
}

void LegalPageState::pageFinished() {
  if (firstPageFinished_) return;
  firstPageFinished_ = true;
  ownLoadPending_ = false;
  emit firstPageFinishedChanged();
}

void LegalPageState::pageFailed(const QString& errorText) {
  if (firstPageFinished_) return;
  fail(errorText.isEmpty() ? QStringLiteral("The page could not be shown.") : errorText);
}

}  // namespace tarvo
