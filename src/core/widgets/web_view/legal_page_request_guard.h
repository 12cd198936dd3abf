#pragma once

#include "core/widgets/legal_page_state.h"

#include <QtQml/qqmlregistration.h>
#include <QPointer>
#include <QQuickWebEngineProfile>
#include <QWebEngineUrlRequestInterceptor>

namespace tarvo {

// Installed on the viewer's web profile: every request for a script, style sheet or font passes the
// viewer's resource rule (LegalPageState::allowResource) and is blocked when it fails; so are requests
// of any kind for addresses that are neither http(s) nor data:.
class LegalPageRequestGuard : public QWebEngineUrlRequestInterceptor {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(QQuickWebEngineProfile* profile READ profile WRITE setProfile NOTIFY profileChanged)
  Q_PROPERTY(tarvo::LegalPageState* viewer READ viewer WRITE setViewer NOTIFY viewerChanged)

 public:
  explicit LegalPageRequestGuard(QObject* parent = nullptr);
  ~LegalPageRequestGuard() override;

  QQuickWebEngineProfile* profile() const { return profile_; }
  void setProfile(QQuickWebEngineProfile* profile);
  LegalPageState* viewer() const { return viewer_; }
  void setViewer(LegalPageState* viewer);

  void interceptRequest(QWebEngineUrlRequestInfo& info) override;

 signals:
  void profileChanged();
  void viewerChanged();

 private:
  QPointer<QQuickWebEngineProfile> profile_;
  QPointer<LegalPageState> viewer_;
};

}  // namespace tarvo
