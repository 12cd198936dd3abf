import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import TarvoApp

// The Daily Task card: the day's Focus, its first three Actions with their status rings and priority
// badges, and the PRIORITY list. The fields are made per shown day, so an edit belongs to its day.
DailyCard {
    id: card
    objectName: "dailyTaskCard"
    required property DailyPageState pageState
    title: pageState.texts.taskTitle

    Repeater {
        // Made once the day is known (the route hands it over after the page is made), not once before it too,
        // and made again for another day or another store (another user, a sign-out): a field's text goes to
        // the day and the store it was typed for.
        model: card.pageState.dateLabel ? [{ day: card.pageState.dateLabel, store: card.pageState.storeCount }] : []
        delegate: Rectangle {
            id: box
            required property var modelData
            readonly property string day: modelData.day
            width: parent.width
            implicitHeight: boxColumn.implicitHeight + 20
            radius: 8
            color: "transparent"
            border.width: 1
            border.color: Shell.theme.colors.cardBorder

            Column {
                id: boxColumn
                x: 10
                y: 10
                width: parent.width - 20
                spacing: 6
                Item {
                    width: parent.width
                    height: focusLabel.implicitHeight
                    Text {
                        id: focusLabel
                        text: "Focus"
                        font.family: Shell.theme.fontFamily
                        font.pixelSize: 12
                        font.bold: true
                        color: Shell.theme.colors.textSecondary
                    }
                    Text {
                        anchors.right: parent.right
                        text: box.day
                        font.family: Shell.theme.fontFamily
                        font.pixelSize: 11
                        color: Shell.theme.colors.textSecondary
                    }
                }
                RowLayout {
                    width: parent.width
                    spacing: 6
                    SectionTextItem {
                        objectName: "dailyFocusField"
                        editorOnFirstUse: true
                        Layout.fillWidth: true
                        text: card.pageState.focusText
                        onEdited: (t) => card.pageState.keepDraft(box.day, "focus", 0, t)
                        onSave: (t) => card.pageState.saveText(box.day, "focus", 0, t)
                    }
                    DailyBadge { label: "P1" }
                }
                Rectangle {
                    width: parent.width
                    height: 1
                    color: Shell.theme.colors.cardBorder
                }
                Text {
                    text: "Actions"
                    font.family: Shell.theme.fontFamily
                    font.pixelSize: 12
                    font.bold: true
                    color: Shell.theme.colors.textSecondary
                }
                Repeater {
                    model: card.pageState.actions
                    delegate: RowLayout {
                        id: actionRow
                        required property int row
                        required property string text
                        required property string status
                        required property string badge
                        width: parent.width
                        spacing: 6
                        StatusMarker {
                            objectName: "dailyActionMarker"
                            Layout.preferredWidth: 14
                            Layout.preferredHeight: 14
                            status: actionRow.status
                            onClicked: card.openStatusPicker(this, box.day, actionRow.row)
                        }
                        SectionTextItem {
                            objectName: "dailyActionField"
                            editorOnFirstUse: true
                            Layout.fillWidth: true
                            text: actionRow.text
                            onEdited: (t) => card.pageState.keepDraft(box.day, "action", actionRow.row, t)
                            onSave: (t) => card.pageState.saveText(box.day, "action", actionRow.row, t)
                        }
                        DailyBadge { label: actionRow.badge }
                    }
                }
            }
        }
    }

    Text {
        text: card.pageState.texts.priorityHeading
        topPadding: 4
        font.family: Shell.theme.fontFamily
        font.pixelSize: 12
        font.bold: true
        color: Shell.theme.colors.textPrimary
    }

    Repeater {
        model: card.pageState.priorities
        delegate: Item {
            id: priorityRow
            objectName: "dailyPriorityRow"
            required property string label
            required property color color
            required property string text
            required property bool empty
            width: parent.width
            implicitHeight: Math.max(30, priorityText.implicitHeight + 12)
            Rectangle {
                id: labelCell
                width: 38
                height: parent.height
                radius: 6
                color: Qt.rgba(priorityRow.color.r, priorityRow.color.g, priorityRow.color.b, 0.15)
                Rectangle {
                    anchors.right: parent.right
                    width: 3
                    height: parent.height
                    color: priorityRow.color
                }
                Text {
                    anchors.centerIn: parent
                    text: priorityRow.label
                    font.family: Shell.theme.fontFamily
                    font.pixelSize: 14
                    font.bold: true
                    color: priorityRow.color
                }
            }
            Rectangle {
                anchors.fill: parent
                radius: 6
                color: "transparent"
                border.width: 1
                border.color: Shell.theme.colors.cardBorder
            }
            Text {
                id: priorityText
                objectName: "dailyPriorityText"
                anchors.left: labelCell.right
                anchors.leftMargin: 10
                anchors.right: parent.right
                anchors.rightMargin: 8
                anchors.verticalCenter: parent.verticalCenter
                text: priorityRow.text
                wrapMode: Text.Wrap
                font.family: Shell.theme.fontFamily
                font.pixelSize: 12
                font.italic: priorityRow.empty
                font.weight: priorityRow.empty ? Font.Normal : Font.Medium
                color: priorityRow.empty ? Shell.theme.colors.textSecondary : Shell.theme.colors.textPrimary
            }
        }
    }

    // The status picker is made at the first tap on a marker: most visits to a day change no status.
    Component {
        id: pickerComponent
        StatusPicker {
            id: picker
            property string day: ""
            property int row: -1
            onAboutToShow: card.pageState.dialogOpen = true
            onClosed: card.pageState.dialogOpen = false
            onChosen: (status) => card.pageState.setActionStatus(picker.day, picker.row, status)
        }
    }
    property var picker: null
    function openStatusPicker(marker, day, row) {
        if (!card.picker)
            card.picker = pickerComponent.createObject(card)
        card.picker.day = day
        card.picker.row = row
        card.picker.currentStatus = card.pageState.actionStatus(row)
        card.picker.popup(marker, 0, marker.height)
    }
}
