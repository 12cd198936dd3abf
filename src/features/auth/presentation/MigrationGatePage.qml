import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import TarvoApp

// The gate that a signed-in user passes before the planner opens: the copy's progress, the repair screen
// when the cloud data could not be copied safely, then the home screen or the pending-deletion screen.
Item {
    id: gate
    property var routeParams: ({})

    MigrationGatePageState { id: state }

    // The home screen is compiled on the engine's loading thread while the gate works, so the gate makes
    // it at once when it opens it below. Unused when the gate leads elsewhere.
    readonly property Component homeAhead: Qt.createComponent(Qt.resolvedUrl("HomePage.qml"), Component.Asynchronous)

    // The flags for the router and the sync start are set after the frame that shows the finished gate.
    Connections {
        target: gate.Window.window
        function onFrameSwapped() { state.frameShown() }
    }

    Loader {
        objectName: "migrationGateDestination"
        anchors.fill: parent
        active: state.view === "home" || state.view === "pendingDeletion"
        source: state.view === "pendingDeletion" ? Qt.resolvedUrl("PendingDeletionScreen.qml")
                                                  : state.view === "home" ? Qt.resolvedUrl("HomePage.qml") : ""
    }

    SyncRepairScreen {
        objectName: "syncRepairScreen"
        anchors.fill: parent
        visible: state.view === "repair"
        title: state.repairTitle
        body: state.repairBody
        retryText: state.retryText
        onRetryRequested: state.retry()
    }

    ColumnLayout {
        objectName: "migrationProgressView"
        anchors.centerIn: parent
        width: Math.min(gate.width - 48, 420)
        visible: state.view === "progress"
        spacing: 12

        AppIcon {
            Layout.alignment: Qt.AlignHCenter
            name: "cloud_download"
            size: 56
            color: Shell.theme.scheme.primary
        }
        Label {
            objectName: "migrationTitle"
            Layout.fillWidth: true
            horizontalAlignment: Text.AlignHCenter
            text: state.title
            font.pixelSize: 20
            font.weight: Font.DemiBold
            color: Shell.theme.scheme.onSurface
        }
        Label {
            Layout.fillWidth: true
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
            text: state.subtitle
            font.pixelSize: 14
            color: Shell.theme.colors.textSecondary
        }
        BusyIndicator {
            objectName: "migrationBusy"
            Layout.alignment: Qt.AlignHCenter
            Layout.topMargin: 8
            visible: !state.hasProgress
            running: visible && state.view === "progress"
        }
        ProgressBar {
            objectName: "migrationProgressBar"
            Layout.fillWidth: true
            Layout.topMargin: 8
            visible: state.hasProgress
            value: state.progressValue
        }
        Label {
            objectName: "migrationProgressCaption"
            Layout.fillWidth: true
            horizontalAlignment: Text.AlignHCenter
            visible: state.hasProgress
            text: state.progressCaption
            font.pixelSize: 13
            color: Shell.theme.colors.textSecondary
        }
    }
}
