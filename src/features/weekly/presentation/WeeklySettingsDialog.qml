import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import TarvoApp

// "Weekly Settings" over the page's WeeklySettingsModel: the week-1 start (through the date picker), the
// first and last hour of the grid, and a label per category. Save or Cancel; closing otherwise is Cancel.
// Reports to the model once closed and then destroys itself.
Dialog {
    id: dialog
    objectName: "weeklySettingsDialog"
    required property WeeklySettingsModel settings
    property bool saved: false

    modal: true

    Overlay.modal: ModalBackdrop {}
    parent: Overlay.overlay
    anchors.centerIn: parent
    width: Math.min(parent ? parent.width - 32 : 440, 440)
    height: Math.min(implicitHeight, parent ? parent.height - 48 : implicitHeight)
    closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutside
    title: "Weekly Settings"
    background: Rectangle {
        color: Shell.theme.scheme.surface
        radius: 16
        border.width: 1
        border.color: Shell.theme.colors.inputBorder
    }
    header: DialogTitle { text: dialog.title }
    onClosed: {
        settings.finish(saved)
        destroy()
    }

    function hourChoices(from, to) {
        const out = []
        for (let h = from; h <= to; ++h) out.push({ value: h, text: h + ":00" })
        return out
    }

    contentItem: Flickable {
        id: scroller
        // Scrolls just enough to show an item of the form (a field that takes the focus by Tab).
        function reveal(item) {
            const y = item.mapToItem(form, 0, 0).y
            if (y < contentY)
                contentY = y
            else if (y + item.height > contentY + height)
                contentY = Math.min(y + item.height - height, Math.max(0, contentHeight - height))
        }
        implicitHeight: form.implicitHeight
        contentHeight: form.implicitHeight
        clip: true
        boundsBehavior: Flickable.StopAtBounds
        ScrollBar.vertical: ScrollBar {}
        ColumnLayout {
            id: form
            width: parent.width
            spacing: 6
            ItemDelegate {
                objectName: "weekOneStartRow"
                Layout.fillWidth: true
                leftPadding: 0
                rightPadding: 4
                contentItem: RowLayout {
                    ColumnLayout {
                        spacing: 0
                        Layout.fillWidth: true
                        Label { text: "Week 1 start"; color: Shell.theme.colors.textPrimary }
                        Label {
                            objectName: "weekOneStartText"
                            text: dialog.settings.weekOneStartText
                            color: Shell.theme.colors.textSecondary
                            font.pixelSize: 12
                        }
                    }
                    AppIcon { name: "calendar_today"; size: 20 }
                }
                onClicked: datePicker.openAt(dialog.settings.weekOneStart, dialog.settings.firstDate,
                                             dialog.settings.lastDate)
            }
            Label { text: "Day start hour"; color: Shell.theme.colors.textSecondary; font.pixelSize: 12 }
            ComboBox {
                objectName: "startHourBox"
                Layout.fillWidth: true
                model: dialog.hourChoices(0, 23)
                textRole: "text"
                valueRole: "value"
                currentIndex: dialog.settings.startHour
                displayText: currentIndex < 0 ? dialog.settings.startHour + ":00" : currentText
                onActivated: (index) => dialog.settings.startHour = index
            }
            Label { text: "Day end hour"; color: Shell.theme.colors.textSecondary; font.pixelSize: 12 }
            ComboBox {
                objectName: "endHourBox"
                Layout.fillWidth: true
                model: dialog.hourChoices(1, 24)
                textRole: "text"
                valueRole: "value"
                currentIndex: dialog.settings.endHour - 1
                displayText: currentIndex < 0 ? dialog.settings.endHour + ":00" : currentText
                onActivated: (index) => dialog.settings.endHour = index + 1
            }
            Label {
                Layout.topMargin: 8
                text: "Category Labels"
                font.bold: true
                color: Shell.theme.colors.textPrimary
            }
            Label {
                Layout.fillWidth: true
                text: "Customize the name shown for each color in Time Record."
                wrapMode: Text.Wrap
                font.pixelSize: 11
                color: Shell.theme.colors.textSecondary
            }
            Repeater {
                model: dialog.settings.categories
                delegate: RowLayout {
                    required property var modelData
                    Layout.fillWidth: true
                    spacing: 8
                    Rectangle {
                        Layout.alignment: Qt.AlignBottom
                        Layout.bottomMargin: 11
                        width: 14
                        height: 14
                        radius: 2
                        color: modelData.color
                    }
                    // A dense one-line field with an outline under the category's default name, which
                    // stays above it once the field holds a label.
                    ColumnLayout {
                        Layout.fillWidth: true
                        spacing: 2
                        FieldCaption {
                            objectName: "categoryLabelCaption_" + modelData.key
                            Layout.fillWidth: true
                            text: modelData.name
                        }
                        TextField {
                            objectName: "categoryLabel_" + modelData.key
                            Accessible.name: modelData.name
                            Layout.fillWidth: true
                            implicitHeight: 36
                            topPadding: 8
                            bottomPadding: 8
                            leftPadding: 10
                            rightPadding: 10
                            placeholderText: modelData.name
                            placeholderTextColor: Shell.theme.colors.textSecondary
                            color: Shell.theme.colors.textPrimary
                            text: dialog.settings.label(modelData.key)
                            font.pixelSize: 13
                            selectByMouse: true
                            background: Rectangle {
                                color: "transparent"
                                radius: 6
                                border.width: parent.activeFocus ? 2 : 1
                                border.color: parent.activeFocus ? Shell.theme.scheme.primary
                                                                 : Shell.theme.colors.inputBorder
                            }
                            onTextChanged: dialog.settings.setLabel(modelData.key, text)
                            onActiveFocusChanged: if (activeFocus) scroller.reveal(this)
                        }
                    }
                }
            }
        }
    }

    footer: RowLayout {
        spacing: 4
        Item { Layout.fillWidth: true }
        Button {
            objectName: "settingsCancelButton"
            flat: true
            text: "Cancel"
            onClicked: dialog.close()
        }
        FilledButton {
            objectName: "settingsSaveButton"
            text: "Save"
            Layout.rightMargin: 12
            onClicked: {
                dialog.saved = true
                dialog.close()
            }
        }
    }

    DatePickerDialog {
        id: datePicker
        onPicked: (date) => dialog.settings.pickWeekOneStart(date)
    }
}
