#include "features/demo/application/demo_read_only_guard.h"

#include "app/app_routes.h"
#include "core/locale/locale_provider.h"
#include "core/widgets/message_bar.h"
#include "features/auth/application/auth_providers.h"
#include "platform/run_detached.h"

#include <QPointer>

namespace tarvo {
namespace {

QCoro::Task<bool> guardWrite(ProviderContainer& container) {
  bool blocked = false;
  try {
    const DemoModeValue demo = container.read(demoModeProvider);
    if (demo.isDemoReadOnly()) {
      const bool korean = container.read(localeProvider) == QStringLiteral("ko");
      std::weak_ptr<DemoModeController> controller = container.read(demoModeControllerProvider);
      BarMessage notice;
      notice.text = demo.state.readOnlyMessage(korean);
      notice.actionLabel = korean ? QStringLiteral("회원가입") : QStringLiteral("Sign Up");
      notice.action = [controller] {
        if (auto c = controller.lock()) c->requestLeave(true);
      };
      notice.persistent = true;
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
                                                              return [container] { return guardWrite(*container); };
                                                            });

QCoro::Task<bool> showDemoReadOnlyDialog(ProviderContainer& container) {
  const DemoReadOnlyGuard guard = container.read(demoReadOnlyGuardProvider);
  const bool blocked = co_await guard();
  co_return blocked;
}

DemoModeController::DemoModeController(ProviderContainer& container, QObject* parent)
    : QObject(parent), container_(container) {
  subscriptions_.push_back(container_.listen(demoModeProvider, [this] { emit changed(); }));
  subscriptions_.push_back(container_.listen(localeProvider, [this] {
    emit changed();
    emit confirmChanged();
  }));
}

DemoModeController::~DemoModeController() = default;

bool DemoModeController::isKorean() const { return container_.read(localeProvider) == QStringLiteral("ko"); }

bool DemoModeController::demoReadOnly() const { return container_.read(demoModeProvider).isDemoReadOnly(); }

QString DemoModeController::readOnlyMessage() const {
  return container_.read(demoModeProvider).state.readOnlyMessage(isKorean());
}

QString DemoModeController::bannerText() const {
  return readOnlyMessage() +
         (isKorean() ? QStringLiteral(" 이 기능은 내 플래너 만들기(회원가입) 후에 직접 사용해 보실 수 있습니다.")
                     : QStringLiteral(" Create your own planner to try editing directly."));
}

QString DemoModeController::createPlannerLabel() const {
  return isKorean() ? QStringLiteral("내 플래너 만들기") : QStringLiteral("Create Planner");
}

QString DemoModeController::exitLabel() const {
  return isKorean() ? QStringLiteral("돌아가기") : QStringLiteral("Exit Demo");
}

QString DemoModeController::confirmTitle() const {
  return isKorean() ? QStringLiteral("샘플 모드를 종료할까요?") : QStringLiteral("Leave Demo Mode?");
}

QString DemoModeController::confirmBody() const {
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

QString DemoModeController::keepExploringLabel() const {
  return isKorean() ? QStringLiteral("계속 둘러보기") : QStringLiteral("Keep Exploring");
}

QString DemoModeController::leaveDemoLabel() const {
  return isKorean() ? QStringLiteral("종료하기") : QStringLiteral("Leave Demo");
}

void DemoModeController::requestLeave(bool destinationLogin) {
  if (confirmOpen_) return;
  destinationLogin_ = destinationLogin;
  confirmOpen_ = true;
  emit confirmChanged();
}

void DemoModeController::answerLeave(bool leaveDemo) {
  if (!confirmOpen_) return;
  confirmOpen_ = false;
  emit confirmChanged();
  if (leaveDemo) runDetached(leave(), QStringLiteral("Demo exit"));
}

QCoro::Task<> DemoModeController::leave() {
  QPointer<DemoModeController> self(this);
  // A failed sign-out ends here with its error (reported by the detached run); the user stays.
  if (const std::shared_ptr<AuthClient> auth = container_.read(firebaseAuthProvider)) co_await auth->signOut();
  if (!self) co_return;
  container_.read(appRouterProvider)->go(QStringLiteral("/login"));
}

const Provider<std::shared_ptr<DemoModeController>> demoModeControllerProvider(
    QStringLiteral("demoModeControllerProvider"),
    [](Ref& ref) { return std::make_shared<DemoModeController>(ref.container()); });

}  // namespace tarvo
