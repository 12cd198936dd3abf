import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import TarvoApp

// The line above every screen while the planner store lies on a read-only medium: what is shown can be
// read, and no change can be saved. Hidden (no height) otherwise. The window's content places it once.
Rectangle {
    id: line
    objectName: "storeReadOnlyLine"
    visible: Shell.storeReadOnly
    implicitHeight: visible ? row.implicitHeight + 12 : 0
    color: Shell.theme.scheme.errorContainer

    RowLayout {
        id: row
        anchors.fill: parent
        anchors.leftMargin: 16
        anchors.rightMargin: 16
        spacing: 8

        AppIcon {
            name: "lock"
            size: 18
            color: Shell.theme.scheme.onErrorContainer
        }
        Label {
            objectName: "storeReadOnlyText"
            Layout.fillWidth: true
            wrapMode: Text.Wrap
            font.pixelSize: 13
            text: Shell.isKorean
                  ? "플래너 데이터가 읽기 전용 저장소에 있어 볼 수만 있습니다. 변경 내용은 저장되지 않습니다."
                  : "The planner data is on a read-only medium: you can read it, but no change can be saved."
            color: Shell.theme.scheme.onErrorContainer
        }
    }
}
