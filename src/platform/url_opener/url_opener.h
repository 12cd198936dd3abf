#pragma once

#include "platform/providers/provider_container.h"

#include <qcoro/qcorotask.h>

#include <QUrl>

#include <memory>

namespace tarvo {

// Opens addresses outside the application: web pages in the system's browser, "mailto:" in the mail
// program. Screens take it from urlOpenerProvider; tests override that with testing::FakeUrlOpener.
class UrlOpener {
 public:
  virtual ~UrlOpener() = default;
  // Whether the system can open the address (http, https and mailto on this desktop).
  virtual QCoro::Task<bool> canLaunch(QUrl url) = 0;
  // Opens it; false when nothing opened it. Errors of the opener itself are thrown.
  virtual QCoro::Task<bool> launch(QUrl url) = 0;
};

// Web pages: the desktop's opener (xdg-open), whose exit status is the answer (false when it failed, true
// when it succeeded or still runs after a few seconds), its output dropped. Everything else, and web pages
// where there is no xdg-open: the host's channel "tarvo/url_launcher" when the host registered it, the
// desktop services directly otherwise.
class SystemUrlOpener final : public UrlOpener {
 public:
  QCoro::Task<bool> canLaunch(QUrl url) override;
  QCoro::Task<bool> launch(QUrl url) override;
};

// The application's one UrlOpener (a SystemUrlOpener).
extern const Provider<std::shared_ptr<UrlOpener>> urlOpenerProvider;

}  // namespace tarvo
