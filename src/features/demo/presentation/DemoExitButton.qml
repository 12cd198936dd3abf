import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import TarvoApp

// The demo exit control: nothing (zero size) outside demo mode; in demo mode a compact text button
// "돌아가기" / "Exit Demo" with a back arrow that asks to confirm, signs out and goes to "/login".
//   DemoExitButton { }                          // in an app bar
//   DemoExitButton { foregroundColor: "white" } // on a coloured app bar
Item {
    id: exit
    objectName: "demoExitButton"
    property color foregroundColor: "transparent"
    readonly property bool active: Shell.demoMode !== null && Shell.demoMode.demoReadOnly
    readonly property color shownColor: foregroundColor.a > 0 ? foregroundColor : Shell.theme.scheme.primary

    visible: active
    implicitWidth: active ? button.implicitWidth : 0
    implicitHeight: active ? button.implicitHeight : 0

    Button {
        id: button
        anchors.verticalCenter: parent.verticalCenter
        flat: true
        padding: 6
        leftPadding: 8
        rightPadding: 8
        onClicked: Shell.demoMode.requestLeave(false)
        contentItem: Row {
            spacing: 4
            Label {
                text: "\u2190"
                font.pixelSize: 16
                color: exit.shownColor
                anchors.verticalCenter: parent.verticalCenter
            }
            Label {
                objectName: "demoExitLabel"
                text: Shell.demoMode ? Shell.demoMode.exitLabel : ""
                font.pixelSize: 12
                font.bold: true
                color: exit.shownColor
                anchors.verticalCenter: parent.verticalCenter
            }
        }
    }
}
