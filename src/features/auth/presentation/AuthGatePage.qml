import QtQuick
import QtQuick.Controls
import TarvoApp

// The gate on "/": the backend set-up page while the backend is not ready, a progress page until the
// first authentication value, the landing page for visitors and the migration gate for a signed-in user
// (a new one for each user).
Item {
    id: gate
    property var routeParams: ({})

    AuthGatePageState { id: state }

    function pageFor(view) {
        switch (view) {
        case "setup": return Qt.resolvedUrl("FirebaseSetupPage.qml")
        case "landing": return Qt.resolvedUrl("LandingPage.qml")
        case "migrationGate": return Qt.resolvedUrl("MigrationGatePage.qml")
        default: return ""
        }
    }

    Loader {
        id: content
        objectName: "authGateContent"
        anchors.fill: parent
        // The same view for the same user keeps its page; anything else builds a new one.
        property string key: state.view + "/" + state.gateUser
        onKeyChanged: {
            content.source = ""
            content.source = gate.pageFor(state.view)
        }
        Component.onCompleted: content.source = gate.pageFor(state.view)
    }

    BusyIndicator {
        anchors.centerIn: parent
        visible: state.view === "loading"
        running: visible
    }
}
