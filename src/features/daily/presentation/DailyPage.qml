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

    // Passes with the first frame that shows the cards.
    AfterFirstFrame { id: firstFrame; armed: dayState.cardsShown }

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
        // Judged on the page's width, not the Loader's own: that arrives only while the Loader completes
        // (its anchors), and a layout chosen then was made a second time, the first left behind it at its
        // first height, under the footer (when the page holder gives the page its size before it is made).
        readonly property bool wide: dayState.wideLayout(page.availableWidth)
        sourceComponent: wide ? wideLayout : narrowLayout
        // Until the day has been read (or the short wait for it has ended): the bar is drawn at once, the cards
        // first with the day in them.
        visible: dayState.cardsShown
    }

    Component {
        id: wideLayout
        Item {
          // The grid's column stands still while a block's edge is dragged.
          Binding {
              target: gridScroll.contentItem
              property: "interactive"
              value: !dayState.resizing
          }
          RowLayout {
            objectName: "dailyWideLayout"
            anchors.fill: parent
            anchors.leftMargin: 12
            anchors.rightMargin: 12
            spacing: 16
            ScrollView {
                id: gridScroll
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
                    DailySleepMonitorCard { width: parent.width; pageState: dayState; onTimeButtonTapped: (bed) => page.openTimePicker(bed) }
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
            id: narrowScroll
            objectName: "dailyNarrowLayout"
            contentWidth: availableWidth
            Binding {
                target: narrowScroll.contentItem
                property: "interactive"
                value: !dayState.resizing
            }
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
                // Below the first screenful (under the grid's card): made once the page is on screen, a piece
                // at a time between frames, so that the first frame waits only for the cards in sight.
                Loader {
                    objectName: "dailyLowerCards"
                    width: parent.width
                    active: firstFrame.passed
                    asynchronous: true
                    // Laid out once whole: until then its cards lie where the parts made so far put them.
                    visible: status === Loader.Ready
                    sourceComponent: Column {
                        spacing: 12
                        DailySleepMonitorCard { width: parent.width; pageState: dayState; onTimeButtonTapped: (bed) => page.openTimePicker(bed) }
                        DailyReflectionCard { width: parent.width; pageState: dayState }
                    }
                }
                Item { width: 1; height: 12 }
            }
        }
    }

    // The dialogs: opened when the page state hands over a model (block, sleep hours) or by a time button.
    Component {
        id: blockEditorDialog
        BlockEditorDialog {}
    }
    Component {
        id: sleepHoursDialog
        SleepHoursDialog {}
    }
    Component {
        id: timePickerDialog
        TimePickerDialog {}
    }
    Connections {
        target: dayState
        // A dialog also closes when the page ends it (the store its block or night came from was replaced).
        function onEditorChanged() {
            if (!dayState.editor)
                return
            const dialog = blockEditorDialog.createObject(page, { editor: dayState.editor })
            dayState.editor.finished.connect(() => dialog.close())
            dialog.open()
        }
        function onSleepEditorChanged() {
            if (!dayState.sleepEditor)
                return
            const dialog = sleepHoursDialog.createObject(page, { editor: dayState.sleepEditor })
            dayState.sleepEditor.finished.connect(() => dialog.close())
            dialog.open()
        }
    }
    function openTimePicker(bedtime) {
        if (dayState.dialogOpen)
            return
        const parts = (bedtime ? dayState.bedtime : dayState.wakeTime).split(":")
        const picker = timePickerDialog.createObject(page, {
            title: bedtime ? dayState.texts.bedtime : dayState.texts.wakeTime,
            hour: Number(parts[0]) || 0,
            minute: Number(parts[1]) || 0
        })
        picker.picked.connect((h, m) => dayState.pickSleepTime(bedtime, h, m))
        // It shows the night of the store it opened on: another user or a sign-out closes it unanswered.
        const closeForAnotherStore = () => picker.close()
        dayState.storeChanged.connect(closeForAnotherStore)
        picker.closed.connect(() => { if (dayState) dayState.storeChanged.disconnect(closeForAnotherStore) })
        // The page takes loads again as soon as the picker starts closing: the picked time's reload is kept.
        picker.aboutToHide.connect(() => { if (dayState) dayState.dialogOpen = false })
        dayState.dialogOpen = true
        picker.open()
    }
}
