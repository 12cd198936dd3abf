import QtQuick
import TarvoApp

// One navigation tile: the icon, the label and up to three lines of description on a panel tinted with
// the tile's accent colour.
Rectangle {
    id: tile
    required property int index
    required property string icon
    required property string label
    required property string description
    required property color accent
    required property bool dark
    signal activated(int index)

    objectName: "navTile"
    radius: 16
    color: Qt.alpha(accent, dark ? 0.20 : 0.08)
    border.color: Qt.alpha(accent, hover.hovered ? 0.55 : (dark ? 0.40 : 0.22))

    Accessible.role: Accessible.Button
    Accessible.name: label
    Accessible.onPressAction: tile.activated(tile.index)

    Column {
        anchors.fill: parent
        anchors.margins: 14
        spacing: 6
        AppIcon {
            name: tile.icon
            size: 26
            color: tile.dark ? Qt.lighter(tile.accent, 1.6) : tile.accent
        }
        Text {
            width: parent.width
            text: tile.label
            font.pixelSize: 15
            font.weight: Font.Bold
            elide: Text.ElideRight
            color: tile.dark ? "#F2F2F7" : tile.accent
        }
        Text {
            width: parent.width
            text: tile.description
            font.pixelSize: 12
            wrapMode: Text.Wrap
            maximumLineCount: 3
            elide: Text.ElideRight
            color: Shell.theme.colors.textSecondary
        }
    }
    HoverHandler {
        id: hover
        cursorShape: Qt.PointingHandCursor
    }
    TapHandler {
        onTapped: tile.activated(tile.index)
    }
}
