import QtQuick
import TarvoApp

// One sample routine: the icon, the title and up to two lines of description, and an arrow, on a panel
// tinted with the sample's accent colour.
Rectangle {
    id: card
    required property int index
    required property string icon
    required property string title
    required property string description
    required property color accent
    required property bool dark
    signal activated(int index)

    objectName: "sampleCard"
    implicitHeight: Math.max(68, texts.implicitHeight + 24)
    radius: 14
    color: Qt.alpha(accent, dark ? 0.18 : 0.07)
    border.color: Qt.alpha(accent, hover.hovered ? 0.55 : (dark ? 0.38 : 0.20))

    Accessible.role: Accessible.Button
    Accessible.name: title
    Accessible.onPressAction: card.activated(card.index)

    AppIcon {
        id: glyph
        x: 14
        anchors.verticalCenter: parent.verticalCenter
        name: card.icon
        size: 24
        color: card.dark ? Qt.lighter(card.accent, 1.6) : card.accent
    }
    Column {
        id: texts
        anchors.left: glyph.right
        anchors.leftMargin: 12
        anchors.right: arrow.left
        anchors.rightMargin: 8
        anchors.verticalCenter: parent.verticalCenter
        spacing: 2
        Text {
            width: parent.width
            text: card.title
            font.pixelSize: 14
            font.weight: Font.Bold
            elide: Text.ElideRight
            color: Shell.theme.colors.textPrimary
        }
        Text {
            width: parent.width
            text: card.description
            font.pixelSize: 12
            wrapMode: Text.Wrap
            maximumLineCount: 2
            elide: Text.ElideRight
            color: Shell.theme.colors.textSecondary
        }
    }
    AppIcon {
        id: arrow
        anchors.right: parent.right
        anchors.rightMargin: 12
        anchors.verticalCenter: parent.verticalCenter
        name: "arrow_forward"
        size: 20
        color: card.dark ? Qt.lighter(card.accent, 1.6) : card.accent
    }
    HoverHandler {
        id: hover
        cursorShape: Qt.PointingHandCursor
    }
    TapHandler {
        onTapped: card.activated(card.index)
    }
}
