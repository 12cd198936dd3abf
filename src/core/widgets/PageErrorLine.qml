import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import TarvoApp

// The error line of a page: the page state's last failure, with a button that dismisses it. Hidden
// while there is none. Place it once per page, bound to the page's state:
//     PageErrorLine { pageState: state; width: parent.width }
Rectangle {
    id: line
    required property var pageState

    objectName: "pageErrorLine"
    visible: pageState !== null && pageState.hasError
    implicitHeight: visible ? row.implicitHeight + 16 : 0
    color: Shell.theme.scheme.errorContainer

    RowLayout {
        id: row
        anchors.fill: parent
        anchors.leftMargin: 16
        anchors.rightMargin: 8
        spacing: 8

        Label {
            objectName: "pageErrorText"
            Layout.fillWidth: true
            wrapMode: Text.Wrap
            text: line.pageState ? line.pageState.errorText : ""
            color: Shell.theme.scheme.onErrorContainer
        }
        ToolButton {
            objectName: "pageErrorDismiss"
            text: "\u2715"
            Accessible.name: Shell.isKorean ? "닫기" : "Dismiss"
            onClicked: line.pageState.dismissError()
        }
    }
}
