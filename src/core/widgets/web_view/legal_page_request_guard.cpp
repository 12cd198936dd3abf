/*
 * Stands between a web profile and the viewer's resource rule: each intercepted request is reduced
 * to a resource kind and blocked unless the viewer allows its address for that kind.
 */
#include "legal_page_request_guard.h"

namespace tarvo {
namespace {

// Workers count as scripts because they run script code; images, frames and the like fall to
// OtherResource.
int kindOf(QWebEngineUrlRequestInfo::ResourceType type) {
  switch (type) {
    case QWebEngineUrlRequestInfo::ResourceTypeScript:
    case QWebEngineUrlRequestInfo::ResourceTypeWorker:
    case QWebEngineUrlRequestInfo::ResourceTypeSharedWorker:
    case QWebEngineUrlRequestInfo::ResourceTypeServiceWorker: return LegalPageState::ScriptResource;
    case QWebEngineUrlRequestInfo::ResourceTypeStylesheet: return LegalPageState::StylesheetResource;
    case QWebEngineUrlRequestInfo::ResourceTypeFontResource: return LegalPageState::FontResource;
    default: return LegalPageState::OtherResource;
  }
}

}  // namespace

LegalPageRequestGuard::LegalPageRequestGuard(QObject* parent) : QWebEngineUrlRequestInterceptor(parent) {}

// A profile that outlives this object must not keep a pointer to it; one destroyed earlier has
// already turned profile_ null.
LegalPageRequestGuard::~LegalPageRequestGuard() {
  if (profile_) profile_->setUrlRequestInterceptor(nullptr);
}

void LegalPageRequestGuard::setProfile(QQuickWebEngineProfile* profile) {
  if (profile == profile_) return;
  if (profile_) profile_->setUrlRequestInterceptor(nullptr);
  profile_ = profile;
  if (profile_) profile_->setUrlRequestInterceptor(this);
  emit profileChanged();
}

void LegalPageRequestGuard::setViewer(LegalPageState* viewer) {
  if (viewer == viewer_) return;
  viewer_ = viewer;
  emit viewerChanged();
}

// Without a viewer, or once it is destroyed, every request is blocked.
void LegalPageRequestGuard::interceptRequest(QWebEngineUrlRequestInfo& info) {
  if (!viewer_ || !viewer_->allowResource(info.requestUrl(), kindOf(info.resourceType()))) info.block(true);
}

}  // namespace tarvo
