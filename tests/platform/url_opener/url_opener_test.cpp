// The URL opener: the host's channel when the host serves it, and the rule of what the desktop opens.

#include "platform/url_opener/url_opener.h"
#include "platform/runtime/channels.h"
#include "platform/runtime/url_launcher.h"
#include "support/async.h"
#include "support/qt_printers.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>
#include <QVariantMap>

#include <csignal>

#include <unistd.h>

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
  // Done before the ASSERT, which leaves the test when it fails: the handler refers to the local
  // `received` and must not stay registered beyond it.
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

// The desktop's opener decides: its exit status is the answer, and what it prints (its error repeats the
// whole address, state included) reaches neither this program's output nor its error output.
TEST(UrlOpenerTest, AWebAddressIsOpenedByTheDesktopsOpenerWhoseFailureIsTheAnswerAndWhoseOutputIsDropped) {
  QTemporaryDir bin;
  const QByteArray savedPath = qgetenv("PATH");
  struct Case {
    const char* name;
    const char* script;
    bool opened;
  };
  // The exit status decides the first two cases. In the third, `exec` keeps the shell's process
  // number, so the number written to `pid` is that of the sleeping process, and launch() has to
  // answer while it still runs.
  const Case cases[] = {
      {"no browser", "echo \"xdg-open: no method available for opening '$1'\" >&2; echo \"$1\"; exit 3", false},
      {"a browser took it", "echo \"opening $1\"; exit 0", true},
      {"the opener still runs the browser", "echo $$ >\"$(dirname \"$0\")/pid\"; echo \"$1\" >&2; exec sleep 30", true},
  };
  const QUrl address("http://127.0.0.1:9/auth_callback.html?port=1&state=state-secret-1234&provider=google.com");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    QFile opener(bin.filePath("xdg-open"));
    ASSERT_TRUE(opener.open(QIODevice::WriteOnly | QIODevice::Truncate));
    opener.write(QByteArray("#!/bin/sh\n") + c.script + "\n");
    // Closed before it is run, because Linux refuses to execute a file that is still open for
    // writing.
    opener.close();
    opener.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    // The folder goes in front, so this xdg-open is found first, while the scripts still find
    // `dirname` and `sleep` further along.
    qputenv("PATH", bin.path().toUtf8() + ":" + savedPath);
    // This program's own output and error output, into a file while the opener runs.
    QTemporaryDir outputDir;
    const QString outputFile = outputDir.filePath("output");
    // Text already buffered goes to the real output now; otherwise it would be flushed into the
    // file later.
    fflush(stdout);
    fflush(stderr);
    // The descriptors themselves are redirected, not just the C streams, because a child process
    // inherits descriptors 1 and 2 and its output would otherwise bypass the file.
    const int savedOut = ::dup(1);
    const int savedErr = ::dup(2);
    QFile sink(outputFile);
    ASSERT_TRUE(sink.open(QIODevice::WriteOnly));
    ::dup2(sink.handle(), 1);
    ::dup2(sink.handle(), 2);
    SystemUrlOpener systemOpener;
    const bool opened = testing::await(systemOpener.launch(address));
    // Flushed while the file is still in place, so anything this program printed during the launch
    // is checked as well.
    fflush(stdout);
    fflush(stderr);
    ::dup2(savedOut, 1);
    ::dup2(savedErr, 2);
    ::close(savedOut);
    ::close(savedErr);
    qputenv("PATH", savedPath);
    EXPECT_EQ(opened, c.opened);
    QFile written(outputFile);
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    // All three scripts print the address they are given, so the state would be in the file if
    // their output were passed on.
    EXPECT_FALSE(written.readAll().contains("state-secret-1234"));
    // The opener left running is ended here.
    QFile pid(bin.filePath("pid"));
    // Just the third script writes this file. It is removed after use so that its number is not
    // read again.
    if (pid.open(QIODevice::ReadOnly)) {
      ::kill(pid_t(pid.readAll().trimmed().toLongLong()), SIGTERM);
      pid.close();
      pid.remove();
    }
  }
}

}  // namespace
}  // namespace tarvo
