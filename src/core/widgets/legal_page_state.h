#pragma once

#include "core/pages/page_state.h"
#include "core/widgets/legal_page_policy.h"

#include <qcoro/qcorotask.h>

#include <QtQml/qqmlregistration.h>
#include <QList>
#include <QPointer>
#include <QUrl>

#include <chrono>
#include <memory>

class QNetworkAccessManager;
class QNetworkReply;

namespace tarvo {

class ThemeController;

// The state of the in-app page viewer (LegalPage.qml), opened with
//   Shell.router.openPage("LegalPage", {url: address, title: text})
// or AppRouter::pushPage from C++. It downloads the page itself (http or https only, at most 30 s and
// 2 MB, strict UTF-8; the status code is not examined, so a "not found" page is shown like any other),
// restyles it (rewriteLegalPageHtml) for the theme of the moment and hands it to the web view as `html`
// with the page address as base. A theme change while the first download runs starts a new download;
// only the newest one is shown, and results that arrive after the viewer closed are dropped. A failure
// becomes the page's error text (PageState::errorText), shown instead of the page. Navigations in the
// web view are decided by decideNavigation, resources by allowResource.
class LegalPageState : public PageState {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(QString url READ url WRITE setUrl NOTIFY urlChanged)
  Q_PROPERTY(QString title READ title WRITE setTitle NOTIFY titleChanged)
  Q_PROPERTY(bool loading READ loading NOTIFY loadingChanged)
  Q_PROPERTY(QString html READ html NOTIFY contentChanged)
  Q_PROPERTY(QUrl baseUrl READ baseUrl NOTIFY contentChanged)
  Q_PROPERTY(int contentSerial READ contentSerial NOTIFY contentChanged)
  Q_PROPERTY(bool firstPageFinished READ firstPageFinished NOTIFY firstPageFinishedChanged)

 public:
  static constexpr std::chrono::milliseconds kFetchTimeout{30000};
  // What the web view accepts as one page of HTML.
  static constexpr qint64 kMaxPageBytes = 2 * 1024 * 1024;
  // Redirects followed for one page before it is given up.
  static constexpr int kMaxRedirects = 10;

  // Resource kinds as the QML side passes them to allowResource.
  enum ResourceKind { ScriptResource = 0, StylesheetResource = 1, FontResource = 2, OtherResource = 3 };
  Q_ENUM(ResourceKind)
  // What decideNavigation answers.
  enum NavigationAnswer { Proceed = 0, Block = 1 };
  Q_ENUM(NavigationAnswer)

  explicit LegalPageState(QObject* parent = nullptr);
  ~LegalPageState() override;

  // The theme whose dark flag the download follows; by default the one of the engine that made the page
  // (a page state started from C++ sets it before start()).
  void setTheme(ThemeController* theme);

  QString url() const { return url_; }
  void setUrl(const QString& url);
  QString title() const { return title_; }
  void setTitle(const QString& title);
  bool loading() const { return loading_; }
  QString html() const { return html_; }
  QUrl baseUrl() const { return baseUrl_; }
  int contentSerial() const { return contentSerial_; }
  bool firstPageFinished() const { return firstPageFinished_; }

  // The web view asks before every navigation: Proceed or Block. Addresses that belong to the system
  // (mail, GitHub, App Store) are blocked here and handed to the URL opener without waiting; its failure
  // is ignored.
  Q_INVOKABLE int decideNavigation(const QString& address, bool mainFrame);
  // Whether the page may load a resource of that kind from the address.
  Q_INVOKABLE bool allowResource(const QUrl& address, int kind) const;
  // The web view reports that a page has finished loading (the first one ends the own-load exception),
  // or that loading the handed HTML failed (shown as the error while the first page has not finished).
  Q_INVOKABLE void pageFinished();
  Q_INVOKABLE void pageFailed(const QString& errorText);

  const LegalPageHosts& hosts() const { return hosts_; }

 signals:
  void urlChanged();
  void titleChanged();
  void loadingChanged();
  void contentChanged();
  void firstPageFinishedChanged();

 protected:
  // Takes the website's hosts from the settings, follows the theme while the first download runs and
  // starts the download from the event loop, once the page has set the address.
  void onReady() override;

 private:
  void startLoad();
  QCoro::Task<> fetchAndLoad(quint64 serial, bool dark);
  void fail(const QString& text);

  QString url_;
  QString title_;
  bool loading_ = true;
  QString html_;
  QUrl baseUrl_;
  int contentSerial_ = 0;
  bool firstPageFinished_ = false;
  bool ownLoadPending_ = false;

  LegalPageHosts hosts_;
  QPointer<ThemeController> theme_;
  std::shared_ptr<QNetworkAccessManager> network_;
  QList<QPointer<QNetworkReply>> replies_;
  quint64 loadSerial_ = 0;
};

}  // namespace tarvo
