/*
 * Feeds the home screen's bindings from the providers and turns its buttons into navigation,
 * sign-out and sync calls. The constructor fills texts and lists from the built-in settings;
 * onReady() then subscribes to the providers and runs the refreshes once. A refresh reads the
 * current values, compares them with the stored fields and emits a signal only when something
 * differs. Sizes are not stored: the width setters emit, and the getters compute from the width.
 * The sign-out and sample flows are coroutines that check after a wait whether the page still
 * exists before they use it.
 */
#include "features/home/presentation/home_page_state.h"

#include "core/composition/planner_repository_provider.h"
#include "core/external_sync/google_calendar_providers.h"
#include "core/locale/locale_provider.h"
#include "core/pages/app_preferences.h"
#include "core/pages/app_routes.h"
#include "core/pages/app_scope.h"
#include "core/session/auth_providers.h"
#include "core/session/demo_mode_provider.h"
#include "core/session/demo_persona_table_provider.h"
#include "core/sync/sync_provider.h"
#include "core/theme/theme_controller.h"
#include "core/theme/theme_mode_provider.h"
#include "core/widgets/message_bar.h"
#include "data/repositories/planner_text_index.h"
#include "features/account/application/account_profile_providers.h"
#include "features/auth/services/auth_service.h"
#include "features/home/domain/home_content.h"
#include "features/home/domain/home_layout.h"
#include "platform/backend_config_provider.h"
#include "platform/clock_provider.h"
#include "platform/run_detached.h"
#include "platform/runtime/error_hook.h"

#include <QQmlEngine>

namespace tarvo {

HomePageState::HomePageState(QObject* parent) : AppBarPageState(QStringLiteral("HomePage"), parent) {
  // Until the page starts, the texts of the built-in settings: every binding has its text from the first frame.
  texts_ = homeTexts(isKorean_, BackendConfig{});
  // isKorean_ starts as true, so these first rows are Korean until applyLanguage() finds another
  // locale.
  navTiles_.setItems(HomeNavTileRow::rows(isKorean_));
  steps_.setItems(HomeStepRow::rows(isKorean_));
  samples_.setItems(HomeSampleRow::rows(isKorean_));
}

HomePageState::~HomePageState() = default;

void HomePageState::onReady() {
  const std::shared_ptr<const Clock> clock = container().read(clockProvider);
  accountMenu_.setClock(clock);

  follow(
      localeProvider, [this] { refreshLanguage(); }, QStringLiteral("HomePage.locale"));
  followTheme();
  // Language and theme first: they need nothing from the account or the cloud, whose providers may fail.
  applyLanguage();
  refreshTheme();
  // The user and the profile share one refresh, because the shown name is made from the nickname
  // and the e-mail together.
  follow(
      authStateProvider, [this] { refreshIdentity(); }, QStringLiteral("HomePage.authState"));
  follow(
      accountProfileProvider, [this] { refreshIdentity(); }, QStringLiteral("HomePage.accountProfile"));
  follow(
      demoModeProvider, [this] { refreshBanners(); }, QStringLiteral("HomePage.demoMode"));
  follow(
      googleCalendarNeedsReconnectProvider, [this] { refreshBanners(); }, QStringLiteral("HomePage.reconnect"));
  // Reading the sync state creates the notifier, which starts sync once the signed-in user passed the gate.
  follow(
      syncProvider, [this] { refreshBanners(); }, QStringLiteral("HomePage.sync"));
  // Both compare before they emit, so a call that finds nothing new sends no signal.
  refreshIdentity();
  refreshBanners();
}

// ---- what the screen shows ---------------------------------------------------------------------------

void HomePageState::refreshLanguage() {
  // The sync error banner's text is in the language too.
  if (applyLanguage()) refreshBanners();
}

bool HomePageState::applyLanguage() {
  // Every locale other than "ko" gets the non-Korean texts.
  const bool korean = container().read(localeProvider) == QStringLiteral("ko");
  QVariantMap texts = homeTexts(korean, *container().read(backendConfigProvider));
  // The texts are compared too, because they also depend on the backend settings: a Korean page
  // whose settings differ from BackendConfig{} must still take the new texts on its first run.
  if (korean == isKorean_ && texts == texts_) return false;
  // Fields and rows are all replaced before the first signal, so that a handler never reads a mix
  // of two languages.
  isKorean_ = korean;
  texts_ = std::move(texts);
  navTiles_.setItems(HomeNavTileRow::rows(korean));
  steps_.setItems(HomeStepRow::rows(korean));
  samples_.setItems(HomeSampleRow::rows(korean));
  emit languageChanged();
  // greeting and accountLabel are worded with isKorean_ but notify through identityChanged, so
  // without this signal they would keep the old language although identity_ is the same.
  emit identityChanged();
  return true;
}

void HomePageState::refreshIdentity() {
  const std::optional<AuthUser> user = container().read(authStateProvider).user;
  // The nickname once the profile has it; until then, or when it cannot be read, the e-mail names the user.
  const AsyncValue<AccountProfileData> profile = container().read(accountProfileProvider);
  const std::optional<QString> nickname = profile.hasValue() ? profile.value().displayName : std::nullopt;
  // With nobody signed in and no profile value, both arguments are nullopt.
  AccountDisplayIdentity next = buildAccountDisplayIdentity(nickname, user ? user->email : std::nullopt);
  if (next == identity_) return;
  identity_ = std::move(next);
  emit identityChanged();
}

void HomePageState::refreshBanners() {
  const bool reconnect = container().read(googleCalendarNeedsReconnectProvider);
  const bool demo = container().read(demoModeProvider).isDemoReadOnly();
  const SyncState& sync = container().read(syncProvider);
  const bool syncError = sync.status == SyncStatus::error;
  // The text stays empty outside the error state, so a message left in the sync state cannot count
  // as a change. When one error follows another, the status is equal but the text differs, and the
  // banner is updated.
  const QString syncErrorText = syncError ? syncErrorBannerText(isKorean_, sync.errorMessage) : QString();
  if (reconnect == reconnectNeeded_ && demo == demoReadOnly_ && syncError == syncError_ &&
      syncErrorText == syncErrorText_)
    return;
  reconnectNeeded_ = reconnect;
  // Must be worked out before the next line overwrites the old value.
  const bool demoChanged = demo != demoReadOnly_;
  demoReadOnly_ = demo;
  syncError_ = syncError;
  syncErrorText_ = syncErrorText;
  emit bannersChanged();
  // The leading slot depends on the demo state as well: on a bar 400 wide, entering demo mode
  // takes leadingWidth from 0 to 36.
  if (demoChanged) emit appBarChanged();
}

// ---- layout --------------------------------------------------------------------------------------------

void HomePageState::setContentWidth(qreal width) {
  // qFuzzyCompare is relative and of little use near 0, where contentWidth_ starts; adding 1 to
  // both sides makes tiny differences count as equal there too.
  if (qFuzzyCompare(width + 1, contentWidth_ + 1)) return;
  contentWidth_ = width;
  emit layoutChanged();
}

void HomePageState::setAppBarWidth(qreal width) {
  // leadingWidth and compactExit share this signal: in demo mode, a bar going from 520 to 480
  // changes the slot from 128 to 36.
  if (qFuzzyCompare(width + 1, appBarWidth_ + 1)) return;
  appBarWidth_ = width;
  emit appBarChanged();
}

// The size getters run the width rule at each read, so no size can lag behind contentWidth_.
int HomePageState::navColumns() const { return navGridLayout(contentWidth_).columns; }
qreal HomePageState::navTileWidth() const { return navGridLayout(contentWidth_).tileWidth; }
qreal HomePageState::navTileHeight() const { return navGridLayout(contentWidth_).tileHeight; }
qreal HomePageState::navGap() const { return NavGridLayout::kGap; }
qreal HomePageState::stepTileWidth() const { return guideCardWidths(contentWidth_).stepTile; }
qreal HomePageState::sampleCardWidth() const {
  // The breakpoints apply to the inner width: at 920 the step tiles stand three in a row, but the
  // samples get 920 - 32 = 888 and so two in a row, (888 - 12) / 2 = 438 wide. Before the view has
  // set a width the difference is negative, hence the qMax.
  return guideCardWidths(qMax(0.0, contentWidth_ - 2 * kInspirationPadding)).sampleCard;
}
// At 410 each link tile is (410 - 10) / 2 = 200 wide; below 10 the result is held at 0.
qreal HomePageState::linkTileWidth() const { return qMax(0.0, (contentWidth_ - NavGridLayout::kGap) / 2); }
qreal HomePageState::guideGap() const { return GuideCardWidths::kGap; }
qreal HomePageState::stepTileMinHeight() const { return GuideCardWidths::kStepTileMinHeight; }

// ---- actions -------------------------------------------------------------------------------------------

void HomePageState::prepareSearch() {
  // A call before the page is ready is dropped, not kept for later.
  if (!isReady()) return;
  runSafely(QStringLiteral("HomePage.prepareSearch"), [this] {
    const std::shared_ptr<PlannerRepositoryInterface> repository = container().read(plannerRepositoryProvider);
    PlannerTextIndex* index = repository ? repository->textIndex() : nullptr;
    // Without a repository or an index, or with the index already built, there is nothing to
    // start.
    if (!index || index->isReady()) return;
    // The repository is kept alive by the build's own reference until it ends.
    runDetached([](std::shared_ptr<PlannerRepositoryInterface> repo, PlannerTextIndex* idx) -> QCoro::Task<> {
      // repo and idx are parameters rather than captures: a coroutine copies its parameters into
      // its frame, while the captures of this temporary lambda would be gone after the first
      // suspension.
      co_await idx->buildAhead();
    }(repository, index), QStringLiteral("HomePage.prepareSearch"));
  });
}

void HomePageState::openSearch() {
  runSafely(QStringLiteral("HomePage.openSearch"),
            [this] { container().read(appRouterProvider)->push(QStringLiteral("/search")); });
}

void HomePageState::openAccountSettings() {
  accountMenu_.close();
  runSafely(QStringLiteral("HomePage.openAccountSettings"),
            [this] { container().read(appRouterProvider)->push(QStringLiteral("/account")); });
}

void HomePageState::signOut() {
  accountMenu_.close();
  runSafely(QStringLiteral("HomePage.signOut"),
            [this] { runDetached(signOutFlow(), QStringLiteral("HomePage._handleSignOut")); });
}

QCoro::Task<> HomePageState::signOutFlow() {
  // The page may be destroyed while signOut() is running, so the services and the language are
  // copied into locals first and no member is read after the wait.
  QPointer<PageState> self = guardedSelf();
  const std::shared_ptr<AuthService> auth = container().read(authServiceProvider);
  const std::shared_ptr<AppRouter> router = container().read(appRouterProvider);
  const std::shared_ptr<MessageBarState> messages = container().read(messageBarProvider);
  const bool korean = isKorean_;
  try {
    co_await auth->signOut();
  } catch (...) {
    // A failed sign-out leaves the user on this page with a message; if the page has gone, nothing
    // is shown.
    if (self)
      messages->show({.text = (korean ? QStringLiteral("로그아웃 실패: ") : QStringLiteral("Sign out failed: ")) +
                              runtime::describeError(std::current_exception())});
    co_return;
  }
  if (self) router->go(QStringLiteral("/"));
}

void HomePageState::openNavTile(int row) {
  // The row comes from the view; a negative one or one past the end is ignored.
  if (row < 0 || row >= navTiles_.count()) return;
  const QString route = navTiles_.at(row).route;
  runSafely(QStringLiteral("HomePage.openNavTile"), [this, route] { container().read(appRouterProvider)->go(route); });
}

void HomePageState::retrySync() {
  runSafely(QStringLiteral("HomePage.retrySync"), [this] {
    // Not awaited here: the outcome comes back through the syncProvider subscription, which calls
    // refreshBanners().
    runDetached(container().notifier(syncProvider)->downloadFromCloud(), QStringLiteral("HomePage._retrySync"));
  });
}

void HomePageState::openManual() {
  // Address and title are worked out at the click, so they carry the language and dark mode of
  // that moment.
  openWebsitePage(manualAddress(*container().read(backendConfigProvider), isKorean_, dark()), manualTitle(isKorean_));
}

void HomePageState::openDeveloper() {
  openWebsitePage(developerAddress(*container().read(backendConfigProvider), isKorean_, dark()),
                  developerTitle(isKorean_));
}

void HomePageState::openWebsitePage(const QUrl& address, const QString& title) {
  // The lambda captures the parameters by reference, so it has to run before this method returns.
  runSafely(QStringLiteral("HomePage.openWebsitePage"), [&] {
    container()
        .read(appRouterProvider)
        ->openPage(QStringLiteral("LegalPage"),
                   {{QStringLiteral("url"), address.toString(QUrl::FullyEncoded)}, {QStringLiteral("title"), title}});
  });
}

void HomePageState::openSample(int row) {
  // While a sample is being opened, its question and sign-out included, further taps are ignored.
  if (row < 0 || row >= samples_.count() || sampleInProgress_) return;
  // The model's row serves as the index here, so the samples model must keep the order and length
  // of inspirationSamples().
  const InspirationSample& sample = inspirationSamples().at(row);
  runDetached(openSampleFlow(sampleLocation(sample, isKorean_)), QStringLiteral("HomePage._openSample"));
}

// The location is taken by value, because the caller's temporary is gone once the coroutine waits.
QCoro::Task<> HomePageState::openSampleFlow(QString location) {
  QPointer<PageState> self = guardedSelf();
  // A QCoro::Task starts running at once, so this is set before openSample() returns. Each later
  // exit with the page alive has to reset it, or samples could no longer be opened.
  sampleInProgress_ = true;
  const std::shared_ptr<AppRouter> router = container().read(appRouterProvider);
  const std::shared_ptr<AuthClient> auth = container().read(firebaseAuthProvider);
  // Only an ordinary signed-in user is asked and signed out; with nobody signed in, or on a demo
  // account, the flow goes straight to the navigation.
  const std::optional<AuthUser> user = auth ? auth->currentUser() : std::nullopt;
  // An account whose token marks it read-only counts as a demo account, as everywhere else.
  if (user && !container().read(demoPersonaTableProvider).isDemoAccount(user->email, user->uid) && !demoReadOnly_) {
    // Waits here until answerSampleConfirmation() delivers the answer.
    const bool confirmed = co_await sampleQuestion_.ask();
    // If the page is gone, its flag went with it and must not be touched.
    if (!self) co_return;
    if (!confirmed) {
      sampleInProgress_ = false;
      co_return;
    }
    const std::shared_ptr<AuthService> auth = container().read(authServiceProvider);
    try {
      co_await auth->signOut();
    } catch (...) {
      if (self) sampleInProgress_ = false;
      throw;  // no navigation; the error reaches the uncaught-error hook
    }
  }
  if (!self) co_return;
  // Reset before go(), so that nothing uses the page once the navigation has begun.
  sampleInProgress_ = false;
  router->go(location);
}

void HomePageState::answerSampleConfirmation(bool confirmed) { sampleQuestion_.answer(confirmed); }

}  // namespace tarvo
