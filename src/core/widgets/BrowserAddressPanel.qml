import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import TarvoApp

// The address of a browser sign-in whose browser could not be opened, over every page: a line that says
// so, the address (selectable) and a copy button. Placed once by the root element:
//   BrowserAddressPanel { noticeState: Shell.browserAddress }
// The sign-in keeps waiting; pasting the address into a browser completes it, and the panel goes when the
// sign-in ends (or with its close button).
Rectangle {
    id: panel
    objectName: "browserAddressPanel"
    property var noticeState: null
    readonly property bool showing: noticeState !== null && noticeState.showing

    width: Math.min(parent ? parent.width - 48 : 640, 640)
    implicitHeight: column.implicitHeight + 32
    height: implicitHeight
    visible: showing
    z: 1001
    radius: 12
    color: Shell.theme.scheme.surfaceContainerHigh
    border.color: Shell.theme.scheme.outlineVariant
    border.width: 1

    ColumnLayout {
        id: column
        anchors.fill: parent
        anchors.margins: 16
        spacing: 10

        RowLayout {
            Layout.fillWidth: true
            spacing: 8
            Label {
                objectName: "browserAddressLine"
                Layout.fillWidth: true
                text: Shell.isKorean
                      ? "브라우저를 열 수 없습니다. 아래 주소를 복사해 브라우저에 붙여 넣으세요. 앱은 그동안 계속 기다립니다."
                      : "The browser could not be opened. Copy this address into a browser; the app keeps waiting meanwhile."
                wrapMode: Text.Wrap
                font.pixelSize: 14
                color: Shell.theme.scheme.onSurface
            }
            ToolButton {
                objectName: "browserAddressClose"
                text: "\u2715"
                font.pixelSize: 14
                Accessible.name: Shell.isKorean ? "닫기" : "Close"
                onClicked: panel.noticeState.dismiss()
            }
        }
        RowLayout {
            Layout.fillWidth: true
            spacing: 8
            TextField {
                objectName: "browserAddressText"
                Layout.fillWidth: true
                readOnly: true
                selectByMouse: true
                text: panel.noticeState ? panel.noticeState.address : ""
                font.pixelSize: 13
                color: Shell.theme.scheme.onSurface
                // The address is read from its start (a field scrolls to where its text was set).
                onTextChanged: cursorPosition = 0
            }
            FilledButton {
                objectName: "browserAddressCopy"
                text: panel.noticeState && panel.noticeState.copied
                      ? (Shell.isKorean ? "복사됨" : "Copied")
                      : (Shell.isKorean ? "주소 복사" : "Copy address")
                font.capitalization: Font.MixedCase
                onClicked: panel.noticeState.copy()
            }
        }
    }
}
