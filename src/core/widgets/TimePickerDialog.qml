import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import TarvoApp

// A time of day picked on two wheels (hours 0-23, minutes 0-59), with Cancel and OK. OK emits
// `picked(hour, minute)`; Cancel, Escape or a press outside closes without a pick. It destroys itself once
// closed:
//   Component { id: timePicker; TimePickerDialog {} }
//   const d = timePicker.createObject(page, { title: "Bedtime", hour: 23, minute: 0 })
//   d.picked.connect((h, m) => pageState.pickSleepTime(true, h, m)); d.open()
Dialog {
    id: dialog
    objectName: "timePickerDialog"
    property int hour: 0
    property int minute: 0
    signal picked(int hour, int minute)

    modal: true
    parent: Overlay.overlay
    anchors.centerIn: parent
    width: Math.min(parent ? parent.width - 32 : 280, 280)
    closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutside
    background: Rectangle {
        color: Shell.theme.scheme.surface
        radius: 16
        border.width: 1
        border.color: Shell.theme.colors.inputBorder
    }
    onClosed: destroy()

    component Wheel: Tumbler {
        id: wheel
        Layout.fillWidth: true
        Layout.preferredHeight: 160
        visibleItemCount: 5
        wrap: true
        delegate: Component {
            Label {
                required property int index
                required property var modelData
                text: String(modelData).padStart(2, "0")
                horizontalAlignment: Text.AlignHCenter
                verticalAlignment: Text.AlignVCenter
                font.pixelSize: 20
                font.weight: index === wheel.currentIndex ? Font.Bold : Font.Normal
                color: Shell.theme.colors.textPrimary
                opacity: 1.0 - Math.abs(Tumbler.displacement) / (wheel.visibleItemCount / 2)
            }
        }
    }

    contentItem: RowLayout {
        spacing: 4
        Wheel {
            id: hours
            objectName: "timePickerHours"
            model: 24
            currentIndex: dialog.hour
        }
        Label {
            text: ":"
            font.pixelSize: 20
            font.weight: Font.Bold
            color: Shell.theme.colors.textPrimary
        }
        Wheel {
            id: minutes
            objectName: "timePickerMinutes"
            model: 60
            currentIndex: dialog.minute
        }
    }

    footer: RowLayout {
        spacing: 4
        Item { Layout.fillWidth: true }
        Button {
            objectName: "timePickerCancel"
            flat: true
            text: "Cancel"
            onClicked: dialog.close()
        }
        FilledButton {
            objectName: "timePickerOk"
            text: "OK"
            Layout.rightMargin: 12
            onClicked: {
                dialog.picked(hours.currentIndex, minutes.currentIndex)
                dialog.close()
            }
        }
    }
}
