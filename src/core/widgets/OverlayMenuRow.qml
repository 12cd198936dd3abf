import QtQuick
import TarvoApp

// One row of an OverlayMenu: an icon, a gap and the text, as wide as the menu. Without `clicked`
// handlers and with `interactive: false` it is a plain label row.
Item {
    id: row
    property string icon
    property string text
    property bool interactive: true
    property color iconColor: Shell.theme.scheme.onSurfaceVariant
    property int maximumLineCount: 1
    signal clicked

    width: parent ? parent.width : implicitWidth
    implicitWidth: Math.min(260, 16 + 20 + 12 + label.implicitWidth + 20)
    implicitHeight: 40

    Accessible.role: interactive ? Accessible.MenuItem : Accessible.StaticText
    Accessible.name: text
    Accessible.onPressAction: if (interactive) row.clicked()

    Rectangle {
        anchors.fill: parent
        anchors.leftMargin: 4
        anchors.rightMargin: 4
        radius: 6
        color: Shell.theme.scheme.onSurface
        opacity: area.pressed ? 0.12 : area.containsMouse ? 0.06 : 0
    }
    AppIcon {
        id: glyph
        x: 16
        anchors.verticalCenter: parent.verticalCenter
        name: row.icon
        size: 20
        color: row.iconColor
    }
    Text {
        id: label
        anchors.left: glyph.right
        anchors.leftMargin: 12
        anchors.right: parent.right
        anchors.rightMargin: 16
        anchors.verticalCenter: parent.verticalCenter
        text: row.text
        font.pixelSize: 13
        elide: Text.ElideRight
        maximumLineCount: row.maximumLineCount
        color: Shell.theme.scheme.onSurface
    }
    MouseArea {
        id: area
        anchors.fill: parent
        enabled: row.interactive
        hoverEnabled: true
        cursorShape: Qt.PointingHandCursor
        onClicked: row.clicked()
    }
}
