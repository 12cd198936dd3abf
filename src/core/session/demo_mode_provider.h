#pragma once

// Whether the signed-in account is a read-only demo account, as the screens decide it.
//
// Usage:
//   const DemoModeValue demo = container.read(demoModeProvider);
//   if (demo.hasValue && demo.state.demoReadOnly) ...   // no value yet counts as no demo
//   demo.state.readOnlyMessage(isKorean)               // the read-only notice
// Screens in QML read the same through `DemoShell.view` (DemoModeView).
//
// The state is evaluated again on every ID-token event of the authentication client, one event at a
// time in their order: an account of the persona table is a demo account, and so is any account whose
// token carries the claim "demoReadOnly" = true; the claim "demoPersona" names the persona shown. A token
// that cannot be read leaves the table alone to decide; a token stream that cannot be opened puts the
// provider into its error phase (reported to the uncaught-error hook).

#include "core/session/demo_personas.h"
#include "platform/firebase/auth/auth_client.h"
#include "platform/json.h"
#include "platform/providers/provider_container.h"

#include <deque>
#include <memory>
#include <optional>

namespace tarvo {

struct DemoModeState {
  bool demoReadOnly = false;
  std::optional<DemoPersonaInfo> persona;

  // "현재 [name] 샘플 모드입니다. …" / "You are viewing the [name] sample. …"; the name is the persona's
  // display name, else "샘플" / "Demo".
  QString readOnlyMessage(bool isKorean) const;

  // The state of a signed-in user (or none) with the custom claims of their ID token, over the persona
  // table of the deployment.
  static DemoModeState evaluate(const std::optional<AuthUser>& user, const Json& claims, const DemoPersonaTable& table);

  bool operator==(const DemoModeState&) const = default;
};

// The provider's value, in one of three phases: no value until the first token event has been handled; a
// state after each event; the error phase (hasValue false, failed true) once the token stream has failed,
// for good. Readers count no value and the error phase as no demo.
struct DemoModeValue {
  bool hasValue = false;
  DemoModeState state;
  bool failed = false;

  bool isDemoReadOnly() const { return hasValue && state.demoReadOnly; }
  bool operator==(const DemoModeValue&) const = default;
};

class DemoModeNotifier final : public StateNotifier<DemoModeValue> {
 public:
  DemoModeNotifier(std::shared_ptr<AuthClient> auth, DemoPersonaTable table);
  ~DemoModeNotifier() override;

 private:
  QCoro::Task<> drain();

  std::shared_ptr<AuthClient> auth_;
  DemoPersonaTable table_;
  AuthSubscription subscription_;
  std::deque<std::optional<AuthUser>> events_;
  bool draining_ = false;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

extern const NotifierProvider<DemoModeNotifier> demoModeProvider;

}  // namespace tarvo
