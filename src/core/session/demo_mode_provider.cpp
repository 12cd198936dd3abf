/*
 * Decides from ID-token events whether the account is a read-only demo. The subscription only
 * queues users; drain() takes them one by one, fetches the token claims and publishes what
 * evaluate() makes of claims and persona table. Because drain() suspends while the notifier may be
 * destroyed, the two share an alive flag.
 */
#include "core/session/demo_mode_provider.h"

#include "core/session/auth_providers.h"
#include "core/session/demo_persona_table_provider.h"
#include "platform/run_detached.h"
#include "platform/runtime/error_hook.h"

namespace tarvo {

QString DemoModeState::readOnlyMessage(bool isKorean) const {
  if (isKorean) {
    const QString name = persona ? persona->displayName : QStringLiteral("샘플");
    return QStringLiteral("현재 [") + name +
           QStringLiteral("] 샘플 모드입니다. 둘러보기만 가능하며 수정은 저장되지 않습니다.");
  }
  const QString name = persona ? persona->displayName : QStringLiteral("Demo");
  return QStringLiteral("You are viewing the [") + name +
         QStringLiteral("] sample. You can explore, but edits are not saved.");
}

DemoModeState DemoModeState::evaluate(const std::optional<AuthUser>& user, const Json& claims,
                                      const DemoPersonaTable& table) {
  if (!user) return {};
  const std::optional<DemoPersonaInfo> tablePersona = table.forUidOrEmail(user->email, user->uid);
  bool claimReadOnly = false;
  std::optional<QString> claimSlug;
  if (claims.is_object()) {
    const auto readOnly = claims.find("demoReadOnly");
    // Only a JSON boolean true counts; the text "true" leaves the flag false, and get<bool>() is
    // not reached for other types.
    claimReadOnly = readOnly != claims.end() && readOnly->is_boolean() && readOnly->get<bool>();
    const auto slug = claims.find("demoPersona");
    if (slug != claims.end() && slug->is_string()) claimSlug = QString::fromStdString(slug->get<std::string>());
  }
  const std::optional<DemoPersonaInfo> claimPersona = table.forSlug(claimSlug);
  DemoModeState state;
  state.demoReadOnly = claimReadOnly || tablePersona.has_value();
  // The claim's persona wins over the table's, and an unknown slug falls back to the table. The
  // persona alone does not make the account read-only: a "demoPersona" claim without the other
  // claim or a table row leaves demoReadOnly false.
  state.persona = claimPersona ? claimPersona : tablePersona;
  return state;
}

DemoModeNotifier::DemoModeNotifier(std::shared_ptr<AuthClient> auth, DemoPersonaTable table)
    : StateNotifier<DemoModeValue>(auth ? DemoModeValue{} : DemoModeValue{true, {}}),
      auth_(std::move(auth)),
      table_(std::move(table)) {
  if (!auth_) return;
  try {
    subscription_ = auth_->idTokenChanges([this](const std::optional<AuthUser>& user) {
      events_.push_back(user);
      // While a drain is suspended on a token, its loop will pick up the new entry, so a second
      // one would break the event order.
      if (!draining_) runDetached(drain(), QStringLiteral("demoModeProvider"));
    });
  } catch (...) {
    subscription_.cancel();
    setState(DemoModeValue{.hasValue = false, .state = {}, .failed = true});
    runtime::reportUncaughtError(std::current_exception(), QStringLiteral("demoModeProvider"));
  }
}

DemoModeNotifier::~DemoModeNotifier() { *alive_ = false; }

QCoro::Task<> DemoModeNotifier::drain() {
  // Local copies survive the notifier. After a suspension the flag must be tested before a member
  // is touched.
  const std::shared_ptr<bool> alive = alive_;
  const std::shared_ptr<AuthClient> auth = auth_;
  draining_ = true;
  // The flag is tested first because publishing a state may have led to the notifier's
  // destruction, and events_ would be gone with it.
  while (*alive && !events_.empty()) {
    const std::optional<AuthUser> user = events_.front();
    events_.pop_front();
    Json claims = Json::object();
    if (user) {
      // A token that cannot be read leaves the persona table alone to decide.
      try {
        const IdTokenResult token = co_await auth->getIdTokenResult(false);
        claims = token.claims;
      } catch (...) {
        claims = Json::object();
      }
      if (!*alive) co_return;
    }
    setState(DemoModeValue{true, DemoModeState::evaluate(user, claims, table_)});
  }
  if (*alive) draining_ = false;
}

const NotifierProvider<DemoModeNotifier> demoModeProvider(QStringLiteral("demoModeProvider"), [](Ref& ref) {
  return std::make_shared<DemoModeNotifier>(ref.watch(firebaseAuthProvider), ref.read(demoPersonaTableProvider));
});

}  // namespace tarvo
