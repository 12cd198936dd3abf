import QtQuick
import QtQuick.Controls
import TarvoApp

// The round status marker of a section item: a 13 × 13 circle whose ring is 2.2 px for the important
// statuses and 1 px otherwise, with the status symbol inside. A click asks for the status picker.
//   StatusMarker { status: model.status; onClicked: picker.openFor(this, model.status) }
Item {
    id: marker
    objectName: "statusMarker"
    property string status: "none"
    property color ringColor: Shell.theme.colors.textPrimary
    signal clicked()

    implicitWidth: 13
    implicitHeight: 13

    Rectangle {
        anchors.fill: parent
        radius: width / 2
        color: "transparent"
        border.width: SectionStatus.ringWidth(marker.status)
        border.color: marker.ringColor
    }
    Text {
        anchors.fill: parent
        anchors.margins: 2
        text: SectionStatus.symbol(marker.status)
        visible: text.length > 0
        color: marker.ringColor
        font.family: Shell.theme.fontFamily
        font.weight: Font.ExtraBold
        font.pixelSize: 10
        fontSizeMode: Text.Fit
        minimumPixelSize: 5
        horizontalAlignment: Text.AlignHCenter
        verticalAlignment: Text.AlignVCenter
    }
    MouseArea {
        anchors.fill: parent
        anchors.margins: -4
        cursorShape: Qt.PointingHandCursor
        onClicked: marker.clicked()
    }
}
