import QtQuick
import QtQuick.Layouts
import TarvoApp

// The leading area of an app bar that puts the demo exit control in front of the page's own leading
// control in demo mode; outside demo mode only the page's control shows.
//   DemoModeLeading { ToolButton { text: "\u2190"; onClicked: Shell.router.pop() } }
Item {
    id: leading
    objectName: "demoModeLeading"
    property color foregroundColor: "transparent"
    default property alias content: slot.data

    implicitWidth: row.implicitWidth
    implicitHeight: row.implicitHeight

    RowLayout {
        id: row
        anchors.fill: parent
        spacing: 0
        DemoExitButton {
            foregroundColor: leading.foregroundColor
            Layout.alignment: Qt.AlignVCenter
        }
        Item {
            id: slot
            Layout.fillWidth: true
            Layout.fillHeight: true
            Layout.minimumWidth: 0
            Layout.preferredWidth: childrenRect.width
            implicitHeight: childrenRect.height
            clip: true
        }
    }
}
