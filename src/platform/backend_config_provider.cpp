#include "platform/backend_config_provider.h"

#include "platform/firebase/firebase_app.h"
#include "platform/log.h"

namespace tarvo {

const Provider<std::shared_ptr<const BackendConfig>> backendConfigProvider(
    QStringLiteral("backendConfigProvider"), [](Ref&) -> std::shared_ptr<const BackendConfig> {
      if (FirebaseApp* app = FirebaseApp::app()) return std::make_shared<const BackendConfig>(app->config());
      try {
        return std::make_shared<const BackendConfig>(BackendConfig::load());
      } catch (const BackendConfigError& e) {
        logLine(QStringLiteral("BackendConfig: ") + QString::fromUtf8(e.what()) + QStringLiteral("; using defaults"));
        return std::make_shared<const BackendConfig>(BackendConfig::fromJson(Json(), QProcessEnvironment()));
      }
    });

}  // namespace tarvo
