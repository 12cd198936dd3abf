#pragma once

#include "platform/url_opener/url_opener.h"

#include <QList>
#include <QString>
#include <QUrl>

#include <stdexcept>

namespace tarvo::testing {

// A URL opener that opens nothing and remembers what it was asked, in order:
//   urlOpenerProvider.overrideWithValue(std::shared_ptr<UrlOpener>(opener))
// `canOpen` is its answer to canLaunch; with `failLaunch` set, launch throws std::runtime_error; with
// `noBrowser` set, launch answers false (the desktop's opener found no browser).
class FakeUrlOpener final : public UrlOpener {
 public:
  struct Call {
    QString method;  // "canLaunch" or "launch"
    QUrl url;
    bool operator==(const Call&) const = default;
  };

  QCoro::Task<bool> canLaunch(QUrl url) override {
    calls << Call{QStringLiteral("canLaunch"), url};
    co_return canOpen;
  }
  QCoro::Task<bool> launch(QUrl url) override {
    calls << Call{QStringLiteral("launch"), url};
    if (failLaunch) throw std::runtime_error("the system could not open the address");
    co_return !noBrowser;
  }

  // The addresses handed to launch, in order.
  QList<QUrl> launched() const {
    QList<QUrl> urls;
    for (const Call& c : calls) {
      if (c.method == QStringLiteral("launch")) urls << c.url;
    }
    return urls;
  }

  bool canOpen = true;
  bool failLaunch = false;
  bool noBrowser = false;
  QList<Call> calls;
};

}  // namespace tarvo::testing
