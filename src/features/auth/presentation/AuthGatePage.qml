import QtQuick
import QtQuick.Controls
import TarvoApp

// The gate on "/": the backend set-up page while the backend is not ready, a progress page until the
// first authentication event, the landing page for visitors and the migration gate for a signed-in user.
Item {
    id: gate
    property var routeParams: ({})

    AuthGatePageState { id: state }

    Loader {
        anchors.fill: parent
        source: {
            switch (state.view) {
            case "setup": return Qt.resolvedUrl("FirebaseSetupPage.qml")
            case "landing": return Qt.resolvedUrl("LandingPage.qml")
            case "migrationGate": return Qt.resolvedUrl("MigrationGatePage.qml")
            default: return ""
            }
        }
    }

    BusyIndicator {
        anchors.centerIn: parent
        visible: state.view === "loading"
        running: visible
    }
}
