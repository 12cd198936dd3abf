import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import TarvoApp

// The Daily Routine card: one row per habit of the day's cycle (five without one), each with the shown
// day's box and the habit's name.
DailyCard {
    id: card
    objectName: "dailyRoutineCard"
    required property DailyPageState pageState
    title: pageState.texts.routineTitle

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
                Text {
                    text: "Habit Tracker"
                    font.family: Shell.theme.fontFamily
                    font.pixelSize: 12
                    font.bold: true
                    color: Shell.theme.colors.textSecondary
                }
                Repeater {
                    model: card.pageState.habits
                    delegate: RowLayout {
                        id: habitRow
                        required property int row
                        required property string text
                        required property bool marked
                        width: parent.width
                        spacing: 8
                        Rectangle {
                            objectName: "dailyHabitBox"
                            Layout.preferredWidth: 14
                            Layout.preferredHeight: 14
                            radius: 3
                            border.width: habitRow.marked ? 2 : 1
                            border.color: habitRow.marked ? Shell.theme.colors.textPrimary : Shell.theme.colors.textSecondary
                            color: habitRow.marked
                                   ? Qt.rgba(Shell.theme.colors.textPrimary.r, Shell.theme.colors.textPrimary.g,
                                             Shell.theme.colors.textPrimary.b, 0.15)
                                   : "transparent"
                            AppIcon {
                                anchors.centerIn: parent
                                visible: habitRow.marked
                                name: "check"
                                size: 10
                                color: Shell.theme.colors.textPrimary
                            }
                            MouseArea {
                                anchors.fill: parent
                                anchors.margins: -3
                                cursorShape: Qt.PointingHandCursor
                                onClicked: card.pageState.toggleHabit(box.day, habitRow.row)
                            }
                        }
                        SectionTextItem {
                            objectName: "dailyHabitField"
                            editorOnFirstUse: true
                            Layout.fillWidth: true
                            text: habitRow.text
                            onEdited: (t) => card.pageState.keepDraft(box.day, "habit", habitRow.row, t)
                            onSave: (t) => card.pageState.saveText(box.day, "habit", habitRow.row, t)
                        }
                    }
                }
            }
        }
    }
}
