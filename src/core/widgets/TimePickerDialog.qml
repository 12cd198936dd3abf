import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import TarvoApp

// A time of day picked on two wheels (hours 0-23, minutes 0-59), with Cancel and OK. OK (or Enter / Return
// while no button has the focus) emits `picked(hour, minute)`; Cancel, Escape or a press outside closes
// without a pick. Each wheel turns by dragging, with the mouse wheel, by a click on a value, with the arrow
// keys (Up: the value above), Page Up / Page Down (six hours, ten minutes) and typed digits ("2", "3": 23);
// the hours wheel has the keyboard when the dialog opens and Tab moves on. It destroys itself once closed:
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

    Overlay.modal: ModalBackdrop {}
    focus: true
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

    function accept() {
        dialog.picked(hours.currentIndex, minutes.currentIndex)
        dialog.close()
    }

    component Wheel: Tumbler {
        id: wheel
        // How far Page Up / Page Down turn.
        property int pageStep: 10
        // Digits typed in a row (a pause of a second starts a new number).
        property string typed: ""
        Layout.fillWidth: true
        Layout.preferredHeight: 160
        visibleItemCount: 5
        wrap: true
        focusPolicy: Qt.StrongFocus

        function turn(steps) {
            wheel.currentIndex = ((wheel.currentIndex + steps) % wheel.count + wheel.count) % wheel.count
        }
        // A digit joins the digits typed before it while the number still fits the wheel, else starts anew.
        function type(digit) {
            let number = wheel.typed + digit
            if (Number(number) >= wheel.count) number = String(digit)
            if (Number(number) >= wheel.count) return
            wheel.currentIndex = Number(number)
            wheel.typed = (number.length >= 2 || Number(number) * 10 >= wheel.count) ? "" : number
            typingPause.restart()
        }
        Timer {
            id: typingPause
            interval: 1000
            onTriggered: wheel.typed = ""
        }
        Keys.onPressed: (event) => {
            if (event.key === Qt.Key_Up) wheel.turn(-1)
            else if (event.key === Qt.Key_Down) wheel.turn(1)
            else if (event.key === Qt.Key_PageUp) wheel.turn(-wheel.pageStep)
            else if (event.key === Qt.Key_PageDown) wheel.turn(wheel.pageStep)
            else if (event.text.length === 1 && event.text >= "0" && event.text <= "9") wheel.type(event.text)
            else return
            event.accepted = true
        }
        // Above the wheel's view, for the mouse wheel only (presses and drags reach the view).
        MouseArea {
            anchors.fill: parent
            z: 2
            acceptedButtons: Qt.NoButton
            property int rest: 0
            onWheel: (event) => {
                rest += event.angleDelta.y
                while (Math.abs(rest) >= 120) {
                    wheel.turn(rest > 0 ? -1 : 1)
                    rest -= rest > 0 ? 120 : -120
                }
            }
        }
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
                TapHandler {
                    onTapped: wheel.currentIndex = index
                }
            }
        }
    }

    contentItem: RowLayout {
        spacing: 4
        // Enter and Return that no wheel or button took.
        Keys.onReturnPressed: dialog.accept()
        Keys.onEnterPressed: dialog.accept()
        Wheel {
            id: hours
            objectName: "timePickerHours"
            model: 24
            pageStep: 6
            currentIndex: dialog.hour
            focus: true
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
            onClicked: dialog.accept()
        }
    }
}
