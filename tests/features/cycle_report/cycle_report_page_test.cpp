// The report screen on the real QML scene over a local SQLite store, driven with mouse and key events: the
// consent question, leaving at each moment, failing reads, the language of a generation, the preview, and
// saving the document.

#include "callable_doubles.h"
#include "core/composition/planner_repository_provider.h"
#include "core/locale/locale_provider.h"
#include "core/pages/app_routes.h"
#include "core/session/auth_providers.h"
#include "core/sync/migration_gate_ready_provider.h"
#include "core/widgets/message_bar.h"
#include "data/repositories/forwarding_planner_repository.h"
#include "data/services/firebase_bootstrap_provider.h"
#include "features/cycle_report/application/cycle_report_consent_store.h"
#include "features/cycle_report/presentation/cycle_report_output.h"
#include "features/cycle_report/presentation/cycle_report_page_state.h"
#include "report_fixtures.h"
#include "support/async.h"
#include "support/gate.h"
#include "support/screen_harness.h"
#include "support/second_user_store.h"
#include "support/sqlite_file.h"
#include "support/ui_harness.h"

#include <gtest/gtest.h>

#include <qcoro/qcorosignal.h>

#include <QAbstractItemModelTester>
#include <QDir>
#include <QPrinter>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QTest>

namespace tarvo {
namespace {

using testing::await;
using testing::Gate;
using testing::itemsNamed;
using testing::ScreenHarness;
using testing::spinUntil;
using testing::UiHarness;

const QDate kCycleStart(2026, 1, 5);

// The local store with what a screen test needs on top: the reads it was asked for, a read that fails
// once, and the last read of a generation held until a gate opens.
class ScreenRepository final : public ForwardingPlannerRepository {
 public:
  using ForwardingPlannerRepository::ForwardingPlannerRepository;

  // Names are added before a read can fail or wait, so a name here means that the read was asked
  // for, not that it ended.
  QStringList reads;
  // Cleared as it throws, so the same read succeeds on the next try; the Retry test depends on
  // this.
  QString failOnce;  // the operation whose next call fails
  // Not owned. The tests set it to a local gate before the page opens and open the gate again
  // while that gate still exists.
  Gate* holdSleep = nullptr;

  QCoro::Task<WeeklyTemplates> getAllWeeklyTemplatesForCycle(QDate cycleStart) override {
    // The call is inside the coroutine body, so a failure set up for it travels in the task and
    // reaches the caller when it awaits, not at the call itself.
    enter(QStringLiteral("getAllWeeklyTemplatesForCycle"));
    co_return co_await inner()->getAllWeeklyTemplatesForCycle(cycleStart);
  }
  QCoro::Task<QList<PlannerTimeBlock>> getTimeBlocksForRange(QDateTime start, QDateTime end) override {
    enter(QStringLiteral("getTimeBlocksForRange"));
    co_return co_await inner()->getTimeBlocksForRange(start, end);
  }
  QCoro::Task<SleepHours> getSleepHoursForRange(QDate start, QDate end) override {
    enter(QStringLiteral("getSleepHoursForRange"));
    // The open state is looked at first because the signal of a gate that is already open is not
    // sent again, and the read would wait for good. The wait comes before the inner read, so the
    // digest cannot be finished while the gate is shut.
    if (holdSleep && !holdSleep->isOpen()) co_await qCoro(holdSleep, &Gate::opened);
    co_return co_await inner()->getSleepHoursForRange(start, end);
  }
  QCoro::Task<Json> getUserSettings() override {
    enter(QStringLiteral("getUserSettings"));
    co_return co_await inner()->getUserSettings();
  }

 private:
  void enter(const QString& operation) {
    reads << operation;
    if (failOnce == operation) {
      failOnce.clear();
      throw std::runtime_error(("the store could not read: " + operation).toStdString());
    }
  }
};

// The tests fill this in with designated initializers, which have to follow the order of
// declaration, so moving a field breaks them.
struct ReportScreenOptions {
  bool withData = true;
  QString locale = QStringLiteral("ko");
  bool dark = false;
  QSize windowSize = QSize(1280, 900);
  // Another user's store: signed in as anyone but "u1" (or nobody), the screen reads it instead.
  std::shared_ptr<PlannerRepositoryInterface> secondUser;
};

// A screen over a local store holding a little of the cycle, with a callable that writes a narrative.
class ReportScreen {
 public:
  // The provider override captures this screen and sets repo_ as a side effect, so the page and
  // the test talk to the same repository. It can run while the constructor is still at work, since
  // the body below asks for the repository.
  explicit ReportScreen(ReportScreenOptions options = {})
      : ui_({.windowSize = options.windowSize,
             .locale = options.locale,
             .dark = options.dark,
             .overrides = {plannerRepositoryProvider.overrideWith([this, second = options.secondUser](Ref& ref)
                                                                      -> std::shared_ptr<PlannerRepositoryInterface> {
                             if (second) return repositoryOfUser(ref, second);
                             repo_ = std::make_shared<ScreenRepository>(ref.watch(localPlannerRepositoryProvider));
                             return repo_;
                           }),
                           backendFunctionsProvider.overrideWithValue(static_cast<CallableClient*>(&functions_))}}) {
    functions_.answer = Json{{"summary", "Narrative summary of the cycle."},
                             {"timeInsight", "Time went to deep work."},
                             {"sleepInsight", "Sleep was steady."},
                             {"strengths", {"focus"}},
                             {"overcame", {"meetings"}},
                             {"suggestion", "Protect the mornings."},
                             {"closing", "Onwards."}};
    // Goes through the provider, so the data lies in the store that the page will read, before any
    // page is open.
    PlannerRepositoryInterface& store = repository();
    if (options.withData) {
      // A label unlike the default one: finding "Deep Work" in a document shows that the settings
      // were read, and from which user's store.
      await(store.saveUserSettings(Json{{"categoryLabel_impact_direct", "Deep Work"}}));
      await(store.createTimeBlock(QStringLiteral("Focus"), QStringLiteral("impact_direct"),
                                  QDateTime(kCycleStart.addDays(1), QTime(9, 0)),
                                  QDateTime(kCycleStart.addDays(1), QTime(11, 0)), 2));
      // day_2 is the Tuesday, the same day as the block and the night around it.
      await(store.saveWeeklyTemplateField(kCycleStart, QStringLiteral("day_2_reflection_wins"),
                                          QStringLiteral("Finished the report screen")));
      await(store.setSleepHoursForDay(kCycleStart.addDays(1), 7));
    }
  }

  ScreenRepository& repository() {
    // The returned value is not needed: reading the provider runs the override, and that fills
    // repo_.
    if (!repo_) ui_.container().read(plannerRepositoryProvider);
    return *repo_;
  }

  // With a second user's store: one stack for "u1" and one for anyone else, each made once.
  std::shared_ptr<PlannerRepositoryInterface> repositoryOfUser(Ref& ref,
                                                               std::shared_ptr<PlannerRepositoryInterface> second) {
    // Watching the sign-in state makes the provider run again when the user changes, which is how
    // the page comes to be given another store.
    ref.watch(authStateProvider);
    const std::optional<AuthUser> user = currentAuthUser(ref);
    const bool firstUser = user && user->uid == QStringLiteral("u1");
    // A reference to the member, so that the repository made below is kept for this user. A gate
    // or failure set on the first user's repository stays with it and does not touch the second
    // user's.
    std::shared_ptr<ScreenRepository>& held = firstUser ? firstUsersRepo_ : secondUsersRepo_;
    if (!held)
      held = std::make_shared<ScreenRepository>(firstUser ? ref.watch(localPlannerRepositoryProvider) : second);
    // From here repository() means the store of whoever is signed in now.
    repo_ = held;
    return repo_;
  }

  // Loads the page as the review pushes it, through the router (without a cycle: as no screen opens it).
  void open(bool withCycle = true) {
    // In the window's content as the root element lays it out: the pages, and the overlays over them.
    root_ = ui_.loadQml("import TarvoApp\nRouterView { router: Shell.router }\n");
    ASSERT_TRUE(root_);
    // An empty page below, as the review would be.
    router().openPage(QString());
    router().openPage(QStringLiteral("CycleReportPage"),
                      withCycle ? QVariantMap{{"cycleStart", kCycleStart}} : QVariantMap{});
    // Waits for the page's state object, since the tests use state() right after opening.
    ASSERT_TRUE(spinUntil([&] { return state() != nullptr; }));
  }
  // The texts of the buttons on screen (the dialogs' included).
  QStringList buttonTexts() {
    QStringList out;
    std::function<void(QQuickItem*)> walk = [&](QQuickItem* item) {
      // isVisible() takes the parents into account, whereas opacity() is the item's own value, so
      // an item faded out itself is left out too.
      if (item->inherits("QQuickAbstractButton") && item->isVisible() && item->opacity() > 0)
        out << item->property("text").toString();
      for (QQuickItem* child : item->childItems()) walk(child);
    };
    walk(ui_.view().contentItem());
    return out;
  }

  AppRouter& router() { return *ui_.container().read(appRouterProvider); }
  // Looked up anew on each call and null once the page is gone; the tests that leave the page wait
  // for exactly that, so the pointer must not be kept across a pop.
  CycleReportPageState* state() {
    QQuickItem* page = item("cycleReportPage");
    return page ? page->findChild<CycleReportPageState*>() : nullptr;
  }
  // The first visible-or-not item of that name in the window (dialogs live in the overlay).
  QQuickItem* item(const QString& name) {
    const auto found = itemsNamed(ui_.view().contentItem(), name);
    return found.isEmpty() ? nullptr : found.first();
  }
  bool shown(const QString& name) {
    QQuickItem* i = item(name);
    return i && i->isVisible() && i->opacity() > 0;
  }
  // Dialogs are objects but not visual items, so the item search in the window cannot find them;
  // they are looked up among the children of the page.
  QObject* dialog(const QString& name) {
    QQuickItem* page = item("cycleReportPage");
    return page ? page->findChild<QObject*>(name) : nullptr;
  }
  bool dialogOpen(const QString& name) {
    QObject* d = dialog(name);
    // "opened" is true only when no opening or closing transition is running, while "visible"
    // stays true until the closing one has ended.
    return d && d->property("opened").toBool();
  }
  void click(const QString& name) {
    QQuickItem* i = item(name);
    // A failed ASSERT leaves this function only, which is why it returns nothing and why the test
    // that called it runs on.
    ASSERT_TRUE(i) << name.toStdString();
    ASSERT_TRUE(i->isVisible() && i->isEnabled()) << name.toStdString();
    ui_.click(i);
  }
  bool waitForDocument() {
    // The state is checked first because the page may not exist yet or may have gone. loading()
    // has to be over as well, so that a generation still under way is not taken for a finished
    // one.
    return spinUntil([&] { return state() && state()->hasDocument() && !state()->loading(); }, 20000);
  }
  // Reads the document without a check, so it may be called only after waitForDocument() has
  // succeeded.
  testing::PdfReading documentText() { return testing::readPdf(state()->document()->pdf); }

  MessageBarState& bar() { return *ui_.container().read(messageBarProvider); }
  UiHarness& ui() { return ui_; }
  ScreenHarness& harness() { return ui_.screen(); }
  testing::CountingCallableClient& functions() { return functions_; }
  // Empty means that nothing was ever stored, which the tests tell apart from a stored "no".
  std::optional<bool> decided() { return ui_.preferences().getBool(CycleReportConsentStore::kDecidedKey); }
  std::optional<bool> granted() { return ui_.preferences().getBool(CycleReportConsentStore::kGrantedKey); }

 private:
  // Declared before ui_ on purpose of order: the overrides given to ui_ use this client and the
  // repository pointers, so these have to exist first and to be destroyed after it.
  testing::CountingCallableClient functions_;
  std::shared_ptr<ScreenRepository> repo_;
  std::shared_ptr<ScreenRepository> firstUsersRepo_;
  std::shared_ptr<ScreenRepository> secondUsersRepo_;
  UiHarness ui_;
  QQuickItem* root_ = nullptr;
};

TEST(CycleReportPage, TheFirstReportAsksOnceAfterTheDigest) {
  ReportScreen screen;
  screen.open();
  ASSERT_TRUE(spinUntil([&] { return screen.dialogOpen("reportConsentDialog"); }));
  // The digest was read before the question.
  EXPECT_TRUE(screen.repository().reads.contains("getSleepHoursForRange"));
  // The question is part of the generation, so the page counts as loading while it waits for the
  // answer, and offers neither Create nor Retry.
  EXPECT_TRUE(screen.state()->loading());
  EXPECT_FALSE(screen.shown("reportCreate"));
  EXPECT_FALSE(screen.shown("reportRetry"));

  // A press outside the dialog changes nothing.
  screen.ui().click(screen.item("cycleReportPage"), QPointF(5, 650));
  EXPECT_TRUE(screen.dialogOpen("reportConsentDialog"));

  screen.click("consentStatsOnly");
  ASSERT_TRUE(screen.waitForDocument());
  EXPECT_FALSE(screen.dialogOpen("reportConsentDialog"));
  EXPECT_EQ(screen.decided(), true);
  EXPECT_EQ(screen.granted(), false);
  EXPECT_TRUE(screen.functions().calls.isEmpty()) << "stats only sends nothing";
  // The locale is "ko" by default, so the headings are Korean, while the category name comes from
  // the saved settings as it is.
  const auto pdf = screen.documentText();
  EXPECT_TRUE(pdf.contains(QString::fromUtf8("사이클 성장 리포트")));
  EXPECT_FALSE(pdf.contains(QString::fromUtf8("AI 코칭 피드백")));
  EXPECT_TRUE(pdf.contains(QStringLiteral("Deep Work")));

  // The preview shows every page.
  QAbstractItemModelTester tester(screen.state()->pages(), QAbstractItemModelTester::FailureReportingMode::Fatal);
  // The model tester stays attached through the second generation further down, so clearing and
  // refilling the pages is checked as well.
  EXPECT_EQ(screen.state()->pages()->count(), pdf.pages);
  ASSERT_TRUE(spinUntil([&] {
    QQuickItem* image = screen.item("reportPageImage");
    return image && image->property("status").toInt() == 1;  // Image.Ready
  }));

  // The next report asks nothing.
  screen.repository().reads.clear();
  // The dialog's closing transition still covers the page until it ends.
  ASSERT_TRUE(spinUntil([&] { return !screen.dialog("reportConsentDialog")->property("visible").toBool(); }));
  screen.click("reportRegenerate");
  // Looked at right after the click, without waiting: the old document and its buttons have to go
  // at once, or a press could still share it.
  EXPECT_TRUE(screen.state()->loading());
  EXPECT_FALSE(screen.shown("reportShare")) << "no document, no actions while loading";
  ASSERT_TRUE(screen.waitForDocument());
  // The list was emptied before the click, so the new names show that the data was read again and
  // not reused.
  EXPECT_FALSE(screen.repository().reads.isEmpty());
  EXPECT_TRUE(screen.functions().calls.isEmpty());
  EXPECT_EQ(screen.granted(), false);
  EXPECT_TRUE(screen.harness().warningTexts().isEmpty()) << screen.harness().warningTexts().join("\n").toStdString();
}

TEST(CycleReportPage, AgreeingOrEscapingAnswersTheQuestion) {
  struct Case {
    const char* label;
    bool agree;
    bool narrative;
  };
  // Escape is an answer too: it stores the same as choosing statistics only, decided but not
  // granted, so the question does not come back. Agreeing leads to exactly one call and to the
  // coaching section in the document.
  for (const Case& c : {Case{"agree and generate", true, true}, Case{"escape", false, false}}) {
    SCOPED_TRACE(c.label);
    ReportScreen screen;
    screen.open();
    ASSERT_TRUE(spinUntil([&] { return screen.dialogOpen("reportConsentDialog"); }));
    if (c.agree) {
      screen.click("consentAgree");
    } else {
      screen.ui().key(Qt::Key_Escape);
    }
    ASSERT_TRUE(screen.waitForDocument());
    EXPECT_EQ(screen.decided(), true);
    EXPECT_EQ(screen.granted(), c.agree);
    EXPECT_EQ(screen.functions().calls.size(), c.narrative ? 1 : 0);
    const auto pdf = screen.documentText();
    EXPECT_EQ(pdf.contains(QStringLiteral("Narrative summary of the cycle.")), c.narrative);
    EXPECT_EQ(pdf.contains(QString::fromUtf8("AI 코칭 피드백")), c.narrative);
  }
}

TEST(CycleReportPage, LeavingStoresNothing) {
  // Before the question: the digest is still being read when the page goes.
  {
    ReportScreen screen;
    Gate gate;
    screen.repository().holdSleep = &gate;
    screen.open();
    ASSERT_TRUE(spinUntil([&] { return screen.repository().reads.contains("getSleepHoursForRange"); }));
    // The page goes while the sleep read is still held, so the generation is left hanging halfway
    // through the digest.
    screen.router().pop();
    ASSERT_TRUE(spinUntil([&] { return screen.state() == nullptr; }));
    // Now the held read resumes with no page to return to. The short run after it gives a late
    // question or a late write to the preferences the time to show up.
    gate.open();
    screen.ui().runFor(50);
    EXPECT_FALSE(screen.dialogOpen("reportConsentDialog"));
    EXPECT_FALSE(screen.decided().has_value());
    EXPECT_FALSE(screen.granted().has_value());
  }
  // While the question is open.
  {
    ReportScreen screen;
    screen.open();
    ASSERT_TRUE(spinUntil([&] { return screen.dialogOpen("reportConsentDialog"); }));
    // Unlike Escape, leaving closes the question without an answer, so both values must stay empty
    // and a later report can ask again.
    screen.router().pop();
    ASSERT_TRUE(spinUntil([&] { return screen.state() == nullptr; }));
    screen.ui().runFor(50);
    EXPECT_FALSE(screen.decided().has_value());
    EXPECT_FALSE(screen.granted().has_value());
    EXPECT_TRUE(screen.functions().calls.isEmpty());
  }
}

TEST(CycleReportPage, FailingReads) {
  // A failing settings read still gives a report, with default category names.
  {
    ReportScreen screen;
    // A stored decision skips the question, so the generation runs through without a click.
    screen.harness().preferences().setBool(CycleReportConsentStore::kDecidedKey, true);
    screen.repository().failOnce = QStringLiteral("getUserSettings");
    screen.open();
    ASSERT_TRUE(screen.waitForDocument());
    const auto pdf = screen.documentText();
    EXPECT_FALSE(pdf.contains(QStringLiteral("Deep Work")));
    EXPECT_TRUE(pdf.contains(QStringLiteral("Neon Amber")));
    // Names are a nicety, so a failed settings read is not shown as an error, unlike the failed
    // block read below.
    EXPECT_TRUE(screen.state()->failureText().isEmpty());
  }
  // A failing block read shows its error and Retry.
  {
    ReportScreen screen;
    screen.harness().preferences().setBool(CycleReportConsentStore::kDecidedKey, true);
    screen.repository().failOnce = QStringLiteral("getTimeBlocksForRange");
    screen.open();
    ASSERT_TRUE(spinUntil([&] { return screen.shown("reportRetry"); }));
    // The text of the exception is shown as it is.
    EXPECT_EQ(screen.item("reportFailureText")->property("text").toString(),
              QStringLiteral("the store could not read: getTimeBlocksForRange"));
    EXPECT_FALSE(screen.shown("reportShare"));
    EXPECT_FALSE(screen.shown("reportRegenerate"));
    // The failure was used up by the first attempt, so this one reads the same store with success.
    screen.click("reportRetry");
    ASSERT_TRUE(screen.waitForDocument());
    EXPECT_FALSE(screen.shown("reportRetry"));
    EXPECT_TRUE(screen.shown("reportShare"));
  }
}

TEST(CycleReportPage, AGenerationKeepsTheLanguageItStartedWith) {
  ReportScreen screen;
  screen.harness().preferences().setBool(CycleReportConsentStore::kDecidedKey, true);
  Gate gate;
  screen.repository().holdSleep = &gate;
  screen.open();
  // By now the generation has begun and waits in its last read, so the switch of language below
  // falls in the middle of it.
  ASSERT_TRUE(spinUntil([&] { return screen.repository().reads.contains("getSleepHoursForRange"); }));
  // Nothing to press while loading.
  for (const char* name : {"reportCreate", "reportRetry", "reportShare", "reportRegenerate", "reportPrint"}) {
    EXPECT_FALSE(screen.shown(QString::fromLatin1(name))) << name;
  }
  EXPECT_TRUE(screen.shown("reportLoading"));
  await(screen.harness().container().notifier(localeProvider)->setLocale(QStringLiteral("en")));
  gate.open();
  ASSERT_TRUE(screen.waitForDocument());
  const auto pdf = screen.documentText();
  // The document keeps the Korean title although it was laid out after the switch; the language is
  // taken at the start, not when the pages are made.
  EXPECT_TRUE(pdf.contains(QString::fromUtf8("사이클 성장 리포트")));
  EXPECT_FALSE(pdf.contains(QStringLiteral("Cycle Growth Report")));
  // The screen's own texts follow the switch.
  EXPECT_EQ(screen.item("reportTitle")->property("text").toString(), QStringLiteral("Cycle Report"));
}

TEST(CycleReportPage, SavingTheDocument) {
  ReportScreen screen;
  screen.harness().preferences().setBool(CycleReportConsentStore::kDecidedKey, true);
  screen.open();
  ASSERT_TRUE(screen.waitForDocument());
  EXPECT_EQ(screen.state()->fileName(), QStringLiteral("Tarvo-cycle-report-2026-01-05.pdf"));
  EXPECT_TRUE(screen.state()->suggestedSaveFile().toLocalFile().endsWith("/Tarvo-cycle-report-2026-01-05.pdf"));

  QTemporaryDir dir;
  struct Case {
    const char* label;
    QString path;
    QString message;
  };
  // The file name typed into the dialog, in the temporary folder (empty: the dialog is cancelled).
  const std::vector<Case> cases = {
      {"a writable file", QStringLiteral("report.pdf"),
       QString::fromUtf8("리포트를 저장했어요: ") +
           QDir::toNativeSeparators(dir.filePath(QStringLiteral("report.pdf")))},
      {"a folder that does not exist", QStringLiteral("missing/report.pdf"),
       QString::fromUtf8("리포트를 저장하지 못했어요.")},
      {"cancelled: nothing is said", QString(), QString()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    // The bar may still show the message of the case before, which would pass for the new one.
    screen.bar().clear();
    screen.click("reportShare");
    QObject* save = screen.dialog("reportSaveDialog");
    ASSERT_TRUE(save);
    ASSERT_TRUE(spinUntil([&] { return save->property("visible").toBool(); }));
    EXPECT_FALSE(screen.bar().showing()) << "the message comes after the dialog";
    // Compares addresses, which works because the loop takes the cases by reference. The suggested
    // name and the wording of the dialog are looked at the first time only.
    if (&c == &cases.front()) {
      EXPECT_EQ(save->property("selectedFile").toUrl().fileName(), screen.state()->fileName());
      // A save dialog in the app's language: its title and its Save button.
      EXPECT_EQ(save->property("title").toString(), QString::fromUtf8("리포트 저장"));
      ASSERT_TRUE(spinUntil([&] { return screen.buttonTexts().contains(QString::fromUtf8("저장")); }))
          << screen.buttonTexts().join(", ").toStdString();
      EXPECT_FALSE(screen.buttonTexts().contains(QStringLiteral("Open"), Qt::CaseInsensitive));
    }
    // The user's choice in the dialog: the folder, then the name typed over the suggested one.
    if (c.path.isEmpty()) {
      screen.ui().key(Qt::Key_Escape);
    } else {
      // The typed name is relative, so the folder has to be set before it is accepted; otherwise
      // the file would land outside the temporary folder.
      save->setProperty("currentFolder", QUrl::fromLocalFile(dir.path()));
      QQuickItem* name = screen.item("fileNameTextField");
      ASSERT_TRUE(name);
      screen.ui().click(name);
      // Selects the suggested name, so that typing replaces it instead of adding to it.
      screen.ui().key(Qt::Key_A, Qt::ControlModifier);
      screen.ui().typeText(c.path);
      EXPECT_EQ(name->property("text").toString(), c.path);
      screen.ui().key(Qt::Key_Return);
      // Return may have accepted the dialog already, and accepting it twice could save twice; this
      // runs only if it is still open.
      if (save->property("visible").toBool()) QMetaObject::invokeMethod(save, "accept");  // its Save button
    }
    if (c.message.isEmpty()) {
      ASSERT_TRUE(spinUntil([&] { return !save->property("visible").toBool(); }));
      // Lets a message that comes late appear before the check that there is none.
      screen.ui().settle();
      EXPECT_FALSE(screen.bar().showing()) << screen.bar().text().toStdString();
      continue;
    }
    ASSERT_TRUE(spinUntil([&] { return screen.bar().showing(); }));
    // Only the beginning is compared, so a message may go on after it.
    EXPECT_TRUE(screen.bar().text().startsWith(c.message)) << screen.bar().text().toStdString();
    EXPECT_TRUE(spinUntil([&] { return screen.shown("messageBarText"); }));
  }
  // The saved file has to equal the document in memory byte for byte, also after the failed and
  // the cancelled attempt.
  EXPECT_EQ(testing::fileBytes(dir.filePath(QStringLiteral("report.pdf"))), screen.state()->document()->pdf);
  EXPECT_FALSE(QFile::exists(dir.filePath(QStringLiteral("missing/report.pdf"))));
}

// Another user signing in: the report of the user before, made or still being made, is not shown to the
// next one, and the page makes the cycle's report from the new store.
TEST(CycleReportPage, AnotherUserNeverSeesTheReportOfTheUserBefore) {
  for (const bool whileMade : {false, true}) {
    SCOPED_TRACE(whileMade ? "while it is being made" : "once it is shown");
    // Declared before the screen, so the second store is still there while the screen is taken
    // down.
    testing::SecondUserStore second;
    // Both users name the same category differently, so the label in a document tells whose data
    // it was made from.
    await(second.repository()->saveUserSettings(Json{{"categoryLabel_impact_direct", "Team Work"}}));
    await(second.repository()->createTimeBlock(QStringLiteral("Meet"), QStringLiteral("impact_direct"),
                                               QDateTime(kCycleStart.addDays(2), QTime(9, 0)),
                                               QDateTime(kCycleStart.addDays(2), QTime(10, 0)), 2));
    ReportScreen screen({.secondUser = second.repository()});
    screen.ui().preferences().setBool(CycleReportConsentStore::kDecidedKey, true);
    screen.ui().preferences().setBool(CycleReportConsentStore::kGrantedKey, false);
    Gate gate;
    // Holds the first user's repository only; the reads of the second user do not wait for this
    // gate.
    if (whileMade) screen.repository().holdSleep = &gate;
    screen.open();
    if (whileMade) {
      ASSERT_TRUE(spinUntil([&] { return screen.repository().reads.contains("getSleepHoursForRange"); }));
    } else {
      ASSERT_TRUE(screen.waitForDocument());
      ASSERT_TRUE(screen.documentText().contains(QStringLiteral("Deep Work")));
    }

    // Whether the page holds a document in the turn the repository is replaced.
    std::optional<bool> documentAtSwitch;
    const ProviderSubscription listener = screen.ui().container().listen(plannerRepositoryProvider, [&] {
      // Keeps the first notification only. The page must have dropped its document by then, since
      // a later look would also pass if the old report had stayed up for a moment.
      if (!documentAtSwitch) documentAtSwitch = screen.state()->hasDocument();
    });
    screen.ui().auth().signIn(testing::FakeAuthClient::user(QStringLiteral("u2"), QStringLiteral("u2@example.org")));
    ASSERT_TRUE(spinUntil([&] { return documentAtSwitch.has_value(); }));
    EXPECT_FALSE(*documentAtSwitch);
    // Lets the first user's abandoned generation go on while the new one is being made, so its
    // late result has a chance to get in the way; it must not replace the second user's report.
    gate.open();
    ASSERT_TRUE(screen.waitForDocument());
    const auto pdf = screen.documentText();
    EXPECT_TRUE(pdf.contains(QStringLiteral("Team Work")));
    EXPECT_FALSE(pdf.contains(QStringLiteral("Deep Work")));
  }
}

TEST(CycleReportPage, WithoutACycleItOffersTheReviewInsteadOfAButtonThatDoesNothing) {
  for (const char* locale : {"ko", "en"}) {
    SCOPED_TRACE(locale);
    ReportScreen screen({.locale = QString::fromLatin1(locale)});
    screen.ui().container().setState(migrationGateReadyProvider, true);  // the planner's pages may open
    screen.open(/*withCycle=*/false);
    screen.ui().settle();
    // With no cycle there is nothing to create or load, so the page shows a text and a button that
    // leads to the review.
    EXPECT_FALSE(screen.shown("reportCreate"));
    EXPECT_FALSE(screen.shown("reportLoading"));
    EXPECT_TRUE(screen.shown("reportNoCycleText"));
    screen.click("reportOpenReview");
    ASSERT_TRUE(spinUntil([&] { return screen.router().location() == QStringLiteral("/review-week"); }));
  }
}

TEST(CycleReportPage, PreviewPagesFitTheView) {
  const QSizeF a4(595, 842);
  struct Case {
    double viewport;
    double width;
  };
  // The widths fit a margin of 48 in all, a cap of 820 and a floor of 1: 1200 - 48 = 1152 is cut
  // to 820, 700 - 48 = 652 stays, and 30 - 48 would be negative, so it becomes 1.
  for (const Case c : {Case{1200, 820}, Case{700, 652}, Case{30, 1}}) {
    const QSizeF shown = CycleReportPreview::displaySize(a4, c.viewport);
    EXPECT_DOUBLE_EQ(shown.width(), c.width) << c.viewport;
    // The height follows from the width in the proportions of the page, so 820 gives about 1160.
    EXPECT_DOUBLE_EQ(shown.height(), c.width * 842 / 595) << c.viewport;
  }
  CycleReportPreview preview;
  QAbstractItemModelTester tester(preview.model(), QAbstractItemModelTester::FailureReportingMode::Fatal);
  // Bytes that are not a PDF are refused with a result and not an exception, and the model stays
  // empty and consistent.
  EXPECT_FALSE(preview.setDocument("not a pdf"));
  EXPECT_EQ(preview.model()->count(), 0);
}

// The screen's states as pictures for a person to look at, in both languages and themes and in a small and a
// large window: run with TARVO_SCREENSHOT_DIR set (under Xvfb for the real window system).
TEST(CycleReportPage, Screenshots) {
  const QString dir = qEnvironmentVariable("TARVO_SCREENSHOT_DIR");
  if (dir.isEmpty()) GTEST_SKIP() << "TARVO_SCREENSHOT_DIR is not set";
  QDir().mkpath(dir);
  for (const QString& locale : {QStringLiteral("ko"), QStringLiteral("en")}) {
    for (const bool dark : {false, true}) {
      for (const QSize size : {QSize(420, 760), QSize(1280, 900)}) {
        // The state and ".png" are added to this stem, so a picture is called, for example,
        // report-ko-dark-420x760-consent.png.
        const QString stem = QStringLiteral("%1/report-%2-%3-%4x%5-")
                                 .arg(dir, locale, dark ? QStringLiteral("dark") : QStringLiteral("light"))
                                 .arg(size.width())
                                 .arg(size.height());
        const auto shoot = [&](ReportScreen& screen, const char* state) {
          screen.ui().settle();
          ASSERT_TRUE(screen.ui().view().grabWindow().save(stem + QString::fromLatin1(state) + ".png"));
        };
        {
          ReportScreen screen({.locale = locale, .dark = dark, .windowSize = size});
          screen.open();
          ASSERT_TRUE(spinUntil([&] { return screen.dialogOpen("reportConsentDialog"); }));
          // Gives the opening transition time to end, so the picture does not show a half-faded
          // dialog.
          screen.ui().runFor(400);
          shoot(screen, "consent");
          screen.click("consentAgree");
          ASSERT_TRUE(screen.waitForDocument());
          ASSERT_TRUE(spinUntil([&] {
            QQuickItem* image = screen.item("reportPageImage");
            return image && image->property("status").toInt() == 1;
          }));
          shoot(screen, "preview");
          // While the question is still closing it covers the page, and the click on Share would
          // not reach its button.
          ASSERT_TRUE(spinUntil([&] { return !screen.dialog("reportConsentDialog")->property("visible").toBool(); }));
          screen.click("reportShare");
          ASSERT_TRUE(spinUntil([&] { return screen.dialog("reportSaveDialog")->property("visible").toBool(); }));
          screen.ui().runFor(400);
          shoot(screen, "save-dialog");
          screen.ui().key(Qt::Key_Escape);
          ASSERT_TRUE(spinUntil([&] { return !screen.dialog("reportSaveDialog")->property("visible").toBool(); }));
          QTemporaryDir target;
          QObject* save = screen.dialog("reportSaveDialog");
          save->setProperty("selectedFile", QUrl::fromLocalFile(target.filePath(QStringLiteral("r.pdf"))));
          // Finishes the save without typing into the dialog, only to get its message into the
          // picture. The temporary folder and the file in it go at the end of the scope.
          screen.state()->finishShare(QUrl::fromLocalFile(target.filePath(QStringLiteral("r.pdf"))));
          screen.ui().runFor(400);
          shoot(screen, "saved");
        }
        {
          ReportScreen screen({.locale = locale, .dark = dark, .windowSize = size});
          screen.open(/*withCycle=*/false);
          shoot(screen, "no-cycle");
        }
        {
          ReportScreen screen({.locale = locale, .dark = dark, .windowSize = size});
          screen.ui().preferences().setBool(CycleReportConsentStore::kDecidedKey, true);
          Gate gate;
          screen.repository().holdSleep = &gate;
          screen.open();
          ASSERT_TRUE(spinUntil([&] { return screen.repository().reads.contains("getSleepHoursForRange"); }));
          screen.ui().runFor(500);
          shoot(screen, "loading");
          gate.open();
          ASSERT_TRUE(screen.waitForDocument());
          // Set after the first report is complete, so the block read of the next generation fails
          // and the same screen gives the failure picture.
          screen.repository().failOnce = QStringLiteral("getTimeBlocksForRange");
          screen.click("reportRegenerate");
          ASSERT_TRUE(spinUntil([&] { return screen.shown("reportRetry"); }));
          shoot(screen, "failure");
        }
      }
    }
  }
}

TEST(CycleReportOutput, SavingReplacesAFileWholeOrNotAtAll) {
  QTemporaryDir dir;
  const QString path = dir.filePath(QStringLiteral("report.pdf"));
  CycleReportOutput::saveTo(path, QByteArray(5000, 'a'));
  CycleReportOutput::saveTo(path, "short");
  // The first file was 5000 bytes long, so any rest of it behind the new five bytes would show
  // here.
  EXPECT_EQ(testing::fileBytes(path), QByteArray("short"));
  // Missing folders are not created; the save fails with the error type of the output class.
  EXPECT_THROW(CycleReportOutput::saveTo(dir.filePath(QStringLiteral("no/such/folder.pdf")), "x"), ReportOutputError);
  // A folder where the file would go (permissions would not stop the tests when they run as root): the
  // save fails and what is there stays, with no half-written file beside it.
  const QString folder = dir.filePath(QStringLiteral("taken.pdf"));
  ASSERT_TRUE(QDir().mkpath(folder));
  // A file inside keeps the folder from being empty, so it could not be quietly removed to make
  // room for the new file, and its content shows that it was left alone.
  CycleReportOutput::saveTo(folder + QStringLiteral("/inside.pdf"), "kept");
  EXPECT_THROW(CycleReportOutput::saveTo(folder, "again"), ReportOutputError);
  EXPECT_EQ(testing::fileBytes(folder + QStringLiteral("/inside.pdf")), QByteArray("kept"));
  // Lists files only, so the folder is not in it, and a temporary file left by one of the failed
  // saves would be.
  EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::NoDotAndDotDot), QStringList{QStringLiteral("report.pdf")});
}

TEST(CycleReportOutput, PrintingPaintsTheLaidOutPages) {
  CycleReportDigest digest = testing::blankDigest();
  testing::addExcerpts(digest, {40, 50, 60});
  const CycleReportDocument document = CycleReportPdfBuilder({}).buildNow(digest, false, std::nullopt);
  QTemporaryDir dir;
  QPrinter printer(QPrinter::HighResolution);
  // Printing to a PDF file needs no real printer, and the result can be read back and compared
  // with the document.
  printer.setOutputFormat(QPrinter::PdfFormat);
  printer.setOutputFileName(dir.filePath(QStringLiteral("printed.pdf")));
  printer.setPageSize(QPageSize(QPageSize::A4));
  // Puts the origin at the corner of the paper instead of inside the printer's margins, as the
  // laid-out pages already cover the whole sheet.
  printer.setFullPage(true);
  CycleReportOutput::printOn(printer, document.pages);
  const auto printed = testing::readPdf(testing::fileBytes(dir.filePath(QStringLiteral("printed.pdf"))));
  const auto original = testing::readPdf(document.pdf);
  // Has to stop the test when it fails, because the loop below uses one page count to index both
  // documents.
  ASSERT_EQ(printed.pages, original.pages);
  for (int i = 0; i < printed.pages; ++i) {
    EXPECT_NEAR(printed.pageSizes[i].width(), 595, 1);
    // The same characters on each page; readers order the characters of the printer's finer grid
    // differently, so only the order may differ.
    QString printedChars = testing::PdfReading::compact(printed.pageTexts[i]);
    QString originalChars = testing::PdfReading::compact(original.pageTexts[i]);
    std::sort(printedChars.begin(), printedChars.end());
    std::sort(originalChars.begin(), originalChars.end());
    EXPECT_EQ(printedChars.toStdString(), originalChars.toStdString()) << "page " << i;
  }
  // An unknown printer name is an error and does not fall back to another printer.
  EXPECT_THROW(CycleReportOutput::print(document.pages, QStringLiteral("No such printer"), 1), ReportOutputError);
}

}  // namespace
}  // namespace tarvo
