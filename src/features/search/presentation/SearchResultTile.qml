import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import TarvoApp

// One search result: a dot in the category's or the kind's colour, the title with the query's first
// occurrence in bold (two lines at most), the meta line, a chevron, and a line below.
ItemDelegate {
    id: tile
    required property int index
    required property string titleMarkup
    required property string metaLine
    required property color dotColor
    required property bool secondaryDot
    property bool current: false
    signal activated

    objectName: "searchResult" + index
    highlighted: current
    leftPadding: 16
    rightPadding: 8
    topPadding: 10
    bottomPadding: 11
    onClicked: activated()

    background: Rectangle {
        color: tile.highlighted || tile.down ? Qt.alpha(Shell.theme.colors.textPrimary, 0.08)
               : tile.hovered ? Qt.alpha(Shell.theme.colors.textPrimary, 0.04) : "transparent"
        Rectangle {
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.bottom: parent.bottom
            height: 1
            color: Qt.alpha(Shell.theme.colors.cardBorder, Shell.theme.colors.cardBorder.a * 0.5)
        }
    }

    contentItem: RowLayout {
        spacing: 12
        Rectangle {
            Layout.alignment: Qt.AlignVCenter
            width: 10
            height: 10
            radius: 5
            color: tile.secondaryDot ? Shell.theme.colors.textSecondary : tile.dotColor
        }
        ColumnLayout {
            Layout.fillWidth: true
            spacing: 2
            Label {
                objectName: "searchResultTitle"
                Layout.fillWidth: true
                textFormat: Text.StyledText
                text: tile.titleMarkup
                wrapMode: Text.Wrap
                maximumLineCount: 2
                elide: Text.ElideRight
                font.pixelSize: 15
                color: Shell.theme.colors.textPrimary
            }
            Label {
                objectName: "searchResultMeta"
                Layout.fillWidth: true
                text: tile.metaLine
                elide: Text.ElideRight
                font.pixelSize: 12
                color: Shell.theme.colors.textSecondary
            }
        }
        AppIcon {
            name: "chevron_right"
            size: 20
            color: Shell.theme.colors.textSecondary
        }
    }
}
