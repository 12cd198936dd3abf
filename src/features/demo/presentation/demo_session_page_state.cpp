/*
 * Runs the demo start as one coroutine beside a small text model. begin() launches run(), which
 * looks up the persona, settles the question of a signed-in account, starts the session and then
 * navigates. It suspends at each dialog until answerSwitch() or closeWelcome() delivers the
 * answer. The texts follow the locale and persona independently of that flow. Since the page can
 * be destroyed during a wait, run() tests its guarded pointer after each co_await before it
 * touches the page again.
 */
#include "features/demo/presentation/demo_session_page_state.h"

#include "core/locale/locale_provider.h"
#include "core/pages/app_routes.h"
#include "core/session/auth_providers.h"
#include "core/session/demo_persona_table_provider.h"
#include "core/widgets/message_bar.h"
#include "features/auth/services/auth_service.h"
#include "features/demo/services/demo_session_service.h"
#include "platform/runtime/error_hook.h"

namespace tarvo {

namespace {

// A missing slug and one the table does not know end alike in the generic name, so the texts can
// be built before the persona is set or checked.
QString displayNameFor(const DemoPersonaTable& table, const std::optional<QString>& slug, bool korean) {
  if (const std::optional<DemoPersonaInfo> persona = table.forSlug(slug)) return persona->displayName;
  return korean ? QStringLiteral("샘플") : QStringLiteral("Demo");
}

// Rebuilds the complete map for one language with the name already inserted, so a change of either
// needs a new map. With the name "Demo", the English "loading" entry reads "Loading Demo's 12-week
// blueprint...".
QVariantMap sessionTexts(bool korean, const QString& name) {
  auto pick = [korean](const QString& ko, const QString& en) { return korean ? ko : en; };
  QVariantMap m;
  m[QStringLiteral("title")] = pick(QStringLiteral("샘플 준비 중"), QStringLiteral("Starting Demo"));
  m[QStringLiteral("loading")] = pick(name + QStringLiteral("의 12주 청사진을 불러오는 중입니다..."),
                                      QStringLiteral("Loading ") + name + QStringLiteral("'s 12-week blueprint..."));
  m[QStringLiteral("preparing")] = pick(QStringLiteral("읽기 전용 세션을 안전하게 준비하고 있습니다."),
                                        QStringLiteral("Preparing a safe read-only session."));
  m[QStringLiteral("failedTitle")] =
      pick(QStringLiteral("샘플 진입에 실패했습니다."), QStringLiteral("Could not start demo."));
  m[QStringLiteral("back")] = pick(QStringLiteral("랜딩으로 돌아가기"), QStringLiteral("Back to Landing"));
  m[QStringLiteral("switchTitle")] =
      pick(QStringLiteral("샘플 모드로 전환할까요?"), QStringLiteral("Switch to Demo Mode?"));
  m[QStringLiteral("switchBody")] =
      pick(QStringLiteral("현재 로그인된 계정을 먼저 로그아웃한 뒤, 읽기 전용 ") + name +
               QStringLiteral(" 샘플로 들어갑니다. 기존 계정의 서버 데이터는 변경되지 않습니다."),
           QStringLiteral("We will sign out of the current account first, then open the read-only ") + name +
               QStringLiteral(" sample. Your real account server data will not be changed."));
  m[QStringLiteral("cancel")] = pick(QStringLiteral("취소"), QStringLiteral("Cancel"));
  m[QStringLiteral("switchConfirm")] = pick(QStringLiteral("로그아웃 후 보기"), QStringLiteral("Sign Out & View Demo"));
  m[QStringLiteral("welcomeTitle")] = pick(name + QStringLiteral(" 샘플 모드"), name + QStringLiteral(" Demo"));
  m[QStringLiteral("welcomeBody")] =
      pick(QStringLiteral("현재 [") + name +
               QStringLiteral("] 샘플 모드입니다. 둘러보기만 가능하며 수정은 저장되지 않습니다."),
           QStringLiteral("You are entering the [") + name +
               QStringLiteral("] sample. You can explore all pages, but edits are not saved."));
  m[QStringLiteral("explore")] = pick(QStringLiteral("둘러보기"), QStringLiteral("Explore"));
  return m;
}

}  // namespace

// No container is read this early, so the first texts come from the table of a default
// BackendConfig. With isKorean_ initially true and no persona they are Korean with the generic
// name, until onReady() replaces them.
DemoSessionPageState::DemoSessionPageState(QObject* parent) : PageState(parent) {
  texts_ = sessionTexts(isKorean_, displayNameFor(DemoPersonaTable::fromConfig(BackendConfig()), persona_, isKorean_));
}

DemoSessionPageState::~DemoSessionPageState() = default;

void DemoSessionPageState::setPersona(const QString& persona) {
  // Only a null string means "no persona". An empty but non-null string is kept as a value and
  // goes through the table lookup.
  const std::optional<QString> next = persona.isNull() ? std::nullopt : std::optional<QString>(persona);
  if (next == persona_) return;
  persona_ = next;
  emit personaChanged();
  // Before the page is ready the container is not read; onReady() then builds the texts with the
  // persona stored here.
  if (isReady()) refreshTexts();
}

void DemoSessionPageState::onReady() {
  follow(
      localeProvider, [this] { refreshTexts(); }, QStringLiteral("DemoSessionPage.locale"));
  // Replaces the constructor's provisional texts and picks up a persona that was set before the
  // page became ready.
  refreshTexts();
}

void DemoSessionPageState::refreshTexts() {
  isKorean_ = container().read(localeProvider) == QStringLiteral("ko");
  QVariantMap next =
      sessionTexts(isKorean_, displayNameFor(container().read(demoPersonaTableProvider), persona_, isKorean_));
  // Comparing whole maps keeps textsChanged silent when neither the language nor the name altered
  // a text.
  if (next == texts_) return;
  texts_ = std::move(next);
  emit textsChanged();
}

void DemoSessionPageState::begin() {
  // A call before the page is ready leaves started_ false, so a later call can still start the
  // flow.
  if (started_ || !isReady()) return;
  // Set before the signal and the coroutine, so a handler of startedChanged that calls begin()
  // again starts no second run.
  started_ = true;
  emit startedChanged();
  runGuarded(run(), QStringLiteral("DemoSessionPage._start"));
}

QCoro::Task<> DemoSessionPageState::run() {
  // Taken before the first suspension, while the page surely exists. The locals below live in the
  // coroutine frame, so language, table and router stay the same for the whole flow.
  QPointer<PageState> self = guardedSelf();
  const bool korean = container().read(localeProvider) == QStringLiteral("ko");
  const DemoPersonaTable table = container().read(demoPersonaTableProvider);
  const std::shared_ptr<AppRouter> router = container().read(appRouterProvider);
  const std::optional<DemoPersonaInfo> persona = table.forSlug(persona_);
  // Ends the flow before anyone is signed out or the backend is asked. failure_ stays empty, so
  // the notice appears without the error view.
  if (!persona) {
    container()
        .read(messageBarProvider)
        ->show({.text = korean ? QStringLiteral("존재하지 않는 샘플입니다.") : QStringLiteral("Unknown demo."),
                .durationMs = kUnknownNoticeMs});
    router->go(QStringLiteral("/"));
    co_return;
  }

  const std::shared_ptr<AuthClient> auth = container().read(firebaseAuthProvider);
  const std::optional<AuthUser> user = auth ? auth->currentUser() : std::nullopt;
  // Without an authentication client or a user there is nothing to sign out, and a demo account is
  // replaced without a question.
  if (user && !table.isDemoAccount(user->email, user->uid)) {
    const bool confirmed = co_await switchQuestion_.ask();
    // Must precede the test of the answer: a vanished page answers "no", which would otherwise
    // navigate to "/home".
    if (!self) co_return;
    if (!confirmed) {
      router->go(QStringLiteral("/home"));
      co_return;
    }
    const std::shared_ptr<AuthService> authService = container().read(authServiceProvider);
    co_await authService->signOut();
    if (!self) co_return;
  }

  try {
    const std::shared_ptr<DemoSessionService> service = container().read(demoSessionServiceProvider);
    co_await service->start(persona->slug);
    if (!self) co_return;
    // The answer is ignored because closing the greeting has only one outcome.
    co_await welcomeQuestion_.ask();
    if (!self) co_return;
    router->go(QStringLiteral("/home"));
  } catch (...) {
    if (!self) co_return;
    // failed() is derived from this text, so one signal serves both properties. started_ stays
    // true, so begin() does not retry after a failure.
    failure_ = runtime::describeError(std::current_exception());
    emit failedChanged();
  }
}

void DemoSessionPageState::answerSwitch(bool confirmed) { switchQuestion_.answer(confirmed); }
void DemoSessionPageState::closeWelcome() { welcomeQuestion_.answer(true); }

void DemoSessionPageState::backToLanding() {
  runSafely(QStringLiteral("DemoSessionPage.back"),
            [this] { container().read(appRouterProvider)->go(QStringLiteral("/")); });
}

}  // namespace tarvo
