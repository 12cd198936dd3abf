/*
 * Turns a persona slug into a signed-in demo user by a backend call, a custom-token sign-in and a
 * token refresh. The steps run strictly in order, and a failure in one throws before the next
 * begins.
 */
#include "features/demo/services/demo_session_service.h"

#include "core/session/auth_providers.h"
#include "core/session/demo_persona_table_provider.h"
#include "data/services/firebase_bootstrap_provider.h"

namespace tarvo {

DemoSessionService::DemoSessionService(CallableClient* functions, std::shared_ptr<AuthClient> auth,
                                       DemoPersonaTable table)
    : functions_(functions), auth_(std::move(auth)), table_(std::move(table)) {}

// The slug is taken by value so that it lives in the coroutine frame across suspensions.
QCoro::Task<DemoSessionResult> DemoSessionService::start(QString slug) {
  const std::optional<DemoPersonaInfo> persona = table_.forSlug(slug);
  if (!persona) throw DemoInvalidArgument(QStringLiteral("slug"), slug, QStringLiteral("Invalid demo persona."));

  Json request = Json::object();
  request["persona"] = persona->slug.toStdString();
  const Json answer = co_await functions_->call(kFunction, std::move(request));

  // Stays empty when "token" is missing, is not a string (such as {"token": 5}) or is "", so one
  // check below covers all three.
  QString token;
  if (answer.is_object()) {
    const auto entry = answer.find("token");
    if (entry != answer.end() && entry->is_string()) token = QString::fromStdString(entry->get<std::string>());
  } else {
    // An answer that is not a map fails as the platform's own reading of it would.
    throw FirebaseFunctionsException(QStringLiteral("internal"), QStringLiteral("Response is not valid JSON object."));
  }
  if (token.isEmpty()) throw DemoSessionStateError("Demo token was not returned.");

  const UserCredential credential = co_await auth_->signInWithCustomToken(token);
  // The argument true bypasses the cached ID token; without a user there is none to refresh.
  if (credential.user) co_await auth_->getIdToken(true);
  co_return DemoSessionResult{};
}

const Provider<std::shared_ptr<DemoSessionService>> demoSessionServiceProvider(
    QStringLiteral("demoSessionServiceProvider"), [](Ref& ref) {
      return std::make_shared<DemoSessionService>(ref.read(backendFunctionsProvider), ref.read(firebaseAuthProvider),
                                                  ref.read(demoPersonaTableProvider));
    });

}  // namespace tarvo
