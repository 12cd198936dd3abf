import QtQuick
import TarvoApp

// The hero's call to action: a pill of the drifting indigo, cyan and violet gradient with a soft indigo
// shadow, an arrow and the label; the colours move back and forth over 4 s while `running`.
Item {
    id: cta
    property alias text: label.text
    property bool running: false
    signal activated

    objectName: "heroCta"
    implicitWidth: content.implicitWidth + 56
    implicitHeight: content.implicitHeight + 32
    width: implicitWidth
    height: implicitHeight
    Accessible.role: Accessible.Button
    Accessible.name: label.text
    Accessible.onPressAction: cta.activated()

    SoftShadow {
        target: fill
        radius: fill.height / 2
        blur: 24
        offsetY: 10
        color: Qt.alpha("#4F46E5", 0.28)
    }
    LandingCtaFill {
        id: fill
        objectName: "heroCtaFill"
        anchors.fill: parent
        SequentialAnimation on t {
            running: cta.running
            loops: Animation.Infinite
            NumberAnimation { from: 0; to: 1; duration: 4000 }
            NumberAnimation { from: 1; to: 0; duration: 4000 }
        }
    }
    Rectangle {
        anchors.fill: parent
        radius: height / 2
        color: "white"
        opacity: area.pressed ? 0.18 : area.containsMouse ? 0.08 : 0
    }
    Row {
        id: content
        anchors.centerIn: parent
        spacing: 10
        AppIcon {
            anchors.verticalCenter: parent.verticalCenter
            name: "arrow_forward"
            size: 18
            color: "white"
        }
        Text {
            id: label
            anchors.verticalCenter: parent.verticalCenter
            font.pixelSize: 15
            font.weight: Font.Black
            color: "white"
        }
    }
    MouseArea {
        id: area
        anchors.fill: parent
        hoverEnabled: true
        cursorShape: Qt.PointingHandCursor
        onClicked: cta.activated()
    }
}
