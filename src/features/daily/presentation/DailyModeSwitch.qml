import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import TarvoApp

// The segmented switch across the top of the day page: "Week", "Mon-Wed", "Thu-Sun" and "Daily". The
// day page is always "Daily" (no selection mark); another segment asks for the weekly page in that mode.
Rectangle {
    id: modeSwitch
    objectName: "dailyModeSwitch"
    signal chosen(string mode)
    implicitHeight: 36
    radius: 18
    color: "transparent"
    border.width: 1
    border.color: Shell.theme.colors.cardBorder

    readonly property var segments: [
        { mode: "all", label: "Week" },
        { mode: "first", label: "Mon-Wed" },
        { mode: "second", label: "Thu-Sun" },
        { mode: "daily", label: "Daily" }
    ]

    RowLayout {
        anchors.fill: parent
        spacing: 0
        Repeater {
            model: modeSwitch.segments
            delegate: Item {
                id: segment
                required property var modelData
                required property int index
                Layout.fillWidth: true
                Layout.fillHeight: true
                Rectangle {
                    visible: segment.index > 0
                    width: 1
                    height: parent.height
                    color: Shell.theme.colors.cardBorder
                }
                Text {
                    anchors.centerIn: parent
                    text: segment.modelData.label
                    font.family: Shell.theme.fontFamily
                    font.pixelSize: 13
                    font.weight: Font.Medium
                    color: Shell.theme.colors.textPrimary
                }
                MouseArea {
                    objectName: "dailyMode_" + segment.modelData.mode
                    anchors.fill: parent
                    cursorShape: Qt.PointingHandCursor
                    onClicked: modeSwitch.chosen(segment.modelData.mode)
                }
            }
        }
    }
}
