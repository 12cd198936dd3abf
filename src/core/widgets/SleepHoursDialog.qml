import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import TarvoApp

// The sleep-hours dialog of a day over its SleepHoursEditorModel: the value, a slider from 0 to 14 hours in
// quarter hours, and Delete / Cancel / Save. Enter or Return saves unless a button has the keyboard (it is
// pressed instead); a press outside or Escape closes it without a result. It
// reports to the model once closed and then destroys itself:
//   Component { id: sleepDialog; SleepHoursDialog {} }
//   sleepDialog.createObject(page, { editor: pageState.sleepEditor }).open()
Dialog {
    id: dialog
    objectName: "sleepHoursDialog"
    required property SleepHoursEditorModel editor
    property string answerText: ""

    modal: true

    Overlay.modal: ModalBackdrop {}
    focus: true
    parent: Overlay.overlay
    anchors.centerIn: parent
    width: Math.min(parent ? parent.width - 32 : 360, 360)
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

    contentItem: ColumnLayout {
        spacing: 8
        focus: true
        Keys.onReturnPressed: dialog.answer("save")
        Keys.onEnterPressed: dialog.answer("save")
        Label {
            objectName: "sleepHoursValue"
            Layout.alignment: Qt.AlignHCenter
            text: dialog.editor.valueText
            font.pixelSize: 26
            font.weight: Font.Bold
            color: Shell.theme.colors.sleepText
        }
        Slider {
            id: slider
            objectName: "sleepHoursSlider"
            Layout.fillWidth: true
            from: 0
            to: 14
            stepSize: 0.25
            snapMode: Slider.SnapAlways
            value: dialog.editor.sliderValue
            Material.accent: Shell.theme.colors.sleepText
            // Room under the slider for the value shown while it is dragged.
            Layout.bottomMargin: 22
            onMoved: dialog.editor.sliderValue = value
            // The value under the handle while it is pressed, clear of the large value above the slider,
            // in the theme's text colours.
            ToolTip {
                id: valueTip
                objectName: "sleepHoursSliderValue"
                parent: slider.handle
                visible: slider.pressed
                y: slider.handle.height + 4
                text: dialog.editor.sliderText
                contentItem: Text {
                    text: valueTip.text
                    font.pixelSize: 12
                    font.weight: Font.DemiBold
                    color: Shell.theme.scheme.surface
                }
                background: Rectangle {
                    radius: 4
                    color: Shell.theme.colors.textPrimary
                }
            }
        }
    }

    footer: RowLayout {
        spacing: 4
        Button {
            objectName: "sleepDeleteButton"
            flat: true
            Layout.leftMargin: 12
            contentItem: Label {
                text: dialog.editor.deleteLabel
                color: Shell.theme.scheme.error
                font.weight: Font.Medium
                horizontalAlignment: Text.AlignHCenter
                verticalAlignment: Text.AlignVCenter
            }
            onClicked: dialog.answer("delete")
        }
        Item { Layout.fillWidth: true }
        Button {
            objectName: "sleepCancelButton"
            flat: true
            text: "Cancel"
            onClicked: dialog.answer("")
        }
        FilledButton {
            objectName: "sleepSaveButton"
            text: "Save"
            Layout.rightMargin: 12
            onClicked: dialog.answer("save")
        }
    }
}
