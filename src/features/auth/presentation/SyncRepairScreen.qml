import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import TarvoApp

// Shown when the cloud data of the signed-in account could not be copied safely: what went wrong and a
// button that tries again.
Item {
    id: repair
    property string title
    property string body
    property string retryText
    signal retryRequested()

    ColumnLayout {
        anchors.centerIn: parent
        width: Math.min(repair.width - 48, 420)
        spacing: 12

        AppIcon {
            Layout.alignment: Qt.AlignHCenter
            name: "sync_problem"
            size: 56
            color: Shell.theme.scheme.error
        }
        Label {
            objectName: "repairTitle"
            Layout.fillWidth: true
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
            text: repair.title
            font.pixelSize: 20
            font.weight: Font.DemiBold
            color: Shell.theme.scheme.onSurface
        }
        Label {
            objectName: "repairBody"
            Layout.fillWidth: true
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
            text: repair.body
            font.pixelSize: 14
            color: Shell.theme.colors.textSecondary
        }
        FilledButton {
            objectName: "repairRetryButton"
            Layout.alignment: Qt.AlignHCenter
            Layout.topMargin: 8
            iconName: "refresh"
            font.capitalization: Font.MixedCase
            text: repair.retryText
            onClicked: repair.retryRequested()
        }
    }
}
