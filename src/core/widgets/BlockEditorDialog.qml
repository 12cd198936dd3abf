import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import TarvoApp

// The dialog of one time block over its BlockEditorModel: create (heading, Title, Category, Duration; Cancel,
// Save) or edit (also Date, a drop-down or a month calendar, and Start; Delete). A press outside or Escape closes it without a result. It
// reports to the model once closed (after its exit transition) and then destroys itself:
//   Component { id: editorDialog; BlockEditorDialog {} }
//   editorDialog.createObject(page, { editor: pageState.editor }).open()
Dialog {
    id: dialog
    objectName: "blockEditorDialog"
    required property BlockEditorModel editor
    property string answerText: ""

    modal: true

    Overlay.modal: ModalBackdrop {}
    parent: Overlay.overlay
    anchors.centerIn: parent
    width: Math.min(parent ? parent.width - 32 : 400, 400)
    height: Math.min(implicitHeight, parent ? parent.height - 32 : implicitHeight)
    closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutside
    title: editor.dialogTitle
    header: DialogTitle { text: dialog.title }
    background: Rectangle {
        color: Shell.theme.scheme.surface
        radius: 16
        border.width: 1
        border.color: Shell.theme.colors.inputBorder
    }
    onClosed: {
        editor.finish(answerText)
        destroy()
    }

    function answer(value) {
        answerText = value
        close()
    }

    contentItem: Flickable {
        implicitHeight: form.implicitHeight
        contentHeight: form.implicitHeight
        clip: true
        boundsBehavior: Flickable.StopAtBounds
        // One field under the other; Duration comes before Date and Start, or last (durationLast).
        GridLayout {
            id: form
            width: parent.width
            columns: 1
            rowSpacing: 8

            Label {
                objectName: "blockEditorHeading"
                Layout.row: 0
                visible: !dialog.editor.editing
                text: dialog.editor.heading
                color: Shell.theme.colors.textSecondary
                font.pixelSize: 13
            }
            TextField {
                id: titleField
                objectName: "blockTitleField"
                Layout.row: 1
                Layout.fillWidth: true
                placeholderText: "Title"
                text: dialog.editor.title
                maximumLength: dialog.editor.maxTitleLength
                selectByMouse: true
                focus: true
                onTextChanged: if (text !== dialog.editor.title) dialog.editor.title = text
                onAccepted: dialog.answer("save")
            }
            Label {
                objectName: "blockTitleCounter"
                Layout.row: 2
                Layout.alignment: Qt.AlignRight
                text: titleField.length + "/" + dialog.editor.maxTitleLength
                color: Shell.theme.colors.textSecondary
                font.pixelSize: 11
            }
            EditorChoice {
                objectName: "blockCategory"
                Layout.row: 3
                label: "Category"
                choices: dialog.editor.categoryChoices
                value: dialog.editor.category
                onPicked: (v) => dialog.editor.category = v
            }
            EditorChoice {
                objectName: "blockDuration"
                Layout.row: dialog.editor.durationLast ? 7 : 4
                label: "Duration"
                choices: dialog.editor.durationChoices
                value: dialog.editor.duration
                onPicked: (v) => dialog.editor.duration = v
            }
            EditorChoice {
                objectName: "blockDate"
                Layout.row: 5
                visible: dialog.editor.editing && !dialog.editor.picksDate
                label: "Date"
                choices: dialog.editor.dateChoices
                value: dialog.editor.dateKey
                onPicked: (v) => dialog.editor.dateKey = v
            }
            ColumnLayout {
                Layout.row: 5
                visible: dialog.editor.editing && dialog.editor.picksDate
                Layout.fillWidth: true
                spacing: 2
                Label {
                    text: "Date"
                    color: Shell.theme.colors.textSecondary
                    font.pixelSize: 12
                }
                ItemDelegate {
                    objectName: "blockDateField"
                    Layout.fillWidth: true
                    leftPadding: 12
                    rightPadding: 8
                    background: Rectangle {
                        radius: 4
                        color: parent.hovered ? Shell.theme.colors.overlaySurface : "transparent"
                        border.width: 1
                        border.color: Shell.theme.colors.inputBorder
                    }
                    contentItem: RowLayout {
                        Label {
                            objectName: "blockDateText"
                            Layout.fillWidth: true
                            text: dialog.editor.dateText
                            color: Shell.theme.colors.textPrimary
                        }
                        AppIcon { name: "calendar_today"; size: 20 }
                    }
                    onClicked: datePicker.openAt(dialog.editor.date, dialog.editor.firstDate, dialog.editor.lastDate)
                }
            }
            EditorChoice {
                objectName: "blockStart"
                Layout.row: 6
                visible: dialog.editor.showsStart
                label: "Start"
                choices: dialog.editor.startChoices
                value: dialog.editor.startSlot
                onPicked: (v) => dialog.editor.startSlot = v
            }
        }
    }

    footer: RowLayout {
        spacing: 4
        Button {
            objectName: "blockDeleteButton"
            visible: dialog.editor.editing
            flat: true
            text: "Delete"
            Layout.leftMargin: 12
            contentItem: Label {
                text: "Delete"
                color: Shell.theme.scheme.error
                font.weight: Font.Medium
                horizontalAlignment: Text.AlignHCenter
                verticalAlignment: Text.AlignVCenter
            }
            onClicked: dialog.answer("delete")
        }
        Item { Layout.fillWidth: true }
        Button {
            objectName: "blockCancelButton"
            flat: true
            text: "Cancel"
            onClicked: dialog.answer("")
        }
        FilledButton {
            objectName: "blockSaveButton"
            text: dialog.editor.confirmText
            Layout.rightMargin: 12
            onClicked: dialog.answer("save")
        }
    }

    DatePickerDialog {
        id: datePicker
        onPicked: (date) => dialog.editor.pickDate(date)
    }

    // A labelled drop-down over a list of {value, text}.
    component EditorChoice: ColumnLayout {
        id: choice
        property string label
        property var choices: []
        property var value
        signal picked(var value)
        Layout.fillWidth: true
        spacing: 2
        Label {
            text: choice.label
            color: Shell.theme.colors.textSecondary
            font.pixelSize: 12
        }
        ComboBox {
            id: box
            objectName: choice.objectName + "Box"
            Layout.fillWidth: true
            model: choice.choices
            textRole: "text"
            valueRole: "value"
            currentIndex: {
                for (let i = 0; i < choice.choices.length; ++i)
                    if (choice.choices[i].value === choice.value) return i
                return -1
            }
            onActivated: (index) => choice.picked(choice.choices[index].value)
            popup.background: Rectangle {
                color: Shell.theme.scheme.surface
                border.width: 1
                border.color: Shell.theme.colors.inputBorder
                radius: 4
            }
        }
    }
}
