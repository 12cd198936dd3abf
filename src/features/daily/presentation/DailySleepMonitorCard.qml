import QtQuick
import QtQuick.Layouts
import TarvoApp

// The "Sleep Monitor" card: bedtime and wake time buttons, the night, nap and total figures, the ring of
// the seven-day average and the seven-day chart. Figures and texts come from DailyPageState.
DailyCard {
    id: card
    objectName: "dailySleepMonitorCard"
    property DailyPageState pageState
    title: pageState.texts.sleepTitle
    readonly property color sleepText: Shell.theme.colors.sleepText
    readonly property color sleepAccent: Shell.theme.colors.sleepAccent
    // A tap on the bedtime (true) or wake time button.
    signal timeButtonTapped(bool bedtime)

    component TimeButton: Rectangle {
        id: button
        property string label
        property string time
        signal tapped()
        Layout.fillWidth: true
        Layout.preferredWidth: 1
        implicitHeight: buttonColumn.implicitHeight + 12
        radius: 6
        color: Shell.theme.colors.cardBackground
        border.width: 1
        border.color: Shell.theme.colors.cardBorder
        Column {
            id: buttonColumn
            x: 6
            y: 6
            width: parent.width - 12
            Text {
                width: parent.width
                text: button.label
                font.family: Shell.theme.fontFamily
                font.pixelSize: 9
                fontSizeMode: Text.HorizontalFit
                minimumPixelSize: 6
                color: Shell.theme.colors.textSecondary
            }
            Text {
                objectName: "timeText"
                width: parent.width
                text: button.time
                font.family: Shell.theme.fontFamily
                font.pixelSize: 12
                font.bold: true
                fontSizeMode: Text.HorizontalFit
                minimumPixelSize: 7
                color: Shell.theme.colors.textPrimary
            }
        }
        MouseArea {
            anchors.fill: parent
            cursorShape: Qt.PointingHandCursor
            onClicked: button.tapped()
        }
    }

    component FigureRow: RowLayout {
        property string label
        property string value
        property bool strong: false
        width: parent.width
        Text {
            Layout.fillWidth: true
            text: parent.label
            font.family: Shell.theme.fontFamily
            font.pixelSize: 12
            color: Shell.theme.colors.textSecondary
            elide: Text.ElideRight
        }
        Text {
            objectName: "figure"
            text: parent.value
            font.family: Shell.theme.fontFamily
            font.pixelSize: parent.strong ? 14 : 12
            font.bold: parent.strong
            color: parent.strong ? card.sleepText : Shell.theme.colors.textPrimary
        }
    }

    Rectangle {
        objectName: "sleepPanel"
        width: parent.width
        implicitHeight: panelColumn.implicitHeight + 24
        radius: 10
        color: Qt.rgba(Shell.theme.colors.sleepFill.r, Shell.theme.colors.sleepFill.g, Shell.theme.colors.sleepFill.b, 0.3)
        border.width: 1
        border.color: Qt.rgba(card.sleepAccent.r, card.sleepAccent.g, card.sleepAccent.b, 0.5)
        Column {
            id: panelColumn
            x: 12
            y: 12
            width: parent.width - 24
            spacing: 8
            RowLayout {
                width: parent.width
                spacing: 6
                TimeButton {
                    objectName: "bedtimeButton"
                    label: card.pageState.texts.bedtime
                    time: card.pageState.bedtimeLabel
                    onTapped: card.timeButtonTapped(true)
                }
                AppIcon {
                    name: "arrow_forward"
                    size: 16
                    color: Shell.theme.colors.textSecondary
                }
                TimeButton {
                    objectName: "wakeTimeButton"
                    label: card.pageState.texts.wakeTime
                    time: card.pageState.wakeTimeLabel
                    onTapped: card.timeButtonTapped(false)
                }
            }
            Column {
                width: parent.width
                visible: card.pageState.showNap
                spacing: 6
                FigureRow {
                    objectName: "nightRow"
                    label: card.pageState.texts.night
                    value: card.pageState.nightText
                }
                FigureRow {
                    objectName: "napRow"
                    label: card.pageState.texts.nap
                    value: card.pageState.napText
                }
                Item {
                    width: parent.width
                    height: 17
                    Rectangle {
                        anchors.verticalCenter: parent.verticalCenter
                        width: parent.width
                        height: 1
                        color: Shell.theme.colors.cardBorder
                    }
                }
            }
            FigureRow {
                objectName: "totalRow"
                label: card.pageState.texts.totalSleep
                value: card.pageState.totalText
                strong: true
            }
        }
    }

    Item {
        width: parent.width
        height: 8
    }

    RowLayout {
        width: parent.width
        spacing: 12
        Item {
            Layout.preferredWidth: 50
            Layout.preferredHeight: 50
            SleepRingItem {
                objectName: "sleepRing"
                anchors.fill: parent
                progress: card.pageState.ringProgress
                trackColor: Qt.rgba(card.sleepAccent.r, card.sleepAccent.g, card.sleepAccent.b, 0.15)
                arcColor: card.sleepText
            }
            Column {
                anchors.centerIn: parent
                Text {
                    objectName: "averageText"
                    anchors.horizontalCenter: parent.horizontalCenter
                    text: card.pageState.averageText
                    font.family: Shell.theme.fontFamily
                    font.pixelSize: 10
                    font.bold: true
                    color: Shell.theme.colors.textPrimary
                }
                Text {
                    anchors.horizontalCenter: parent.horizontalCenter
                    text: card.pageState.texts.average
                    font.family: Shell.theme.fontFamily
                    font.pixelSize: 8
                    color: Shell.theme.colors.textSecondary
                }
            }
        }
        SleepChartItem {
            objectName: "sleepChart"
            Layout.fillWidth: true
            chartHeight: 80
            Layout.preferredHeight: implicitHeight
            sideMargin: 14
            values: card.pageState.sevenDayValues
            labels: card.pageState.chartLabels
            lineColor: card.sleepText
            fillTopColor: Qt.rgba(card.sleepText.r, card.sleepText.g, card.sleepText.b, 0.2)
            fillBottomColor: Qt.rgba(card.sleepText.r, card.sleepText.g, card.sleepText.b, 0)
            gridColor: Qt.rgba(Shell.theme.colors.cardBorder.r, Shell.theme.colors.cardBorder.g,
                               Shell.theme.colors.cardBorder.b, 0.2)
            fontFamily: Shell.theme.fontFamily
        }
    }
}
