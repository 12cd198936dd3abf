#include "features/setup/presentation/firebase_setup_page_state.h"

#include "core/pages/app_scope.h"
#include "data/services/firebase_bootstrap_provider.h"
#include "platform/backend_config.h"

#include <QFileInfo>
#include <QQmlEngine>

namespace tarvo {
namespace {

// A word for a POSIX shell that it takes literally: in single quotes nothing is expanded ($(...),
// backquotes, variables); a single quote inside becomes '\''.
QString shellQuoted(const QString& text) {
  QString quoted = text;
  quoted.replace(QLatin1Char('\''), QStringLiteral("'\\''"));
  return QLatin1Char('\'') + quoted + QLatin1Char('\'');
}

}  // namespace

FirebaseSetupPageState::FirebaseSetupPageState(QObject* parent) : QObject(parent) {}

QString FirebaseSetupPageState::settingsFile() const {
  const QString fromEnv = qEnvironmentVariable("TARVO_BACKEND_CONFIG");
  return fromEnv.isEmpty() ? BackendConfig::defaultFilePath() : fromEnv;
}

QStringList FirebaseSetupPageState::commands() const { return commandsFor(settingsFile()); }

QStringList FirebaseSetupPageState::commandsFor(const QString& settingsFile) {
  const QString folder = QFileInfo(settingsFile).absolutePath();
  return {
      QStringLiteral("mkdir -p %1").arg(shellQuoted(folder)),
      // The placeholders are quoted too: pasted as they are, they become the values (to be replaced in the
      // file) instead of redirections.
      QStringLiteral("printf '{\"firebase\": {\"projectId\": \"%s\", \"apiKey\": \"%s\", \"appId\": \"%s\"}}\\n' "
                     "'<your-project-id>' '<web-api-key>' '<app-id>' > %1")
          .arg(shellQuoted(settingsFile)),
      QStringLiteral("./scripts/run"),
  };
}

void FirebaseSetupPageState::load() {
  QString text;
  if (qmlEngine(this)) {
    try {
      FirebaseBootstrap* backend = AppScope::containerFor(this).read(firebaseBootstrapProvider);
      text = backend->initializationErrorText().value_or(QString());
    } catch (const std::logic_error&) {
      // Shown before the application has started: there is no start-up error yet.
    }
  }
  if (text == errorText_) return;
  errorText_ = text;
  emit errorTextChanged();
}

}  // namespace tarvo
