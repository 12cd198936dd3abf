import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import TarvoApp

// The week picker of the statistics screen: thirteen chips in a wrapping row. A click or Enter on the
// highlighted chip chooses; the arrows move the highlight; Escape or a click outside closes without a
// choice. Open while the page state says so.
Dialog {
    id: picker
    required property var pageState

    objectName: "statsWeekPicker"
    title: "Select Week"
    modal: true
    Overlay.modal: ModalBackdrop {}
    anchors.centerIn: Overlay.overlay
    width: Math.min(360, (parent ? parent.width : 360) - 32)
    closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutside
    // Closed by Escape or a click outside: no choice.
    onClosed: pageState.closeWeekPicker()

    Connections {
        target: picker.pageState
        function onWeekPickerChanged() {
            if (picker.pageState.weekPickerOpen)
                picker.open()
            else
                picker.close()
        }
    }

    contentItem: Flow {
        id: chips
        spacing: 8
        focus: true
        Keys.onLeftPressed: picker.pageState.moveWeekCursor(-1)
        Keys.onUpPressed: picker.pageState.moveWeekCursor(-1)
        Keys.onRightPressed: picker.pageState.moveWeekCursor(1)
        Keys.onDownPressed: picker.pageState.moveWeekCursor(1)
        Keys.onReturnPressed: picker.pageState.chooseHighlightedWeek()
        Keys.onEnterPressed: picker.pageState.chooseHighlightedWeek()

        Repeater {
            model: 13
            delegate: AbstractButton {
                id: chip
                required property int index
                readonly property int week: index + 1
                readonly property bool selected: picker.pageState.weekNumber === week
                readonly property bool highlighted: picker.pageState.pickerCursor === week
                objectName: "statsWeekChip" + week
                implicitWidth: 56
                implicitHeight: 34
                text: "W" + week
                Accessible.role: Accessible.RadioButton
                Accessible.checked: selected
                onClicked: picker.pageState.chooseWeek(week)
                background: Rectangle {
                    radius: 8
                    color: chip.selected ? Qt.alpha("#4F46E5", 0.2) : "transparent"
                    border.width: chip.highlighted ? 2 : 1
                    border.color: chip.highlighted ? "#4F46E5" : Shell.theme.colors.inputBorder
                }
                contentItem: Label {
                    text: chip.text
                    horizontalAlignment: Text.AlignHCenter
                    verticalAlignment: Text.AlignVCenter
                    font.pixelSize: 13
                    font.weight: chip.selected ? Font.DemiBold : Font.Normal
                    color: Shell.theme.colors.textPrimary
                }
            }
        }
    }
    onOpened: chips.forceActiveFocus()
}
