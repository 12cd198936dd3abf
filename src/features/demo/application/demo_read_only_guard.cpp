/*
 * Decides whether a user's write is blocked by a read-only demo, and runs the way out of that
 * demo. A blocked write posts a notice whose action calls requestLeave() on the shared
 * DemoModeView, the same entry QML uses. From there a detached coroutine asks for confirmation,
 * signs out and only then navigates. The view caches no demo state or language: its getters read
 * the container at each call, and its listeners only signal that the texts should be read again.
 */
#include "features/demo/application/demo_read_only_guard.h"

#include "core/locale/locale_provider.h"
#include "core/pages/app_routes.h"
#include "core/session/auth_providers.h"
#include "core/widgets/message_bar.h"
#include "features/auth/services/auth_service.h"
#include "platform/run_detached.h"

#include <QPointer>

namespace tarvo {
namespace {

// The read-only notice of the message bar, dismissed when the demo ends.
const QString kReadOnlyNoticeTag = QStringLiteral("demoReadOnlyNotice");

QCoro::Task<bool> guardWrite(ProviderContainer& container) {
  bool blocked = false;
  try {
    const DemoModeValue demo = container.read(demoModeProvider);
    if (demo.isDemoReadOnly()) {
      const bool korean = container.read(localeProvider) == QStringLiteral("ko");
      // Held weakly, so a notice waiting in the message bar does not keep the view alive.
      std::weak_ptr<DemoModeView> view = container.read(demoModeViewProvider);
      BarMessage notice;
      notice.text = demo.state.readOnlyMessage(korean);
      notice.actionLabel = korean ? QStringLiteral("회원가입") : QStringLiteral("Sign Up");
      notice.action = [view] {
        // Only a demo that still runs is left (the notice goes with the demo, this is for a late press).
        if (auto v = view.lock(); v && v->demoReadOnly()) v->requestLeave(true);
      };
      notice.persistent = true;
      // The view's demo listener dismisses by this same tag; without it the persistent notice
      // would outlast the demo.
      notice.tag = kReadOnlyNoticeTag;
      container.read(messageBarProvider)->show(std::move(notice));
      blocked = true;
    }
  } catch (...) {
    // A demo state that cannot be read counts as no demo.
    blocked = false;
  }
  co_return blocked;
}

}  // namespace

const Provider<DemoReadOnlyGuard> demoReadOnlyGuardProvider(QStringLiteral("demoReadOnlyGuardProvider"),
                                                            [](Ref& ref) -> DemoReadOnlyGuard {
                                                              ProviderContainer* container = &ref.container();
                                                              // The demo state is read at each call, not when the
                                                              // guard is built, so one guard stays right across
                                                              // sign-ins. It holds a bare pointer, so the
                                                              // container must outlive it.
                                                              return [container] { return guardWrite(*container); };
                                                            });

QCoro::Task<bool> showDemoReadOnlyDialog(ProviderContainer& container) {
  // The copy lives in the coroutine frame, so the guard's own captures last until its task has
  // finished, even for a replacement that suspends.
  const DemoReadOnlyGuard guard = container.read(demoReadOnlyGuardProvider);
  const bool blocked = co_await guard();
  co_return blocked;
}

DemoModeView::DemoModeView(ProviderContainer& container, QObject* parent) : QObject(parent), container_(container) {
  subscriptions_.push_back(container_.listen(demoModeProvider, [this] {
    // The demo has ended (signed out, another account): its read-only notices go with it.
    if (!demoReadOnly()) container_.read(messageBarProvider)->dismissTagged(kReadOnlyNoticeTag);
    emit changed();
  }));
  // Both groups of texts depend on the language, so both signals are needed here; the demo state
  // touches only the first group.
  subscriptions_.push_back(container_.listen(localeProvider, [this] {
    emit changed();
    emit confirmChanged();
  }));
}

DemoModeView::~DemoModeView() = default;

// Any language other than "ko" gets the English texts.
bool DemoModeView::isKorean() const { return container_.read(localeProvider) == QStringLiteral("ko"); }

bool DemoModeView::demoReadOnly() const { return container_.read(demoModeProvider).isDemoReadOnly(); }

QString DemoModeView::readOnlyMessage() const {
  return container_.read(demoModeProvider).state.readOnlyMessage(isKorean());
}

QString DemoModeView::bannerText() const {
  // The added sentence starts with a space because it is joined straight onto the message.
  return readOnlyMessage() +
         (isKorean() ? QStringLiteral(" 이 기능은 내 플래너 만들기(회원가입) 후에 직접 사용해 보실 수 있습니다.")
                     : QStringLiteral(" Create your own planner to try editing directly."));
}

QString DemoModeView::createPlannerLabel() const {
  return isKorean() ? QStringLiteral("내 플래너 만들기") : QStringLiteral("Create Planner");
}

QString DemoModeView::exitLabel() const {
  return isKorean() ? QStringLiteral("돌아가기") : QStringLiteral("Exit Demo");
}

QString DemoModeView::confirmTitle() const {
  return isKorean() ? QStringLiteral("샘플 모드를 종료할까요?") : QStringLiteral("Leave Demo Mode?");
}

QString DemoModeView::confirmBody() const {
  if (!isKorean()) {
    return QStringLiteral(
        "We will sign out of the read-only sample account and return to login. Real account data will not be "
        "changed.");
  }
  return destinationLogin_ ? QStringLiteral(
                                 "읽기 전용 샘플 계정을 로그아웃하고 로그인 화면으로 이동합니다. 실제 계정 데이터는 "
                                 "변경되지 않습니다.")
                           : QStringLiteral(
                                 "읽기 전용 샘플 계정을 로그아웃하고 로그인 화면으로 돌아갑니다. 실제 계정 데이터는 "
                                 "변경되지 않습니다.");
}

QString DemoModeView::keepExploringLabel() const {
  return isKorean() ? QStringLiteral("계속 둘러보기") : QStringLiteral("Keep Exploring");
}

QString DemoModeView::leaveDemoLabel() const {
  return isKorean() ? QStringLiteral("종료하기") : QStringLiteral("Leave Demo");
}

void DemoModeView::requestLeave(bool destinationLogin) {
  // Without this check a second request would change the wording under the open question and start
  // a second sequence.
  if (confirm_.isOpen()) return;
  // Set before the sequence starts, since the body text depends on it and this assignment emits no
  // signal of its own.
  destinationLogin_ = destinationLogin;
  runDetached(leaveSequence(), QStringLiteral("Demo exit"));
}

void DemoModeView::answerLeave(bool leaveDemo) { confirm_.answer(leaveDemo); }

QCoro::Task<> DemoModeView::leaveSequence() {
  // The view can be destroyed during either wait, so self is checked after each one before any
  // member is used.
  QPointer<DemoModeView> self(this);
  const bool leave = co_await confirm_.ask();
  if (!self || !leave) co_return;
  // Both are fetched before the sign-out wait: the local shared pointers keep the service and the
  // router alive through it, and container_ is not needed afterwards.
  const std::shared_ptr<AuthService> auth = container_.read(authServiceProvider);
  const std::shared_ptr<AppRouter> router = container_.read(appRouterProvider);
  // A failed sign-out ends the sequence here with its error; the user stays where they are.
  co_await auth->signOut();
  if (!self) co_return;
  router->go(QStringLiteral("/login"));
}

// The view gets no QObject parent, so shared pointers alone decide its lifetime; a parent would
// delete it a second time.
const Provider<std::shared_ptr<DemoModeView>> demoModeViewProvider(
    QStringLiteral("demoModeViewProvider"), [](Ref& ref) { return std::make_shared<DemoModeView>(ref.container()); });

}  // namespace tarvo
