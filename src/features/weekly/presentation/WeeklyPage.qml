import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import TarvoApp

// The weekly planner of "/weekly" (week, weekStart, mode and from in routeParams): the app bar with the
// week navigation, the mode segments, the objective row, the day columns with Focus and Actions, the
// Key Meetings and Habit Tracker boxes (in the panel sheet on a narrow window) and the time grid.
Page {
    id: page
    objectName: "weeklyPage"
    title: "Weekly Planner"
    property var routeParams: ({})
    readonly property alias pageState: pageState

    WeeklyPageState {
        id: pageState
        objectName: "weeklyPageState"
        routeParams: page.routeParams
        availableWidth: page.width
        korean: Shell.isKorean
    }

    function openStatusPicker(marker, sectionKey, index) {
        statusPicker.sectionKey = sectionKey
        statusPicker.itemIndex = index
        statusPicker.openFor(marker, pageState.itemStatus(sectionKey, index))
    }

    header: ToolBar {
        objectName: "weeklyAppBar"
        Material.elevation: 0
        Material.background: Shell.theme.appBarBackground
        height: 56
        RowLayout {
            anchors.fill: parent
            anchors.rightMargin: 8
            spacing: 4
            DemoModeLeading {
                Layout.preferredWidth: implicitWidth
                Layout.fillHeight: true
                RowLayout {
                    height: 56
                    spacing: 0
                    ToolButton {
                        objectName: "backButton"
                        visible: pageState.showBack
                        contentItem: AppIcon { name: "arrow_back"; size: 22 }
                        onClicked: Shell.router.pop()
                    }
                    ToolButton {
                        objectName: "homeButton"
                        visible: !pageState.showBack
                        contentItem: AppIcon { name: "home"; size: 22 }
                        onClicked: Shell.router.go("/home")
                    }
                    ToolButton {
                        objectName: "todayButton"
                        visible: !pageState.showBack
                        text: "Today"
                        onClicked: pageState.goToday()
                    }
                }
            }
            Item {
                id: titleArea
                Layout.fillWidth: true
                Layout.fillHeight: true
                RowLayout {
                    anchors.fill: parent
                    spacing: 8
                    Label {
                        objectName: "weeklyTitle"
                        visible: titleArea.width > 200
                        text: "Weekly Planner"
                        elide: Text.ElideRight
                        font.pixelSize: 18
                        font.weight: Font.Medium
                        color: Shell.theme.colors.textPrimary
                        Layout.fillWidth: true
                        Layout.maximumWidth: implicitWidth
                    }
                    Rectangle {
                        id: weekChip
                        objectName: "weekChip"
                        radius: 14
                        color: "transparent"
                        border.width: 1
                        border.color: Shell.theme.colors.inputBorder
                        implicitWidth: chipRow.implicitWidth + 16
                        implicitHeight: 28
                        Row {
                            id: chipRow
                            anchors.centerIn: parent
                            spacing: 2
                            Label {
                                objectName: "weekChipText"
                                text: pageState.weekChip
                                font.bold: true
                                font.pixelSize: 14
                                color: Shell.theme.colors.textPrimary
                                anchors.verticalCenter: parent.verticalCenter
                            }
                            AppIcon { name: "arrow_drop_down"; size: 18; anchors.verticalCenter: parent.verticalCenter }
                        }
                        MouseArea {
                            anchors.fill: parent
                            cursorShape: Qt.PointingHandCursor
                            onClicked: weekPicker.popup(weekChip, 0, weekChip.height + 4)
                        }
                    }
                    Item { Layout.fillWidth: true }
                }
            }
            ToolButton {
                objectName: "weekSettingsButton"
                contentItem: AppIcon { name: "settings"; size: 22 }
                ToolTip.visible: hovered
                ToolTip.text: "Week settings"
                onClicked: pageState.requestSettings()
            }
            ToolButton {
                objectName: "previousWeekButton"
                contentItem: AppIcon { name: "chevron_left"; size: 24 }
                onClicked: pageState.moveWeek(-1)
            }
            ToolButton {
                objectName: "nextWeekButton"
                contentItem: AppIcon { name: "chevron_right"; size: 24 }
                onClicked: pageState.moveWeek(1)
            }
        }
    }

    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        RowLayout {
            Layout.fillWidth: true
            Layout.margins: 8
            spacing: 8
            Row {
                objectName: "modeSegments"
                spacing: 0
                Repeater {
                    model: [{ key: "all", label: "Week" }, { key: "first", label: "Mon-Wed" },
                            { key: "second", label: "Thu-Sun" }, { key: "daily", label: "Daily" }]
                    delegate: Button {
                        required property var modelData
                        required property int index
                        objectName: "segment_" + modelData.key
                        text: modelData.label
                        flat: true
                        checkable: false
                        highlighted: pageState.mode === modelData.key
                        font.pixelSize: 13
                        leftPadding: 14
                        rightPadding: 14
                        background: Rectangle {
                            implicitHeight: 34
                            color: parent.highlighted ? Shell.theme.colors.currentWeekFill : "transparent"
                            border.width: 1
                            border.color: Shell.theme.colors.inputBorder
                            radius: 0
                        }
                        onClicked: {
                            if (modelData.key === "daily")
                                Shell.router.push(pageState.dailyLocation())
                            else
                                pageState.setMode(modelData.key)
                        }
                    }
                }
            }
            ToolButton {
                objectName: "panelButton"
                visible: pageState.narrow
                contentItem: AppIcon { name: "view_sidebar"; size: 22 }
                ToolTip.visible: hovered
                ToolTip.text: "Panel"
                onClicked: panelSheet.open()
            }
            Item { Layout.fillWidth: true }
        }

        PageErrorLine {
            pageState: page.pageState
            Layout.fillWidth: true
        }

        Flickable {
            id: scrollArea
            objectName: "weeklyScroll"
            Layout.fillWidth: true
            Layout.fillHeight: true
            clip: true
            // Wheel, touchpad and scroll bar scroll; a mouse press-drag belongs to the grid.
            interactive: false
            contentWidth: width
            contentHeight: body.implicitHeight + 16
            ScrollBar.vertical: ScrollBar {
                objectName: "weeklyScrollBar"
                policy: ScrollBar.AsNeeded
                enabled: pageState.scrollEnabled
            }
            WheelHandler {
                objectName: "weeklyWheel"
                enabled: pageState.scrollEnabled
                acceptedDevices: PointerDevice.Mouse | PointerDevice.TouchPad
                onWheel: (event) => {
                    const step = event.pixelDelta.y !== 0 ? event.pixelDelta.y : event.angleDelta.y / 120 * 60
                    const maxY = Math.max(0, scrollArea.contentHeight - scrollArea.height)
                    scrollArea.contentY = Math.max(0, Math.min(maxY, scrollArea.contentY - step))
                }
            }

            ColumnLayout {
                id: body
                x: 8
                y: 0
                width: scrollArea.width - 16
                spacing: 8

                // Objective row: the ONE THING first on a wide window, then the goal boxes of the mode, all as
                // tall as the tallest.
                Row {
                    id: objectiveRow
                    objectName: "objectiveRow"
                    Layout.fillWidth: true
                    spacing: 0
                    readonly property real available: pageState.narrow ? width : width - 170
                    readonly property real tallest: {
                        let h = 0
                        for (let i = 0; i < children.length; ++i)
                            if (children[i].visible && children[i].implicitHeight !== undefined)
                                h = Math.max(h, children[i].implicitHeight)
                        return h
                    }
                    height: tallest
                    WeeklySectionBox {
                        visible: !pageState.narrow
                        pageState: page.pageState
                        sectionKey: "dontForget"
                        title: "ONE THING"
                        width: 160
                        height: objectiveRow.tallest
                        onMarkerClicked: (m, k, i) => page.openStatusPicker(m, k, i)
                    }
                    Item {
                        visible: !pageState.narrow
                        width: 10
                        height: 1
                    }
                    Repeater {
                        model: pageState.objectiveBoxes
                        delegate: WeeklySectionBox {
                            required sectionKey
                            required title
                            required property real share
                            pageState: page.pageState
                            width: Math.max(0, objectiveRow.available * share)
                            height: objectiveRow.tallest
                            onMarkerClicked: (m, k, i) => page.openStatusPicker(m, k, i)
                        }
                    }
                }

                // Day columns, with Key Meetings to their left on a wide window. Rows place their boxes by
                // width, not through a layout: a box shown again after a resize across the rule takes its
                // place at once (a layout kept leaving it out, with the days drawn over it).
                Row {
                    id: dayColumnsRow
                    objectName: "dayColumnsRow"
                    Layout.fillWidth: true
                    spacing: 0
                    readonly property real side: pageState.narrow ? 0 : 170
                    readonly property real dayWidth: Math.max(0, (width - side) / Math.max(1, dayRepeater.count))
                    readonly property real tallest: {
                        let h = 0
                        for (let i = 0; i < children.length; ++i)
                            if (children[i].visible && children[i].implicitHeight !== undefined)
                                h = Math.max(h, children[i].implicitHeight)
                        return h
                    }
                    height: tallest
                    WeeklySectionBox {
                        visible: !pageState.narrow
                        pageState: page.pageState
                        sectionKey: "weeklyMeeting"
                        title: "Key Meetings"
                        width: 160
                        height: dayColumnsRow.tallest
                        onMarkerClicked: (m, k, i) => page.openStatusPicker(m, k, i)
                    }
                    Item {
                        visible: !pageState.narrow
                        width: 10
                        height: 1
                    }
                    Repeater {
                        id: dayRepeater
                        model: pageState.days
                        delegate: WeeklyDayColumn {
                            pageState: page.pageState
                            width: dayColumnsRow.dayWidth
                            height: dayColumnsRow.tallest
                            onMarkerClicked: (m, k, i) => page.openStatusPicker(m, k, i)
                        }
                    }
                }

                // The time grid, with the Habit Tracker to its left on a wide window.
                Row {
                    id: gridRow
                    objectName: "gridRow"
                    Layout.fillWidth: true
                    spacing: 0
                    WeeklyHabitBox {
                        visible: !pageState.narrow
                        pageState: page.pageState
                        width: 160
                        onMarkerClicked: (m, k, i) => page.openStatusPicker(m, k, i)
                    }
                    Item {
                        visible: !pageState.narrow
                        width: 10
                        height: 1
                    }
                    ColumnLayout {
                        width: gridRow.width - dayColumnsRow.side
                        spacing: 4
                        // The sleep row: the stored hours of the night ending on each shown day.
                        Item {
                            objectName: "sleepRow"
                            Layout.fillWidth: true
                            Layout.preferredHeight: 28
                            Repeater {
                                model: pageState.days
                                delegate: Rectangle {
                                    required property int index
                                    required property string sleepText
                                    objectName: "sleepCell_" + index
                                    // Edges on whole pixels: a 0.5 px outline that starts past a pixel's
                                    // middle is drawn on no pixel at all.
                                    x: Math.round(index * pageState.grid.columnWidth)
                                    width: Math.round((index + 1) * pageState.grid.columnWidth) - x
                                    height: 28
                                    color: Shell.theme.colors.sleepFill
                                    border.width: 0.5
                                    border.color: Shell.theme.colors.sleepAccent
                                    Row {
                                        anchors.centerIn: parent
                                        spacing: 3
                                        AppIcon {
                                            name: "bedtime"
                                            size: 11
                                            color: Shell.theme.colors.sleepText
                                            anchors.verticalCenter: parent.verticalCenter
                                        }
                                        Label {
                                            objectName: "sleepCellText"
                                            text: sleepText
                                            font.pixelSize: 11
                                            font.weight: Font.DemiBold
                                            color: Shell.theme.colors.sleepText
                                            anchors.verticalCenter: parent.verticalCenter
                                        }
                                    }
                                    MouseArea {
                                        anchors.fill: parent
                                        cursorShape: Qt.PointingHandCursor
                                        onClicked: pageState.openSleepCell(index)
                                    }
                                }
                            }
                        }
                        TimeGrid {
                            id: timeGrid
                            Layout.fillWidth: true
                            implicitHeight: pageState.grid.gridHeight
                            model: pageState.grid
                            loading: pageState.loading
                            dragging: pageState.draggingBlock
                            onWidthChanged: pageState.gridWidth = width
                            Component.onCompleted: pageState.gridWidth = width
                            onCellTapped: (column, slot, length) => pageState.openCell(column, slot, length)
                            onBlockTapped: (key) => pageState.openBlock(key)
                            onDragStarted: (key, copy) => pageState.startDrag(key, copy)
                            onDragFinished: (key, dropped, column, slot, copyAtDrop) =>
                                            pageState.finishDrag(key, dropped, column, slot, copyAtDrop)
                            onResizeStarted: (key, topEdge, y) => pageState.onResizeStart(key, topEdge, y)
                            onResizeMoved: (y) => pageState.onResizeUpdate(y)
                            onResizeEnded: (key) => pageState.onResizeEnd(key)
                            onResizeCancelled: pageState.cancelResize()
                        }
                    }
                }
            }
        }
    }

    // While the week loads: a thin bar over the top of the body, in the mode row's margin, so that the page
    // under it does not move down and back on every switch (a body that stays in place is redrawn only
    // where it changes).
    ProgressBar {
        objectName: "weeklyProgress"
        anchors.top: parent.top
        anchors.left: parent.left
        anchors.right: parent.right
        indeterminate: true
        visible: pageState.loading
    }

    footer: CopyrightFooter {}

    Component {
        id: blockEditorDialog
        BlockEditorDialog {}
    }
    Component {
        id: weeklySettingsDialog
        WeeklySettingsDialog {}
    }
    Component {
        id: sleepHoursDialog
        SleepHoursDialog {}
    }
    Connections {
        target: pageState
        function onEditorChanged() {
            if (pageState.editor)
                blockEditorDialog.createObject(page, { editor: pageState.editor }).open()
        }
        function onSettingsEditorChanged() {
            if (pageState.settingsEditor)
                weeklySettingsDialog.createObject(page, { settings: pageState.settingsEditor }).open()
        }
        function onSleepEditorChanged() {
            if (pageState.sleepEditor)
                sleepHoursDialog.createObject(page, { editor: pageState.sleepEditor }).open()
        }
    }

    StatusPicker {
        id: statusPicker
        property string sectionKey: ""
        property int itemIndex: 0
        onOpened: pageState.dialogOpen = true
        onClosed: pageState.dialogOpen = false
        onChosen: (status) => pageState.setItemStatus(sectionKey, itemIndex, status)
    }

    Menu {
        id: weekPicker
        objectName: "weekPicker"
        onOpened: pageState.dialogOpen = true
        // The picked week loads while the menu fades out (its sleep hours are not dropped as "dialog open").
        onAboutToHide: pageState.dialogOpen = false
        contentItem: ListView {
            implicitWidth: 140
            implicitHeight: 240
            clip: true
            model: 13
            delegate: ItemDelegate {
                required property int index
                objectName: "weekOption_" + (index + 1)
                width: 140
                height: 36
                text: "Week " + (index + 1)
                font.bold: index + 1 === pageState.week
                background: Rectangle {
                    color: index + 1 === pageState.week ? Shell.theme.colors.currentWeekFill : "transparent"
                }
                onClicked: {
                    weekPicker.close()
                    pageState.pickWeekNumber(index + 1)
                }
            }
        }
    }

    Drawer {
        id: panelSheet
        objectName: "panelSheet"
        edge: Qt.BottomEdge
        Overlay.modal: ModalBackdrop {}
        width: page.width
        property real fraction: 0.6
        height: Math.round(page.height * fraction)
        onOpened: pageState.dialogOpen = true
        onAboutToShow: fraction = 0.6
        onClosed: pageState.dialogOpen = false
        background: Rectangle {
            objectName: "panelSheetBackground"
            color: Shell.theme.scheme.surface
            radius: 16
            Rectangle {
                anchors.left: parent.left
                anchors.right: parent.right
                anchors.bottom: parent.bottom
                height: parent.radius
                color: parent.color
            }
        }
        Flickable {
            anchors.fill: parent
            contentHeight: sheetColumn.implicitHeight + 16
            clip: true
            ScrollBar.vertical: ScrollBar {}
            ColumnLayout {
                id: sheetColumn
                x: 12
                width: parent.width - 24
                spacing: 10
                Rectangle {
                    objectName: "panelHandle"
                    Layout.alignment: Qt.AlignHCenter
                    Layout.topMargin: 8
                    width: 40
                    height: 5
                    radius: 2.5
                    color: Shell.theme.colors.inputBorder
                    MouseArea {
                        anchors.fill: parent
                        anchors.margins: -12
                        property real startY: 0
                        property real startFraction: 0
                        onPressed: (mouse) => { startY = mapToItem(null, 0, mouse.y).y; startFraction = panelSheet.fraction }
                        onPositionChanged: (mouse) => {
                            const dy = mapToItem(null, 0, mouse.y).y - startY
                            panelSheet.fraction = Math.max(0.3, Math.min(0.92, startFraction - dy / page.height))
                        }
                    }
                }
                WeeklySectionBox {
                    pageState: page.pageState
                    sectionKey: "dontForget"
                    title: "ONE THING"
                    Layout.fillWidth: true
                    onMarkerClicked: (m, k, i) => page.openStatusPicker(m, k, i)
                }
                WeeklySectionBox {
                    pageState: page.pageState
                    sectionKey: "weeklyMeeting"
                    title: "Key Meetings"
                    Layout.fillWidth: true
                    onMarkerClicked: (m, k, i) => page.openStatusPicker(m, k, i)
                }
                WeeklyHabitBox {
                    pageState: page.pageState
                    Layout.fillWidth: true
                    onMarkerClicked: (m, k, i) => page.openStatusPicker(m, k, i)
                }
            }
        }
    }
}
