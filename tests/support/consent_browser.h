#pragma once

#include "platform/url_opener/url_opener.h"

#include <QByteArray>
#include <QList>
#include <QNetworkAccessManager>
#include <QString>
#include <QUrl>

#include <optional>

namespace tarvo::testing {

struct Fetched {
  int status = 0;
  QByteArray body;
  QUrl location;
};

// One request as a browser makes it, redirects not followed; a form is posted url-encoded.
QCoro::Task<Fetched> fetch(QNetworkAccessManager& network, QUrl url, std::optional<QByteArray> form = std::nullopt);

// The hosted sign-in page's form as a person submits it: the page's port, state and provider carried over,
// the account typed in, "signin" pressed. It is posted to `hostedSignInAction(page)`.
QByteArray hostedSignInForm(const QUrl& page, const QString& email);
QUrl hostedSignInAction(const QUrl& page);

// The user's browser: opens the consent page it is given (the Google stand-in's), answers its form and
// follows Google's redirect to the application's listener, as a person clicking through would.
class ConsentBrowser final : public UrlOpener {
 public:
  enum class Answer {
    Allow,
    Deny,
    Stay,             // the page is left open: nothing comes back
    ForgedFirst,      // another page sends an answer with a made-up state before the real one arrives
    SwappedChallenge  // the code is bound to a challenge that is not the application's
  };

  Answer answer = Answer::Allow;
  QString email = QStringLiteral("planner-user@example.com");
  QList<QUrl> opened;
  std::optional<Fetched> listenerPage;  // what the application's listener showed
  std::optional<Fetched> forgedPage;
  QString code;  // the code Google handed to the listener

  // Waits for the page of the application's listener (it can come after the sign-in ended).
  bool sawListenerPage();

  QCoro::Task<bool> canLaunch(QUrl) override { co_return true; }
  QCoro::Task<bool> launch(QUrl url) override;
  // Answers a consent page (what launch does, unless the page is left open).
  QCoro::Task<> browse(QUrl url);

 private:
  QNetworkAccessManager network_;
};

}  // namespace tarvo::testing
