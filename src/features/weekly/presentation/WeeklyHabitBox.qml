import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import TarvoApp

// The Habit Tracker: one row per habit (named by the cycle's habit list where it has a name) with its
// status marker, its text and the seven day boxes of the shown week.
Rectangle {
    id: box
    required property WeeklyPageState pageState
    signal markerClicked(Item marker, string sectionKey, int index)

    objectName: "habitBox"
    radius: 8
    color: Shell.theme.colors.overlaySurface
    border.width: 1
    border.color: Shell.theme.colors.cardBorder
    implicitHeight: column.implicitHeight + 12

    readonly property var dayNames: Shell.isKorean ? ["월", "화", "수", "목", "금", "토", "일"]
                                                   : ["Mon", "Tue", "Wed", "Thu", "Fri", "Sat", "Sun"]

    ColumnLayout {
        id: column
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: parent.top
        anchors.margins: 6
        spacing: 4
        Label {
            text: "Habit Tracker"
            font.bold: true
            font.pixelSize: 12
            color: Shell.theme.colors.textPrimary
        }
        Repeater {
            model: box.pageState.section("checkHabit")
            delegate: ColumnLayout {
                id: habitRow
                required property string weekKey
                required property int index
                required property string text
                required property string status
                required property var checks
                objectName: "habitRow_" + index
                spacing: 2
                Layout.fillWidth: true
                RowLayout {
                    spacing: 4
                    Layout.fillWidth: true
                    StatusMarker {
                        status: habitRow.status
                        onClicked: box.markerClicked(this, "checkHabit", habitRow.index)
                    }
                    SectionTextItem {
                        Layout.fillWidth: true
                        text: habitRow.text
                        scope: habitRow.weekKey
                        onSave: (t, week) => box.pageState.saveHabitText(week, habitRow.index, t)
                    }
                }
                Flow {
                    spacing: 3
                    Layout.fillWidth: true
                    Repeater {
                        model: 7
                        delegate: Rectangle {
                            id: dayBox
                            required property int index
                            readonly property bool checked: habitRow.checks[index] === true
                            objectName: "habitDay_" + habitRow.index + "_" + (index + 1)
                            width: 16
                            height: 16
                            radius: 3
                            color: "transparent"
                            border.width: checked ? 1.5 : 1
                            border.color: checked ? Shell.theme.colors.textPrimary : Shell.theme.colors.textSecondary
                            Text {
                                anchors.fill: parent
                                anchors.margins: 1
                                text: box.dayNames[dayBox.index]
                                color: Shell.theme.colors.textSecondary
                                font.pixelSize: 7
                                fontSizeMode: Text.Fit
                                minimumPixelSize: 4
                                horizontalAlignment: Text.AlignHCenter
                                verticalAlignment: Text.AlignVCenter
                            }
                            Text {
                                anchors.centerIn: parent
                                visible: dayBox.checked
                                text: "X"
                                font.bold: true
                                font.pixelSize: 12
                                color: Shell.theme.colors.textPrimary
                            }
                            MouseArea {
                                anchors.fill: parent
                                cursorShape: Qt.PointingHandCursor
                                onClicked: box.pageState.toggleHabitDay(habitRow.index, dayBox.index + 1)
                            }
                        }
                    }
                }
            }
        }
    }
}
