import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import TarvoApp

// One shown day: its label, its Focus line and its Actions box.
Rectangle {
    id: column
    required property WeeklyPageState pageState
    required property string dayKey
    required property string label
    required property bool isToday
    required property string eventKey
    required property string todoKey
    signal markerClicked(Item marker, string sectionKey, int index)

    objectName: "dayColumn_" + dayKey
    color: "transparent"
    border.width: 1
    border.color: Shell.theme.colors.cardBorder
    radius: 4
    implicitHeight: layout.implicitHeight + 8

    ColumnLayout {
        id: layout
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: parent.top
        anchors.margins: 4
        spacing: 4
        Label {
            text: column.label
            font.bold: true
            font.pixelSize: 13
            color: column.isToday ? Shell.theme.scheme.primary : Shell.theme.colors.textPrimary
        }
        Rectangle {
            objectName: "focusLine_" + column.dayKey
            Layout.fillWidth: true
            radius: 6
            color: Shell.theme.colors.surfaceMuted
            implicitHeight: focusLayout.implicitHeight + 8
            ColumnLayout {
                id: focusLayout
                anchors.left: parent.left
                anchors.right: parent.right
                anchors.top: parent.top
                anchors.margins: 4
                spacing: 0
                Label {
                    text: "Focus"
                    font.bold: true
                    font.pixelSize: 11
                    color: Shell.theme.colors.textSecondary
                }
                Repeater {
                    model: column.pageState.section(column.eventKey)
                    delegate: SectionTextItem {
                        required property string weekKey
                        required property int index
                        required text
                        Layout.fillWidth: true
                        maxLines: 2
                        scope: weekKey
                        onSave: (t, week) => column.pageState.saveItemText(week, column.eventKey, index, t)
                    }
                }
            }
        }
        WeeklySectionBox {
            Layout.fillWidth: true
            pageState: column.pageState
            sectionKey: column.todoKey
            title: "Actions"
            onMarkerClicked: (marker, key, index) => column.markerClicked(marker, key, index)
        }
    }
}
