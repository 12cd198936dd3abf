#pragma once

#include "core/pages/page_state.h"
#include "features/integrations/application/integrations_controller.h"

#include <QVariantMap>

namespace tarvo {

// The integrations screen: the Google Calendar switch (it always shows the connected state, so a connect
// that fails leaves it off), "Sync today's blocks now" and the Apple Calendar card (not available yet).
// While Google refuses access to a switched-on export, the card offers "Reconnect": it connects as the
// switch does, keeping the queued rows (switching off and on again would empty the queue).
class IntegrationsPageState : public PageState {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(bool isKorean READ isKorean NOTIFY changed)
  Q_PROPERTY(QVariantMap texts READ texts NOTIFY changed)
  Q_PROPERTY(bool isDemo READ isDemo NOTIFY changed)
  Q_PROPERTY(bool connected READ connected NOTIFY changed)
  Q_PROPERTY(bool busy READ busy NOTIFY changed)
  Q_PROPERTY(bool syncing READ syncing NOTIFY changed)
  Q_PROPERTY(bool switchEnabled READ switchEnabled NOTIFY changed)
  Q_PROPERTY(bool canSyncToday READ canSyncToday NOTIFY changed)
  Q_PROPERTY(bool canReconnect READ canReconnect NOTIFY changed)
  // What systemd refused when the background export was set up or removed; empty when nothing failed.
  Q_PROPERTY(QString backgroundProblem READ backgroundProblem NOTIFY changed)

 public:
  explicit IntegrationsPageState(QObject* parent = nullptr) : PageState(parent) {}

  bool isKorean() const { return isKorean_; }
  QVariantMap texts() const { return texts_; }
  bool isDemo() const { return isDemo_; }
  bool connected() const { return connected_; }
  bool busy() const { return busy_; }
  bool syncing() const { return syncing_; }
  bool switchEnabled() const { return !isDemo_ && !busy_; }
  bool canSyncToday() const { return !isDemo_ && connected_ && !busy_ && !syncing_; }
  bool canReconnect() const { return !isDemo_ && connected_ && needsReconnect_ && !busy_; }
  QString backgroundProblem() const { return backgroundProblem_; }

  // The switch was moved to `on`.
  Q_INVOKABLE void toggleGoogleCalendar(bool on);
  Q_INVOKABLE void syncTodayBlocksNow();

 signals:
  // Any shown value changed. The switch rebinds to `connected` through it after every toggle.
  void changed();

 protected:
  void onReady() override;

 private:
  void refresh();
  void showMessage(const QString& text, bool persistent = false, QString actionLabel = {},
                   std::function<void()> action = {});
  QCoro::Task<> toggle(bool on);
  QCoro::Task<> syncToday();

  bool isKorean_ = false;
  QVariantMap texts_;
  bool isDemo_ = false;
  bool connected_ = false;
  bool needsReconnect_ = false;
  bool busy_ = false;
  bool syncing_ = false;
  QString backgroundProblem_;
};

}  // namespace tarvo
