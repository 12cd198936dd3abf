import QtQuick
import TarvoApp

// One time block as both grids draw it: the card (FaderBlockItem, glow in a margin around it),
// the title at its top left and the priority badge "P1"-"P3" in its top right corner. Ignores the pointer.
//   FaderBlock { width: w; height: h; color: c; status: s; title: t; textColor: Shell.theme.colors.blockText
//                maxLines: 2; badge: "P1" }
Item {
    id: block
    property color color: "#607D8B"
    property string status: "planned"
    property string title: ""
    property color textColor: Shell.theme.colors.blockText
    property int maxLines: 1
    property string badge: ""
    readonly property bool badgeShown: badge === "P1" || badge === "P2" || badge === "P3"

    // Covers the block and the glow's margin around it (it follows the block's size itself).
    FaderBlockItem {
        id: card
        color: block.color
        status: block.status
        dark: Shell.theme.dark
    }
    // A block lower than a line of the title (a quarter hour) takes one line centred in it, in a size that
    // fits its height.
    readonly property bool oneShortLine: height < 17
    Text {
        objectName: "blockTitle"
        x: 8
        y: block.oneShortLine ? 0 : 2
        // clear of the badge by 4 px when there is one
        width: Math.max(0, block.width - 8 - (block.badgeShown ? badgeLoader.width + 6 : 4))
        height: Math.max(0, block.oneShortLine ? block.height : block.height - 4)
        text: block.title
        color: Qt.rgba(block.textColor.r, block.textColor.g, block.textColor.b, block.textColor.a * card.labelAlpha)
        font.family: Shell.theme.fontFamily
        // whole pixels: 10.5 rounded up
        font.pixelSize: block.oneShortLine ? Math.max(6, Math.min(11, Math.floor(block.height * 0.72))) : 11
        font.weight: 600
        font.strikeout: card.labelStruck
        verticalAlignment: block.oneShortLine ? Text.AlignVCenter : Text.AlignTop
        lineHeightMode: block.oneShortLine ? Text.FixedHeight : Text.ProportionalHeight
        lineHeight: block.oneShortLine ? block.height : 1.2
        clip: block.oneShortLine
        wrapMode: Text.Wrap
        maximumLineCount: block.maxLines
        elide: Text.ElideRight
    }
    // Most blocks carry no badge: the badge's items exist only for those that do.
    Loader {
        id: badgeLoader
        active: block.badgeShown
        anchors.top: parent.top
        anchors.right: parent.right
        anchors.topMargin: 2
        anchors.rightMargin: 2
        sourceComponent: Rectangle {
            objectName: "blockBadge"
            radius: 3
            color: block.badge === "P1" ? "#FF5722" : (block.badge === "P2" ? "#FFC107" : "#4CAF50")
            width: badgeText.implicitWidth + 6
            height: badgeText.implicitHeight + 2
            Text {
                id: badgeText
                anchors.centerIn: parent
                text: block.badge
                color: "white"
                font.pixelSize: 8
                font.weight: 900
                lineHeight: 1.0
            }
        }
    }
}
