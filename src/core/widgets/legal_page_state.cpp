#include "core/widgets/legal_page_state.h"

#include "core/pages/app_scope.h"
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

// Where a download may be redirected: the website, or the host (scheme, host and port) it was asked from;
// never from https down to http.
bool staysOnSite(const QUrl& target, const QUrl& asked, const LegalPageHosts& hosts) {
  if (!target.isValid()) return false;
  const QString scheme = target.scheme().toLower();
  if (scheme != QStringLiteral("http") && scheme != QStringLiteral("https")) return false;
  if (asked.scheme().toLower() == QStringLiteral("https") && scheme != QStringLiteral("https")) return false;
  if (isOnWebsite(target, hosts)) return true;
  return scheme == asked.scheme().toLower() && target.host().compare(asked.host(), Qt::CaseInsensitive) == 0 &&
         target.port() == asked.port();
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
  const LegalPageHosts hosts = hosts_;
  // Redirects are followed here, one request per hop, each checked before it is asked: only to the website
  // (or the page's own host), never from https down to http. A page from elsewhere would be shown, with its
  // scripts, as the website's. (Qt's own following of verified redirects can end a reply of two hops with
  // an interim status and no body.)
  QUrl current = address;
  QUrl offSite;
  QByteArray body;
  bool answered = false;
  bool tooLarge = false;
  bool tooManyRedirects = false;
  QNetworkReply::NetworkError error = QNetworkReply::NoError;
  QString errorString;
  for (int hop = 0;; ++hop) {
    QNetworkRequest request(current);
    request.setTransferTimeout(int(kFetchTimeout.count()));
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    QNetworkReply* reply = network->get(request);
    replies_.append(reply);
    auto large = std::make_shared<bool>(false);
    connect(reply, &QNetworkReply::downloadProgress, reply, [reply, large](qint64 received, qint64 total) {
      if (received > kMaxPageBytes || total > kMaxPageBytes) {
        *large = true;
        reply->abort();
      }
    });
    co_await reply;
    body = reply->readAll();
    const QVariant statusAttribute = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    answered = statusAttribute.isValid();
    error = reply->error();
    errorString = reply->errorString();
    tooLarge = *large;
    const int status = statusAttribute.toInt();
    const bool redirect = answered && status >= 300 && status < 400 && reply->hasRawHeader("Location");
    const QUrl next =
        redirect ? reply->url().resolved(QUrl(QString::fromUtf8(reply->rawHeader("Location")))) : QUrl();
    reply->deleteLater();
    if (self) {
      replies_.removeAll(nullptr);
      replies_.removeAll(QPointer<QNetworkReply>(reply));
    }
    if (!self || serial != self->loadSerial_) co_return;  // closed meanwhile, or a newer download runs
    if (!redirect) break;
    if (!staysOnSite(next, address, hosts)) {
      offSite = next;
      break;
    }
    if (hop + 1 >= kMaxRedirects) {
      tooManyRedirects = true;
      break;
    }
    current = next;
  }

  // The address the page really came from (after its redirects) is the base of its links.
  const QUrl finalAddress = current;
  if (!offSite.isEmpty()) {
    fail(QStringLiteral("The page moved off the website and is not shown: ") +
         offSite.toString(QUrl::RemoveUserInfo | QUrl::RemoveQuery | QUrl::RemoveFragment));
    co_return;
  }
  if (tooManyRedirects) {
    fail(QStringLiteral("The page was redirected more than %1 times and is not shown.").arg(kMaxRedirects));
    co_return;
  }
  if (tooLarge || body.size() > kMaxPageBytes) {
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
  baseUrl_ = finalAddress;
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
