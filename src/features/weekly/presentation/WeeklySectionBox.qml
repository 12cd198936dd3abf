import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import TarvoApp

// A titled box of one section of the shown week: one row per item, each a status marker (not for the
// ONE THING) and an inline text field. Edits go to the page state with the week the row belongs to.
Rectangle {
    id: box
    required property WeeklyPageState pageState
    required property string sectionKey
    property string title: ""
    property bool showMarker: sectionKey !== "dontForget"
    property int textLines: sectionKey === "dontForget" ? 4 : 1
    signal markerClicked(Item marker, string sectionKey, int index)

    objectName: "sectionBox_" + sectionKey
    radius: 8
    color: Shell.theme.colors.overlaySurface
    border.width: 1
    border.color: Shell.theme.colors.cardBorder
    implicitHeight: column.implicitHeight + 12

    ColumnLayout {
        id: column
        anchors.fill: parent
        anchors.margins: 6
        spacing: 2
        Label {
            visible: box.title.length > 0
            text: box.title
            font.bold: true
            font.pixelSize: 12
            elide: Text.ElideRight
            color: Shell.theme.colors.textPrimary
            Layout.fillWidth: true
        }
        Repeater {
            model: box.pageState.section(box.sectionKey)
            delegate: RowLayout {
                id: itemRow
                required property string weekKey
                required property int index
                required property string text
                required property string status
                objectName: "sectionRow_" + box.sectionKey + "_" + index
                spacing: 4
                Layout.fillWidth: true
                StatusMarker {
                    visible: box.showMarker
                    status: itemRow.status
                    Layout.alignment: Qt.AlignVCenter
                    onClicked: box.markerClicked(this, box.sectionKey, itemRow.index)
                }
                SectionTextItem {
                    Layout.fillWidth: true
                    text: itemRow.text
                    maxLines: box.textLines
                    pixelSize: box.sectionKey === "dontForget" ? 15 : 12
                    bold: box.sectionKey === "dontForget"
                    scope: itemRow.weekKey
                    onSave: (t, week) => box.pageState.saveItemText(week, box.sectionKey, itemRow.index, t)
                }
            }
        }
        Item { Layout.fillHeight: true }
    }
}
