// The URL opener: the host's channel when the host serves it, and the rule of what the desktop opens.

#include "platform/url_opener/url_opener.h"
#include "platform/runtime/channels.h"
#include "platform/runtime/url_launcher.h"
#include "support/async.h"
#include "support/qt_printers.h"

#include <gtest/gtest.h>

#include <QVariantMap>

namespace tarvo {
namespace {

TEST(UrlOpenerTest, TheDesktopOpensWebAndMailAddressesOnly) {
  struct Case {
    const char* url;
    bool can;
  };
  for (const Case c :
       {Case{"https://tarvo.example/terms_ko.html", true}, Case{"http://127.0.0.1:4000/x", true},
        Case{"mailto:help@tarvo.example", true}, Case{"HTTPS://TARVO.EXAMPLE/", true}, Case{"mailto:", false},
        Case{"https://", false}, Case{"file:///etc/passwd", false}, Case{"javascript:alert(1)", false},
        Case{"tarvoplanner://today", false}, Case{"terms_ko.html", false}, Case{"", false}}) {
    SCOPED_TRACE(c.url);
    EXPECT_EQ(runtime::canLaunchUrl(QUrl(QString::fromUtf8(c.url))), c.can);
  }
  EXPECT_FALSE(runtime::launchUrl(QUrl("file:///etc/passwd"))) << "refused before the desktop is asked";
}

TEST(UrlOpenerTest, GoesThroughTheHostsChannelWhenItIsThere) {
  QList<QPair<QString, QVariant>> received;
  runtime::registerChannel(runtime::kUrlLauncherChannel, [&](const QString& method, const QVariant& arguments) {
    received << qMakePair(method, arguments);
    return QVariant(method == QStringLiteral("canLaunch"));
  });
  SystemUrlOpener opener;
  EXPECT_TRUE(testing::await(opener.canLaunch(QUrl("https://tarvo.example/a b"))));
  EXPECT_FALSE(testing::await(opener.launch(QUrl("file:///x"))));
  runtime::unregisterChannel(runtime::kUrlLauncherChannel);

  ASSERT_EQ(received.size(), 2);
  EXPECT_EQ(received[0].first, "canLaunch");
  EXPECT_EQ(received[0].second.toMap().value("url").toString(), "https://tarvo.example/a%20b");
  EXPECT_EQ(received[1].first, "launch");
  EXPECT_EQ(received[1].second.toMap().value("url").toString(), "file:///x");

  // Without the channel the desktop's own rule answers.
  EXPECT_FALSE(testing::await(opener.canLaunch(QUrl("file:///x"))));
  EXPECT_TRUE(testing::await(opener.canLaunch(QUrl("https://tarvo.example/"))));
}

}  // namespace
}  // namespace tarvo
