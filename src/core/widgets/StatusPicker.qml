import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import TarvoApp

// The status picker of a section item: a menu just below the marker, left-aligned with it, one 32 px row
// per status (marker and label in the current language) with a check after the current one.
//   StatusPicker { id: picker; onChosen: (status) => pageState.setItemStatus(key, index, status)
//                  onOpened: pageState.dialogOpen = true; onClosed: pageState.dialogOpen = false }
//   picker.openFor(markerItem, currentStatus)
// Closing the menu without a choice emits no `chosen`.
Menu {
    id: picker
    objectName: "statusPicker"
    property string currentStatus: "none"
    signal chosen(string status)

    function openFor(marker, status) {
        currentStatus = status && status.length > 0 ? status : "none"
        popup(marker, 0, marker.height)
    }

    // The first and last rows keep clear of the menu's edges.
    topPadding: 8
    bottomPadding: 8
    background: Rectangle {
        objectName: "statusPickerBackground"
        implicitWidth: 200
        color: Shell.theme.scheme.surface
        radius: 4
        border.width: 1
        border.color: Shell.theme.colors.inputBorder
    }

    Repeater {
        model: SectionStatus.statuses
        delegate: MenuItem {
            id: row
            required property string modelData
            objectName: "statusOption_" + modelData
            height: 32
            implicitWidth: 200
            onTriggered: picker.chosen(modelData)
            contentItem: RowLayout {
                spacing: 10
                StatusMarker {
                    status: row.modelData
                    enabled: false
                    Layout.alignment: Qt.AlignVCenter
                }
                Label {
                    text: SectionStatus.label(row.modelData, Shell.isKorean)
                    font.pixelSize: 13
                    font.bold: row.modelData === picker.currentStatus
                    color: Shell.theme.colors.textPrimary
                    Layout.alignment: Qt.AlignVCenter
                }
                Label {
                    objectName: "statusCheck"
                    visible: row.modelData === picker.currentStatus
                    text: "\u2713"
                    font.pixelSize: 14
                    color: Shell.theme.scheme.primary
                    Layout.alignment: Qt.AlignVCenter
                }
                Item { Layout.fillWidth: true }
            }
        }
    }
}
