import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import TarvoApp

// A month calendar to pick one day between firstDate and lastDate: the month's name with the previous and
// next month, the weekday names and the days (Monday first). A click on a day emits `picked(date)` and
// closes; Escape or a press outside closes without a pick.
//   DatePickerDialog { id: picker; onPicked: (date) => model.pickWeekOneStart(date) }
//   picker.openAt(initialDate, firstDate, lastDate)
Dialog {
    id: picker
    objectName: "datePickerDialog"
    property date selectedDate: new Date()
    property date firstDate: new Date(2020, 0, 1)
    property date lastDate: new Date(2100, 0, 1)
    property int month: selectedDate.getMonth()
    property int year: selectedDate.getFullYear()
    signal picked(date date)

    function openAt(initial, first, last) {
        firstDate = first
        lastDate = last
        const d = initial < first ? first : (initial > last ? last : initial)
        selectedDate = d
        month = d.getMonth()
        year = d.getFullYear()
        open()
    }
    function step(delta) {
        let m = month + delta
        let y = year + Math.floor(m / 12)
        m = ((m % 12) + 12) % 12
        if (y < firstDate.getFullYear() || (y === firstDate.getFullYear() && m < firstDate.getMonth())) return
        if (y > lastDate.getFullYear() || (y === lastDate.getFullYear() && m > lastDate.getMonth())) return
        month = m
        year = y
    }
    function sameDay(a, b) {
        return a.getFullYear() === b.getFullYear() && a.getMonth() === b.getMonth() && a.getDate() === b.getDate()
    }

    modal: true

    Overlay.modal: ModalBackdrop {}
    parent: Overlay.overlay
    anchors.centerIn: parent
    width: 320
    closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutside
    background: Rectangle {
        color: Shell.theme.scheme.surface
        radius: 16
        border.width: 1
        border.color: Shell.theme.colors.inputBorder
    }

    contentItem: ColumnLayout {
        spacing: 4
        RowLayout {
            Layout.fillWidth: true
            ToolButton {
                objectName: "datePickerPrevious"
                contentItem: AppIcon { name: "chevron_left"; size: 22 }
                onClicked: picker.step(-1)
            }
            Label {
                objectName: "datePickerMonth"
                Layout.fillWidth: true
                horizontalAlignment: Text.AlignHCenter
                text: Qt.locale("en_US").standaloneMonthName(picker.month) + " " + picker.year
                font.bold: true
                color: Shell.theme.colors.textPrimary
            }
            ToolButton {
                objectName: "datePickerNext"
                contentItem: AppIcon { name: "chevron_right"; size: 22 }
                onClicked: picker.step(1)
            }
        }
        DayOfWeekRow {
            Layout.fillWidth: true
            locale: Qt.locale("en_GB")
            delegate: Label {
                required property string shortName
                text: shortName
                horizontalAlignment: Text.AlignHCenter
                color: Shell.theme.colors.textSecondary
                font.pixelSize: 12
            }
        }
        MonthGrid {
            id: grid
            objectName: "datePickerGrid"
            Layout.fillWidth: true
            month: picker.month
            year: picker.year
            locale: Qt.locale("en_GB")
            delegate: Label {
                required property var model
                readonly property bool selectable: model.date >= picker.firstDate && model.date <= picker.lastDate
                objectName: "datePickerDay_" + model.year + "-" + (model.month + 1) + "-" + model.day
                text: model.day
                horizontalAlignment: Text.AlignHCenter
                verticalAlignment: Text.AlignVCenter
                opacity: model.month === picker.month && selectable ? 1 : 0.35
                color: picker.sameDay(model.date, picker.selectedDate) ? Shell.theme.scheme.onPrimary
                                                                        : Shell.theme.colors.textPrimary
                background: Rectangle {
                    anchors.centerIn: parent
                    width: 32
                    height: 32
                    radius: 16
                    color: picker.sameDay(model.date, picker.selectedDate) ? Shell.theme.scheme.primary
                                                                            : "transparent"
                }
            }
            onClicked: (date) => {
                if (date < picker.firstDate || date > picker.lastDate) return
                picker.selectedDate = date
                picker.picked(date)
                picker.close()
            }
        }
    }
}
