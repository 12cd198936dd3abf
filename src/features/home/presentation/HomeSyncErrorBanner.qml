import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import TarvoApp

// The sync error banner: the message and a retry button, on the warning orange.
Rectangle {
    id: banner
    required property string message
    required property string retryLabel
    signal retry

    objectName: "syncErrorBanner"
    implicitHeight: row.implicitHeight + 20
    radius: 14
    color: Qt.alpha("#FF9F1C", Shell.theme.dark ? 0.16 : 0.10)
    border.color: Qt.alpha("#FF9F1C", 0.45)

    RowLayout {
        id: row
        anchors.fill: parent
        anchors.leftMargin: 14
        anchors.rightMargin: 6
        spacing: 10
        AppIcon {
            name: "sync_problem"
            size: 22
            color: "#FF9F1C"
        }
        Label {
            objectName: "syncErrorText"
            Layout.fillWidth: true
            text: banner.message
            wrapMode: Text.Wrap
            font.pixelSize: 13
            color: Shell.theme.colors.textPrimary
        }
        Button {
            objectName: "syncRetryButton"
            flat: true
            text: banner.retryLabel
            icon.width: 0
            leftPadding: 8
            contentItem: Row {
                spacing: 6
                AppIcon { name: "refresh"; size: 18; color: "#E08600"; anchors.verticalCenter: parent.verticalCenter }
                Text {
                    text: banner.retryLabel
                    font.pixelSize: 14
                    font.weight: Font.Medium
                    color: "#E08600"
                    anchors.verticalCenter: parent.verticalCenter
                }
            }
            onClicked: banner.retry()
        }
    }
}
