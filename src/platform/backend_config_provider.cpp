/*
 * Supplies the deployment settings, taken from the running backend app if there is one and
 * otherwise loaded afresh, with a log line when the file was set aside.
 */
#include "platform/backend_config_provider.h"

#include "platform/firebase/firebase_app.h"
#include "platform/log.h"

namespace tarvo {

const Provider<std::shared_ptr<const BackendConfig>> backendConfigProvider(
    QStringLiteral("backendConfigProvider"), [](Ref&) -> std::shared_ptr<const BackendConfig> {
      // Asked first, so that screens use the same settings as the started backend.
      if (FirebaseApp* app = FirebaseApp::app()) return std::make_shared<const BackendConfig>(app->config());
      auto config = std::make_shared<const BackendConfig>(BackendConfig::load());
      if (!config->fileProblem.isEmpty()) {
        logLine(QStringLiteral("BackendConfig: ") + config->fileProblem +
                QStringLiteral("; the settings of the environment are used"));
      }
      return config;
    });

}  // namespace tarvo
