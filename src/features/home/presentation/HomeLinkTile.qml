import QtQuick
import TarvoApp

// A link tile: the icon in a tinted chip, the title and up to two lines of subtitle, and a chevron.
Rectangle {
    id: link
    required property string icon
    required property string title
    required property string subtitle
    required property color accent
    required property bool dark
    signal activated

    implicitHeight: Math.max(72, row.implicitHeight + 24)
    radius: 16
    color: Qt.alpha(accent, dark ? 0.18 : 0.07)
    border.color: Qt.alpha(accent, hover.hovered ? 0.55 : (dark ? 0.38 : 0.22))

    Accessible.role: Accessible.Link
    Accessible.name: title
    Accessible.onPressAction: link.activated()

    Item {
        id: row
        anchors.fill: parent
        anchors.margins: 12
        implicitHeight: Math.max(chip.height, texts.implicitHeight)
        Rectangle {
            id: chip
            anchors.verticalCenter: parent.verticalCenter
            width: 40
            height: 40
            radius: 12
            color: Qt.alpha(link.accent, link.dark ? 0.28 : 0.14)
            AppIcon {
                anchors.centerIn: parent
                name: link.icon
                size: 22
                color: link.dark ? Qt.lighter(link.accent, 1.6) : link.accent
            }
        }
        Column {
            id: texts
            anchors.left: chip.right
            anchors.leftMargin: 12
            anchors.right: chevron.left
            anchors.rightMargin: 4
            anchors.verticalCenter: parent.verticalCenter
            spacing: 2
            Text {
                width: parent.width
                text: link.title
                font.pixelSize: 14
                font.weight: Font.Bold
                elide: Text.ElideRight
                color: Shell.theme.colors.textPrimary
            }
            Text {
                width: parent.width
                text: link.subtitle
                font.pixelSize: 12
                wrapMode: Text.Wrap
                maximumLineCount: 2
                elide: Text.ElideRight
                color: Shell.theme.colors.textSecondary
            }
        }
        AppIcon {
            id: chevron
            anchors.right: parent.right
            anchors.verticalCenter: parent.verticalCenter
            name: "chevron_right"
            size: 20
            color: Shell.theme.colors.textSecondary
        }
    }
    HoverHandler {
        id: hover
        cursorShape: Qt.PointingHandCursor
    }
    TapHandler {
        onTapped: link.activated()
    }
}
