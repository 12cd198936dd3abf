import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import TarvoApp

// The screen of "/pending-deletion": the scheduled deletion of the account, with cancel and sign-out.
Item {
    id: screen
    property var routeParams: ({})

    PendingDeletionPageState { id: state }

    ColumnLayout {
        anchors.fill: parent
        anchors.leftMargin: 24
        anchors.rightMargin: 24
        anchors.topMargin: 32
        anchors.bottomMargin: 32
        spacing: 0

        AppIcon {
            name: "delete"
            size: 56
            color: Shell.theme.scheme.error
        }
        Label {
            objectName: "pendingDeletionTitle"
            Layout.topMargin: 20
            Layout.fillWidth: true
            wrapMode: Text.Wrap
            text: state.title
            font.pixelSize: 24
            font.weight: Font.Bold
            color: Shell.theme.scheme.onSurface
        }
        ProgressBar {
            objectName: "pendingDeletionLoading"
            Layout.topMargin: 16
            Layout.fillWidth: true
            Layout.preferredHeight: 2
            visible: state.requestStatus === "loading"
            indeterminate: true
        }
        Label {
            objectName: "pendingDeletionStatus"
            Layout.topMargin: 16
            Layout.fillWidth: true
            visible: state.requestStatus !== "loading"
            wrapMode: Text.Wrap
            text: state.statusText
            font.pixelSize: 15
            color: Shell.theme.scheme.onSurface
        }
        Label {
            objectName: "pendingDeletionDeadline"
            Layout.topMargin: 8
            Layout.fillWidth: true
            visible: state.requestStatus === "request"
            wrapMode: Text.Wrap
            text: state.deadlineText
            font.pixelSize: 14
            color: Shell.theme.colors.textSecondary
        }
        Label {
            Layout.topMargin: 16
            Layout.fillWidth: true
            wrapMode: Text.Wrap
            text: state.graceText
            font.pixelSize: 12
            color: Shell.theme.colors.textSecondary
        }
        Label {
            objectName: "pendingDeletionMessage"
            Layout.topMargin: 12
            Layout.fillWidth: true
            visible: state.message.length > 0
            wrapMode: Text.Wrap
            text: state.message
            font.pixelSize: 13
            color: Shell.theme.scheme.error
        }
        Item { Layout.fillHeight: true }
        FilledButton {
            objectName: "cancelDeletionButton"
            Layout.fillWidth: true
            iconName: "undo"
            text: state.cancelText
            font.capitalization: Font.MixedCase
            enabled: !state.cancelling
            onClicked: state.cancel()
        }
        Button {
            objectName: "pendingSignOutButton"
            Layout.topMargin: 12
            Layout.fillWidth: true
            text: state.signOutText
            font.capitalization: Font.MixedCase
            enabled: !state.signingOut
            background: Rectangle {
                implicitHeight: 40
                radius: 4
                color: "transparent"
                border.color: Shell.theme.colors.cardBorder
            }
            onClicked: state.signOut()
        }
    }
}
