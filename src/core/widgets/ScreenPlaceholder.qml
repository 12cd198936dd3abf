import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import TarvoApp

// A screen that so far shows only its title (its content comes with its own feature).
Page {
    id: screen
    property var routeParams: ({})

    header: ToolBar {
        Material.elevation: 0
        RowLayout {
            anchors.fill: parent
            anchors.leftMargin: 8
            anchors.rightMargin: 16
            ToolButton {
                visible: Shell.router !== null && Shell.router.canPop
                text: "\u2190"
                onClicked: Shell.router.pop()
            }
            Label {
                Layout.fillWidth: true
                Layout.leftMargin: 8
                text: screen.title
                font.pixelSize: 20
                font.weight: Font.Medium
                elide: Text.ElideRight
                color: Shell.theme.scheme.onSurface
            }
        }
    }

    Label {
        anchors.centerIn: parent
        text: screen.title
        font.pixelSize: 22
        color: Shell.theme.colors.textSecondary
    }
}
