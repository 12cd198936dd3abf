// tarvo-preview-capture: takes the landing page's screen previews from the real application. It starts the
// application's root element as the host does, on a clock set to the chosen day, opens the demo of a
// persona against the local backend (scripts/capture-previews starts it), and grabs each pictured screen in
// the light and the dark theme into a folder. The set is written only when every picture was taken and
// the whole set keeps within its size budget.

#include "preview_plan.h"

#include "core/pages/app_scope.h"
#include "platform/clock_provider.h"
#include "platform/router/app_router.h"
#include "platform/run_detached.h"

#include <qcoro/qcorotimer.h>

#include <QCommandLineParser>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickView>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <optional>

namespace tarvo::previews {
namespace {

using namespace std::chrono_literals;

struct Options {
  QDateTime start;
  QString persona;
  QString outFolder;
};

void say(const QString& line) {
  std::printf("preview-capture: %s\n", qUtf8Printable(line));
  std::fflush(stdout);
}

// Items below `item` (itself included) named `name`, in tree order.
void collectNamed(QQuickItem* item, const QString& name, QList<QQuickItem*>& out) {
  if (item->objectName() == name) out << item;
  for (QQuickItem* child : item->childItems()) collectNamed(child, name, out);
}

bool shownWithParents(const QQuickItem* item) {
  for (const QQuickItem* p = item; p; p = p->parentItem()) {
    if (!p->isVisible() || p->opacity() <= 0) return false;
  }
  return true;
}

// Items of a loading state on screen: a screen's own "…Loading" item or a running busy indicator.
bool showsLoading(QQuickItem* item) {
  if (!item->isVisible() || item->opacity() <= 0) return false;
  const QString name = item->objectName();
  if (name.endsWith(QStringLiteral("Loading")) || name.endsWith(QStringLiteral("loading"))) return true;
  if (item->inherits("QQuickBusyIndicator") && item->property("running").toBool()) return true;
  for (QQuickItem* child : item->childItems()) {
    if (showsLoading(child)) return true;
  }
  return false;
}

class Capture {
 public:
  explicit Capture(Options options) : options_(std::move(options)) {}

  QCoro::Task<int> run() {
    if (!staging_.isValid()) {
      say(QStringLiteral("no temporary folder"));
      co_return 1;
    }
    if (!createRoot()) co_return 1;
    AppScope* scope = AppScope::forEngine(view_.engine());

    const std::function<bool()> started = [this] { return root_->property("ready").toBool(); };
    const QString startUp = QStringLiteral("the application's start-up");
    if (!co_await waitUntil(started, 60000, startUp)) co_return 1;
    scope->setLocale(QStringLiteral("ko"));
    scope->setThemeMode(QStringLiteral("light"));

    // The demo as a visitor opens it: the session, the welcome, then home in demo mode.
    router().go(QStringLiteral("/demo?persona=") + options_.persona);
    const std::function<bool()> welcomed = [this] { return find(QStringLiteral("demoWelcomeExplore")) != nullptr; };
    const QString welcome = QStringLiteral("the demo's welcome");
    if (!co_await waitUntil(welcomed, 60000, welcome)) co_return 1;
    co_await click("demoWelcomeExplore");
    const std::function<bool()> home = [this] {
      return router().location() == QStringLiteral("/home") && find(QStringLiteral("demoBannerText"));
    };
    const QString homeInDemo = QStringLiteral("home in demo mode");
    if (!co_await waitUntil(home, 30000, homeInDemo)) co_return 1;
    say(QStringLiteral("demo of %1 open, the application's day is %2")
            .arg(options_.persona, options_.start.date().toString(Qt::ISODate)));

    for (const bool dark : {false, true}) {
      scope->setThemeMode(dark ? QStringLiteral("dark") : QStringLiteral("light"));
      for (const PreviewShot& shot : previewShots()) {
        QCoro::Task<bool> taking = take(shot, dark);
        if (!co_await taking) co_return 1;
      }
    }

    const PreviewSetCheck check = checkPreviewSet(staging_.path());
    if (!check.ok()) {
      say(QStringLiteral("the pictures were not written:\n") + check.describe());
      co_return 1;
    }
    if (!QDir().mkpath(options_.outFolder)) {
      say(QStringLiteral("cannot make %1").arg(options_.outFolder));
      co_return 1;
    }
    for (const PreviewShot& shot : previewShots()) {
      for (const bool dark : {false, true}) {
        const QString target = previewPath(options_.outFolder, shot.name, dark);
        QFile::remove(target);
        if (!QFile::copy(previewPath(staging_.path(), shot.name, dark), target)) {
          say(QStringLiteral("cannot write %1").arg(target));
          co_return 1;
        }
      }
    }
    say(QStringLiteral("wrote %1 to %2").arg(check.describe(), options_.outFolder));
    co_return 0;
  }

 private:
  bool createRoot() {
    // The application's clock stands on the chosen day (and runs on from there).
    const std::shared_ptr<const Clock> clock = std::make_shared<ShiftedClock>(options_.start);
    AppScope::forEngine(view_.engine())->setStartupOverrides({clockProvider.overrideWithValue(clock)});
    view_.engine()->addImportPath(QStringLiteral(TARVO_QML_IMPORT_DIR));
    view_.setResizeMode(QQuickView::SizeRootObjectToView);
    QQmlComponent component(view_.engine());
    component.setData("import TarvoApp\nTarvoPlannerApp {}\n", QUrl(QStringLiteral("qrc:/preview-capture/main.qml")));
    root_ = qobject_cast<QQuickItem*>(component.create());
    if (!root_) {
      say(QStringLiteral("the application module did not load:\n") + component.errorString());
      return false;
    }
    view_.setContent(QUrl(), &component, root_);
    view_.resize(kPreviewSize / view_.devicePixelRatio());
    view_.show();
    return true;
  }

  AppRouter& router() { return *AppScope::forEngine(view_.engine())->router(); }

  QQuickItem* find(const QString& name) {
    QList<QQuickItem*> items;
    collectNamed(view_.contentItem(), name, items);
    for (QQuickItem* item : items) {
      if (shownWithParents(item)) return item;
    }
    return nullptr;
  }

  // The condition and the description are the caller's, alive while it waits.
  QCoro::Task<bool> waitUntil(const std::function<bool()>& done, int timeoutMs, const QString& what) {
    QElapsedTimer elapsed;
    elapsed.start();
    while (!done()) {
      if (elapsed.elapsed() > timeoutMs) {
        say(QStringLiteral("gave up waiting for %1 after %2 s").arg(what).arg(timeoutMs / 1000));
        co_return false;
      }
      co_await QCoro::sleepFor(50ms);
    }
    co_return true;
  }

  // A click in the middle of the named item, as a pointer gives it, once the item stands still.
  QCoro::Task<> click(const char* objectName) {
    const QString name = QString::fromLatin1(objectName);
    QPointF last(-1, -1);
    for (QQuickItem* item = find(name); item && item->mapToScene({0, 0}) != last; item = find(name)) {
      last = item->mapToScene({0, 0});
      co_await QCoro::sleepFor(100ms);
    }
    if (QQuickItem* item = find(name)) {
      QTest::mouseClick(&view_, Qt::LeftButton, {},
                        item->mapToScene({item->width() / 2, item->height() / 2}).toPoint());
    }
    co_await QCoro::sleepFor(50ms);
    // The pointer leaves for the window's corner: no hover look or tool tip stays in the picture.
    QTest::mouseMove(&view_, QPoint(view_.width() - 1, view_.height() - 1));
  }

  // Scrolls the page so that the named item stands at the top of its view (as far as the page goes).
  // Returns the page's position, or nothing when the item is not in a scrolling page.
  std::optional<qreal> scrollTo(const QString& name) {
    QQuickItem* item = find(name);
    QQuickItem* flickable = item ? item->parentItem() : nullptr;
    while (flickable && !flickable->inherits("QQuickFlickable")) flickable = flickable->parentItem();
    if (!flickable) return std::nullopt;
    auto* content = flickable->property("contentItem").value<QQuickItem*>();
    const qreal top = item->mapToItem(content, QPointF(0, 0)).y() - 12;
    const qreal end = flickable->property("contentHeight").toReal() - flickable->height();
    const qreal target = std::clamp(top, 0.0, std::max(0.0, end));
    flickable->setProperty("contentY", target);
    return target;
  }

  // Scrolls to the item again until the page's layout no longer moves it.
  QCoro::Task<bool> scrollToSettled(const QString& name) {
    std::optional<qreal> last;
    for (int i = 0; i < 40; ++i) {
      const std::optional<qreal> now = scrollTo(name);
      if (!now) {
        say(QStringLiteral("nothing to scroll to %1").arg(name));
        co_return false;
      }
      if (last && qFuzzyCompare(*last + 1, *now + 1)) co_return true;
      last = now;
      co_await QCoro::sleepFor(300ms);
    }
    say(QStringLiteral("the page kept moving under %1").arg(name));
    co_return false;
  }

  // The review page on a cycle whose review has been written: earlier cycles until one is found.
  QCoro::Task<bool> stepToWrittenReview() {
    for (int step = 0; step < 6; ++step) {
      const std::function<bool()> loaded = [this] {
        return find(QStringLiteral("reviewBody")) && !showsLoading(view_.contentItem());
      };
      const QString review = QStringLiteral("the review");
      if (!co_await waitUntil(loaded, 30000, review)) co_return false;
      co_await QCoro::sleepFor(300ms);
      QQuickItem* goal = find(QStringLiteral("nextGoalField"));
      if (goal && !goal->property("text").toString().trimmed().isEmpty()) co_return true;
      co_await click("previousCycleButton");
    }
    say(QStringLiteral("no earlier cycle has a written review"));
    co_return false;
  }

  // The frame once nothing on screen moves any more: the same picture three grabs in a row, a while
  // after the screen opened (its pictures and charts have come in, transitions have ended).
  QCoro::Task<QImage> settledFrame() {
    co_await QCoro::sleepFor(1500ms);
    QImage last;
    int same = 0;
    QElapsedTimer elapsed;
    elapsed.start();
    while (elapsed.elapsed() < 30000) {
      QImage frame = view_.grabWindow();
      if (!last.isNull() && frame == last && !showsLoading(view_.contentItem()) && !messageShowing()) {
        if (++same == 2) co_return frame;
      } else {
        same = 0;
      }
      last = std::move(frame);
      co_await QCoro::sleepFor(250ms);
    }
    co_return QImage();
  }

  bool messageShowing() {
    MessageBarState* bar = AppScope::forEngine(view_.engine())->messageBar();
    return bar && bar->showing();
  }

  QCoro::Task<bool> take(PreviewShot shot, bool dark) {
    const QString file = QFileInfo(previewPath(staging_.path(), shot.name, dark)).fileName();
    router().go(shot.location);
    const std::function<bool()> arrived = [this, shot] { return router().location() == shot.location; };
    if (!co_await waitUntil(arrived, 10000, shot.location)) co_return false;
    if (shot.needsWrittenReview) {
      QCoro::Task<bool> stepping = stepToWrittenReview();
      if (!co_await stepping) co_return false;
    }
    if (!shot.scrolledTo.isEmpty()) {
      const QString target = shot.scrolledTo;
      const std::function<bool()> shown = [this, target] {
        return find(target) != nullptr && !showsLoading(view_.contentItem());
      };
      if (!co_await waitUntil(shown, 30000, target)) co_return false;
      QCoro::Task<bool> scrolling = scrollToSettled(target);
      if (!co_await scrolling) co_return false;
    }
    const QImage frame = co_await settledFrame();
    if (frame.isNull()) {
      say(QStringLiteral("%1 did not come to rest (still loading or moving)").arg(shot.location));
      co_return false;
    }
    if (frame.size() != kPreviewSize) {
      say(QStringLiteral("%1 was grabbed at %2x%3").arg(file).arg(frame.width()).arg(frame.height()));
      co_return false;
    }
    const QString error = savePreview(frame, previewPath(staging_.path(), shot.name, dark));
    if (!error.isEmpty()) {
      say(error);
      co_return false;
    }
    say(QStringLiteral("%1 from %2").arg(file, shot.location));
    co_return true;
  }

  Options options_;
  QTemporaryDir staging_;
  QQuickView view_;
  QQuickItem* root_ = nullptr;
};

QCoro::Task<> runCapture(Capture* capture) {
  const int code = co_await capture->run();
  QCoreApplication::exit(code);
}

}  // namespace
}  // namespace tarvo::previews

int main(int argc, char** argv) {
  QCoreApplication::setOrganizationName(QStringLiteral("Tarvo"));
  QCoreApplication::setApplicationName(QStringLiteral("Tarvo Planner"));
  if (qEnvironmentVariableIsEmpty("QT_QUICK_CONTROLS_STYLE")) qputenv("QT_QUICK_CONTROLS_STYLE", "Material");
  QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
  QGuiApplication app(argc, argv);

  QCommandLineParser parser;
  parser.setApplicationDescription(
      QStringLiteral("Takes the landing page's screen previews from a demo persona (the local backend must run)."));
  parser.addHelpOption();
  const QCommandLineOption dayOption(QStringLiteral("day"), QStringLiteral("The application's day (yyyy-MM-dd)."),
                                     QStringLiteral("day"));
  const QCommandLineOption timeOption(QStringLiteral("time"), QStringLiteral("Its time of day (HH:mm, default 10:30)."),
                                      QStringLiteral("time"), QStringLiteral("10:30"));
  const QCommandLineOption personaOption(QStringLiteral("persona"), QStringLiteral("The demo persona."),
                                         QStringLiteral("slug"), QStringLiteral("kr-developer"));
  const QCommandLineOption outOption(QStringLiteral("out"), QStringLiteral("Folder of the pictures."),
                                     QStringLiteral("folder"));
  parser.addOptions({dayOption, timeOption, personaOption, outOption});
  parser.process(app);

  const std::optional<QDate> day = tarvo::previews::parseCaptureDay(parser.value(dayOption));
  const QTime time = QTime::fromString(parser.value(timeOption), QStringLiteral("HH:mm"));
  if (!day || !time.isValid() || parser.value(outOption).isEmpty()) {
    std::fprintf(stderr, "tarvo-preview-capture: --day yyyy-MM-dd and --out folder are needed (--time HH:mm)\n");
    return 2;
  }
  tarvo::previews::Capture capture({QDateTime(*day, time), parser.value(personaOption), parser.value(outOption)});
  QTimer::singleShot(0, &app, [&capture] {
    tarvo::runDetached(tarvo::previews::runCapture(&capture), QStringLiteral("preview capture"));
  });
  return app.exec();
}
