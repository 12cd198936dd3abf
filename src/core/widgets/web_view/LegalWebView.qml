import QtQuick
import QtWebEngine
import TarvoApp
import TarvoWebView

// The web view of the page viewer: shows the HTML its viewer state hands over, asks the state before
// every navigation, and runs in a private profile that keeps nothing, loads scripts, styles and fonts only
// from the website, opens no windows, grants no permissions, takes no downloads and reads no files.
WebEngineView {
    id: view
    required property LegalPageState viewer

    function showContent() {
        if (view.viewer.contentSerial > 0)
            view.loadHtml(view.viewer.html, view.viewer.baseUrl)
    }

    profile: WebEngineProfile {
        offTheRecord: true
        httpCacheType: WebEngineProfile.MemoryHttpCache
        persistentCookiesPolicy: WebEngineProfile.NoPersistentCookies
        onDownloadRequested: function(download) { download.cancel() }
    }

    LegalPageRequestGuard {
        profile: view.profile
        viewer: view.viewer
    }

    settings.javascriptEnabled: true
    settings.javascriptCanOpenWindows: false
    settings.javascriptCanAccessClipboard: false
    settings.allowWindowActivationFromJavaScript: false
    settings.localContentCanAccessFileUrls: false
    settings.localContentCanAccessRemoteUrls: false
    settings.pluginsEnabled: false
    settings.pdfViewerEnabled: false

    Component.onCompleted: showContent()
    Connections {
        target: view.viewer
        function onContentChanged() { view.showContent() }
    }

    onNavigationRequested: function(request) {
        if (view.viewer.decideNavigation(request.url.toString(), request.isMainFrame) === LegalPageState.Proceed)
            request.accept()
        else
            request.reject()
    }
    // A link that asks for a new window follows the same rule, in this view.
    onNewWindowRequested: function(request) {
        if (view.viewer.decideNavigation(request.requestedUrl.toString(), true) === LegalPageState.Proceed)
            view.url = request.requestedUrl
    }
    onLoadingChanged: function(info) {
        if (info.status === WebEngineView.LoadSucceededStatus)
            view.viewer.pageFinished()
        else if (info.status === WebEngineView.LoadFailedStatus && info.url.toString() === view.viewer.baseUrl.toString())
            view.viewer.pageFailed(info.errorString)
    }
    onFeaturePermissionRequested: function(securityOrigin, feature) {
        view.grantFeaturePermission(securityOrigin, feature, false)
    }
    onFileDialogRequested: function(request) {
        request.accepted = true
        request.dialogReject()
    }
    onAuthenticationDialogRequested: function(request) {
        request.accepted = true
        request.dialogReject()
    }
    onRegisterProtocolHandlerRequested: function(request) { request.reject() }
}
