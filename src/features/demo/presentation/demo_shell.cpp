/*
 * Keeps one DemoShell per engine, found by object name among the direct children of the engine's
 * scope, and re-reads the demo view when the scope's readiness changes.
 */
#include "features/demo/presentation/demo_shell.h"

#include "core/pages/app_scope.h"

#include <QQmlEngine>

namespace tarvo {
namespace {

const char* const kShellName = "tarvoDemoShell";

}  // namespace

DemoShell::DemoShell(AppScope* scope) : QObject(scope), scope_(scope) {
  setObjectName(QString::fromLatin1(kShellName));
  connect(scope, &AppScope::readyChanged, this, &DemoShell::follow);
  // The scope may already be ready, in which case no signal would announce it.
  follow();
}

DemoShell* DemoShell::forEngine(QQmlEngine* engine) {
  AppScope* scope = AppScope::forEngine(engine);
  if (auto* existing = scope->findChild<DemoShell*>(QString::fromLatin1(kShellName), Qt::FindDirectChildrenOnly)) {
    return existing;
  }
  return new DemoShell(scope);
}

DemoShell* DemoShell::create(QQmlEngine* qmlEngine, QJSEngine*) {
  DemoShell* shell = forEngine(qmlEngine);
  // The scope is the parent and deletes the shell, so the QML engine must not.
  QJSEngine::setObjectOwnership(shell, QJSEngine::CppOwnership);
  return shell;
}

void DemoShell::follow() {
  std::shared_ptr<DemoModeView> next;
  if (scope_ && scope_->container()) next = scope_->container()->read(demoModeViewProvider);
  if (next == view_) return;
  view_ = std::move(next);
  // The shared_ptr governs the view's lifetime, not the JavaScript engine.
  if (view_) QJSEngine::setObjectOwnership(view_.get(), QJSEngine::CppOwnership);
  emit viewChanged();
}

}  // namespace tarvo
