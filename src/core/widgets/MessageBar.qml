import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import TarvoApp

// The bottom message bar of the window. Placed once by the root element over every page:
//   MessageBar { barState: Shell.messageBar; anchors.bottom: parent.bottom }
// It only shows what its C++ state (MessageBarState) holds: the text, the action button when the message
// has one, and a close button for a persistent message.
Item {
    id: bar
    objectName: "messageBar"
    property var barState: null
    readonly property bool showing: barState !== null && barState.showing

    width: Math.min(parent ? parent.width - 24 : 600, 640)
    height: card.implicitHeight
    visible: opacity > 0
    opacity: showing ? 1 : 0
    z: 1000
    Behavior on opacity { NumberAnimation { duration: 150 } }

    Rectangle {
        id: card
        anchors.fill: parent
        radius: 6
        color: Shell.theme.scheme.inverseSurface
        implicitHeight: Math.max(48, row.implicitHeight + 16)

        RowLayout {
            id: row
            anchors.fill: parent
            anchors.leftMargin: 16
            anchors.rightMargin: 8
            spacing: 8

            Label {
                objectName: "messageBarText"
                Layout.fillWidth: true
                text: bar.barState ? bar.barState.text : ""
                wrapMode: Text.Wrap
                font.pixelSize: 14
                color: Shell.theme.scheme.onInverseSurface
            }
            Button {
                objectName: "messageBarAction"
                visible: bar.barState !== null && bar.barState.actionLabel.length > 0
                text: bar.barState ? bar.barState.actionLabel : ""
                flat: true
                Material.foreground: Shell.theme.scheme.inversePrimary
                onClicked: bar.barState.triggerAction()
            }
            ToolButton {
                objectName: "messageBarClose"
                visible: bar.barState !== null && bar.barState.persistent
                text: "\u2715"
                font.pixelSize: 14
                Material.foreground: Shell.theme.scheme.onInverseSurface
                onClicked: bar.barState.dismiss()
            }
        }
    }
}
