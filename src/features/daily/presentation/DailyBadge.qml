import QtQuick
import TarvoApp

// The small priority badge of the day page ("P1", "P2" or "P3") in its fixed colours.
Rectangle {
    id: badge
    property string label: ""
    readonly property color baseColor: label === "P1" ? "#FF5722" : label === "P2" ? "#FFC107" : "#009688"
    visible: label.length > 0
    implicitWidth: badgeText.implicitWidth + 8
    implicitHeight: 16
    radius: 4
    color: Qt.rgba(baseColor.r, baseColor.g, baseColor.b, 0.8)
    Text {
        id: badgeText
        anchors.centerIn: parent
        text: badge.label
        font.family: Shell.theme.fontFamily
        font.pixelSize: 9
        font.bold: true
        color: badge.label === "P2" ? "black" : "white"
    }
}
