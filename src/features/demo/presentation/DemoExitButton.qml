import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import TarvoApp

// The demo exit control: nothing (zero size) outside demo mode; in demo mode a compact text button
// "돌아가기" / "Exit Demo" with a back arrow that asks to confirm, signs out and goes to "/login". Where an
// app bar is short of room, `compact` leaves only the arrow, with the label as its tool tip.
//   DemoExitButton { }                          // in an app bar
//   DemoExitButton { foregroundColor: "white" } // on a coloured app bar
//   DemoExitButton { compact: true }            // on a narrow window
Item {
    id: exit
    objectName: "demoExitButton"
    property color foregroundColor: "transparent"
    property bool compact: false
    readonly property bool active: DemoShell.view !== null && DemoShell.view.demoReadOnly
    readonly property color shownColor: foregroundColor.a > 0 ? foregroundColor : Shell.theme.scheme.primary
    readonly property string label: DemoShell.view ? DemoShell.view.exitLabel : ""

    visible: active
    implicitWidth: active ? button.implicitWidth : 0
    implicitHeight: active ? button.implicitHeight : 0

    Button {
        id: button
        anchors.verticalCenter: parent.verticalCenter
        flat: true
        padding: 6
        leftPadding: exit.compact ? 10 : 8
        rightPadding: exit.compact ? 10 : 8
        // The arrow alone is as wide as its padding makes it, not a text button's least width.
        implicitWidth: exit.compact ? implicitContentWidth + leftPadding + rightPadding
                                    : Math.max(implicitBackgroundWidth + leftInset + rightInset,
                                               implicitContentWidth + leftPadding + rightPadding)
        Accessible.name: exit.label
        ToolTip.visible: exit.compact && hovered
        ToolTip.text: exit.label
        onClicked: DemoShell.view.requestLeave(false)
        contentItem: Row {
            spacing: 4
            AppIcon {
                name: "arrow_back"
                size: 16
                color: exit.shownColor
                anchors.verticalCenter: parent.verticalCenter
            }
            Label {
                objectName: "demoExitLabel"
                visible: !exit.compact
                text: exit.label
                font.pixelSize: 12
                font.bold: true
                color: exit.shownColor
                anchors.verticalCenter: parent.verticalCenter
            }
        }
    }
}
