import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import TarvoApp

// The day view of "/daily" (date and from in routeParams): app bar, the mode switch, and the five areas in
// three columns from 660 px on, else one scrolling column. Behaviour and texts live in DailyPageState.
Page {
    id: page
    property var routeParams: ({})
    title: dayState.title

    DailyPageState {
        id: dayState
        routeDate: page.routeParams.date !== undefined ? page.routeParams.date : undefined
        source: page.routeParams.from !== undefined && page.routeParams.from !== null ? String(page.routeParams.from) : "none"
    }

    header: ToolBar {
        Material.elevation: 0
        implicitHeight: 52
        RowLayout {
            anchors.fill: parent
            anchors.rightMargin: 8
            spacing: 4
            DemoModeLeading {
                Layout.preferredWidth: implicitWidth
                Layout.fillHeight: true
                Row {
                    visible: dayState.backArrow
                    width: visible ? 56 : 0
                    height: parent.height
                    ToolButton {
                        objectName: "dailyBackButton"
                        anchors.verticalCenter: parent.verticalCenter
                        Accessible.name: Shell.isKorean ? "뒤로" : "Back"
                        contentItem: AppIcon { name: "arrow_back"; size: 22 }
                        onClicked: dayState.goBack()
                    }
                }
                Row {
                    visible: !dayState.backArrow
                    width: visible ? implicitWidth : 0
                    height: parent.height
                    spacing: 2
                    ToolButton {
                        objectName: "dailyHomeButton"
                        anchors.verticalCenter: parent.verticalCenter
                        Accessible.name: "Home"
                        contentItem: AppIcon { name: "home"; size: 22 }
                        onClicked: dayState.goHome()
                    }
                    ToolButton {
                        objectName: "dailyTodayButton"
                        anchors.verticalCenter: parent.verticalCenter
                        text: "Today"
                        onClicked: dayState.goToday()
                    }
                }
            }
            Label {
                objectName: "dailyTitle"
                Layout.fillWidth: true
                Layout.leftMargin: 4
                text: dayState.title
                font.pixelSize: 18
                font.weight: Font.Medium
                elide: Text.ElideRight
                color: Shell.theme.scheme.onSurface
            }
            ToolButton {
                objectName: "dailyWeeklyButton"
                text: "Weekly"
                onClicked: dayState.openWeekly()
            }
            ToolButton {
                objectName: "dailyPreviousDay"
                Accessible.name: "Previous day"
                contentItem: AppIcon { name: "chevron_left"; size: 24 }
                onClicked: dayState.previousDay()
            }
            ToolButton {
                objectName: "dailyNextDay"
                Accessible.name: "Next day"
                contentItem: AppIcon { name: "chevron_right"; size: 24 }
                onClicked: dayState.nextDay()
            }
        }
    }

    footer: CopyrightFooter {}

    PageErrorLine {
        id: errorLine
        pageState: dayState
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: parent.top
        z: 2
    }

    DailyModeSwitch {
        id: modeSwitch
        anchors.top: parent.top
        anchors.topMargin: 8
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.leftMargin: 12
        anchors.rightMargin: 12
        onChosen: (mode) => dayState.chooseMode(mode)
    }

    Loader {
        id: content
        objectName: "dailyContent"
        anchors.top: modeSwitch.bottom
        anchors.topMargin: 8
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        readonly property bool wide: dayState.wideLayout(width)
        sourceComponent: wide ? wideLayout : narrowLayout
    }

    Component {
        id: wideLayout
        Item {
          RowLayout {
            objectName: "dailyWideLayout"
            anchors.fill: parent
            anchors.leftMargin: 12
            anchors.rightMargin: 12
            spacing: 16
            ScrollView {
                objectName: "dailyGridScroll"
                Layout.fillWidth: true
                Layout.fillHeight: true
                Layout.preferredWidth: 1
                contentWidth: availableWidth
                DailyTimeBlocksCard { width: parent.width; pageState: dayState }
            }
            ScrollView {
                Layout.fillWidth: true
                Layout.fillHeight: true
                Layout.preferredWidth: 1
                contentWidth: availableWidth
                Column {
                    width: parent.width
                    spacing: 16
                    DailyTaskCard { width: parent.width; pageState: dayState }
                    DailyRoutineCard { width: parent.width; pageState: dayState }
                    Item { width: 1; height: 12 }
                }
            }
            ScrollView {
                Layout.fillWidth: true
                Layout.fillHeight: true
                Layout.preferredWidth: 1
                contentWidth: availableWidth
                Column {
                    width: parent.width
                    spacing: 16
                    DailySleepMonitorCard { width: parent.width; pageState: dayState }
                    DailyReflectionCard { width: parent.width; pageState: dayState }
                    Item { width: 1; height: 12 }
                }
            }
          }
        }
    }

    Component {
        id: narrowLayout
        ScrollView {
            objectName: "dailyNarrowLayout"
            contentWidth: availableWidth
            Column {
                x: 12
                width: parent.width - 24
                spacing: 12
                Row {
                    width: parent.width
                    spacing: 12
                    DailyTimeBlocksCard { width: (parent.width - 12) / 2; pageState: dayState }
                    Column {
                        width: (parent.width - 12) / 2
                        spacing: 12
                        DailyTaskCard { width: parent.width; pageState: dayState }
                        DailyRoutineCard { width: parent.width; pageState: dayState }
                    }
                }
                DailySleepMonitorCard { width: parent.width; pageState: dayState }
                DailyReflectionCard { width: parent.width; pageState: dayState }
                Item { width: 1; height: 12 }
            }
        }
    }
}
