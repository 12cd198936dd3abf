import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import TarvoApp

// The twelve-week plan of "/twelve-plan": the key goal, the action to-dos and the table of the cycle's
// weeks. PlanPageState holds the state and PlanTableModel the table's geometry; this file places items.
Page {
    id: screen
    objectName: "twelveWeekPlanPage"
    property var routeParams: ({})
    readonly property bool ko: Shell.isKorean
    readonly property var colors: Shell.theme.colors
    readonly property var table: pageState.table
    // The page is as wide as whatever holds it. Its content, a scroll view whose content takes the view's
    // width, asks for no width of its own: counted, the page's implicit width would follow its own width,
    // and a page made before it is placed (which then takes its implicit width) would loop on it.
    contentWidth: 0

    PlanPageState { id: pageState }

    Binding { target: pageState.table; property: "dark"; value: Shell.theme.dark }

    background: Rectangle { color: screen.colors.pageBackground }

    header: ToolBar {
        Material.elevation: 0
        RowLayout {
            anchors.fill: parent
            anchors.rightMargin: 16
            DemoModeLeading {
                Layout.fillHeight: true
                ToolButton {
                    objectName: "backButton"
                    contentItem: AppIcon { name: "arrow_back" }
                    onClicked: pageState.goHome()
                }
            }
            Label {
                Layout.fillWidth: true
                text: screen.ko ? "12주 계획" : "Tarvo Plan"
                font.pixelSize: 20
                font.weight: Font.Medium
                elide: Text.ElideRight
            }
        }
    }

    footer: CopyrightFooter {}

    component Card: Rectangle {
        default property alias content: cardColumn.data
        Layout.fillWidth: true
        implicitHeight: cardColumn.implicitHeight + 28
        radius: 12
        color: screen.colors.cardBackground
        border.color: screen.colors.cardBorder
        ColumnLayout {
            id: cardColumn
            x: 14
            y: 14
            width: parent.width - 28
            spacing: 8
        }
    }

    component CardHeader: RowLayout {
        property string icon
        property string title
        property string guide
        Layout.fillWidth: true
        spacing: 8
        AppIcon { name: icon; size: 20; color: "#4F46E5" }
        Label { text: title; font.pixelSize: 16; font.bold: true; color: screen.colors.textPrimary }
        Label {
            Layout.fillWidth: true
            text: guide
            elide: Text.ElideRight
            font.pixelSize: 12
            color: screen.colors.textSecondary
        }
    }

    // The table's small texts: plain text items in the font a Label would take here (about 250 of them, each
    // several times cheaper than a Label).
    component CellText: Text {
        font.family: screen.font.family
    }

    ScrollView {
        id: scroll
        objectName: "pageScroll"
        anchors.fill: parent
        contentWidth: availableWidth

        ColumnLayout {
            id: body
            width: scroll.availableWidth - 32
            x: 16
            spacing: 14

            Item { implicitHeight: 4 }
            DemoModeBanner { Layout.fillWidth: true }
            PageErrorLine { pageState: pageState; Layout.fillWidth: true }
            CycleNavCard {
                Layout.fillWidth: true
                nav: pageState.nav
                onMoved: (d) => pageState.moveCycle(d)
            }

            Card {
                objectName: "goalCard"
                CardHeader {
                    icon: "flag"
                    title: screen.ko ? "핵심 목표" : "Key Goal"
                    guide: screen.ko ? "이번 12주 사이클의 핵심 목표를 입력하세요" : "Enter the key goal for this 12-week cycle"
                }
                // One field per cycle: a new cycle gets a fresh field. Without a cycle (still loading, or none
                // could be made) there is nowhere to keep a goal, so the field takes no text.
                Repeater {
                    model: [pageState.goalKey]
                    delegate: InlineEditField {
                        required property string modelData
                        Layout.fillWidth: true
                        enabled: pageState.hasCycle
                        target: pageState
                        key: modelData
                        text: pageState.goal
                        maxLines: 3
                        pixelSize: 15
                        placeholderText: screen.ko ? "예: 서비스 론칭 완료" : "e.g.: Complete Plenvo launch + first revenue"
                    }
                }
            }

            Card {
                objectName: "todoCard"
                visible: pageState.hasCycle
                RowLayout {
                    Layout.fillWidth: true
                    CardHeader { icon: "check_box"; title: screen.ko ? "실행 과제" : "Action Tasks" }
                    Button {
                        objectName: "addTodoButton"
                        flat: true
                        contentItem: Row {
                            spacing: 4
                            AppIcon { name: "add"; size: 18; color: Shell.theme.scheme.primary; anchors.verticalCenter: parent.verticalCenter }
                            Label { text: screen.ko ? "추가" : "Add"; color: Shell.theme.scheme.primary; anchors.verticalCenter: parent.verticalCenter }
                        }
                        onClicked: pageState.addTodo()
                    }
                }
                // The rows, and while a row is dragged by its handle: the row under the pointer and a line
                // where it will land.
                Item {
                    id: todoList
                    Layout.fillWidth: true
                    implicitHeight: todoRows.height
                    property int dragIndex: -1
                    property real pressY: 0
                    property real pointerY: 0
                    Column {
                        id: todoRows
                        width: parent.width
                        function middles() {
                            const out = []
                            for (let i = 0; i < todoRepeater.count; ++i) {
                                const item = todoRepeater.itemAt(i)
                                out.push(item.y + item.height / 2)
                            }
                            return out
                        }
                        function tops() {
                            const out = []
                            for (let i = 0; i < todoRepeater.count; ++i)
                                out.push(todoRepeater.itemAt(i).y)
                            return out
                        }
                        Repeater {
                            id: todoRepeater
                            model: pageState.todos
                            delegate: RowLayout {
                                id: todoRow
                                required property int index
                                required property string key
                                required property string text
                                required property bool done
                                required property bool deletable
                                objectName: "todoRow"
                                width: todoRows.width
                                spacing: 6
                                z: todoList.dragIndex === index ? 1 : 0
                                transform: Translate {
                                    y: todoList.dragIndex === todoRow.index ? todoList.pointerY - todoList.pressY : 0
                                }
                                CheckBox {
                                    objectName: "todoCheck"
                                    checked: todoRow.done
                                    onClicked: pageState.setTodoDone(todoRow.index, checked)
                                }
                                InlineEditField {
                                    Layout.fillWidth: true
                                    target: pageState
                                    key: todoRow.key
                                    text: todoRow.text
                                    maxLines: 3
                                    struckOut: todoRow.done
                                    placeholderText: screen.ko ? "세부 실행 목표를 입력하세요" : "Enter a detailed action goal"
                                }
                                Item {
                                    implicitWidth: 36
                                    implicitHeight: 36
                                    ToolButton {
                                        objectName: "deleteTodoButton"
                                        anchors.fill: parent
                                        visible: todoRow.deletable
                                        contentItem: AppIcon { name: "close"; size: 18; color: screen.colors.textSecondary }
                                        ToolTip.visible: hovered
                                        ToolTip.text: screen.ko ? "삭제" : "Delete"
                                        onClicked: pageState.deleteTodo(todoRow.index)
                                    }
                                }
                                AppIcon {
                                    objectName: "todoDragHandle"
                                    name: "drag_handle"
                                    size: 22
                                    color: screen.colors.textSecondary
                                    MouseArea {
                                        anchors.fill: parent
                                        cursorShape: pressed ? Qt.ClosedHandCursor : Qt.OpenHandCursor
                                        preventStealing: true
                                        onPressed: (mouse) => {
                                            todoList.pressY = mapToItem(todoRows, mouse.x, mouse.y).y
                                            todoList.pointerY = todoList.pressY
                                            todoList.dragIndex = todoRow.index
                                        }
                                        onPositionChanged: (mouse) => {
                                            if (pressed)
                                                todoList.pointerY = mapToItem(todoRows, mouse.x, mouse.y).y
                                        }
                                        onReleased: (mouse) => {
                                            const p = mapToItem(todoRows, mouse.x, mouse.y)
                                            todoList.dragIndex = -1
                                            pageState.moveTodo(todoRow.index, pageState.todos.dropPosition(todoRows.middles(), p.y))
                                        }
                                        onCanceled: todoList.dragIndex = -1
                                    }
                                }
                            }
                        }
                    }
                    Rectangle {
                        objectName: "todoDropMarker"
                        visible: todoList.dragIndex >= 0 && Math.abs(todoList.pointerY - todoList.pressY) >= 4
                        z: 2
                        width: parent.width
                        height: 2
                        radius: 1
                        y: visible ? pageState.todos.dropLineY(todoRows.tops(), todoRows.height, todoList.pointerY) - height / 2 : 0
                        color: Shell.theme.scheme.primary
                    }
                }
            }

            // Legend
            Flow {
                objectName: "planLegend"
                Layout.fillWidth: true
                spacing: 16
                Repeater {
                    model: [
                        { color: screen.colors.currentWeekFill, text: screen.ko ? "현재 주" : "Current Week" },
                        { color: screen.colors.strategyWeekFill, text: screen.ko ? "전략 주간 (13주)" : "Strategy Week (W13)" },
                        { color: "#FCE4EC", text: screen.ko ? "오늘 (Today)" : "Today" }
                    ]
                    delegate: Row {
                        required property var modelData
                        spacing: 6
                        Rectangle {
                            width: 14; height: 14; radius: 3
                            color: modelData.color
                            border.color: screen.colors.cardBorder
                            anchors.verticalCenter: parent.verticalCenter
                        }
                        Label { text: modelData.text; font.pixelSize: 12; color: screen.colors.textSecondary }
                    }
                }
            }

            // Table
            Rectangle {
                id: tableArea
                objectName: "planTable"
                Layout.fillWidth: true
                implicitHeight: tableColumn.implicitHeight
                radius: 10
                clip: true
                color: screen.colors.cardBackground
                border.color: screen.colors.cardBorder
                Binding { target: pageState.table; property: "width"; value: tableArea.width }

                Column {
                    id: tableColumn
                    width: parent.width
                    Item {
                        objectName: "planTableHeader"
                        width: parent.width
                        height: screen.table.headerHeight
                        Repeater {
                            model: screen.table.headers
                            delegate: Label {
                                required property var modelData
                                x: modelData.x
                                width: modelData.width
                                height: parent.height
                                horizontalAlignment: Text.AlignHCenter
                                verticalAlignment: Text.AlignVCenter
                                text: modelData.text
                                font.pixelSize: 12
                                font.bold: true
                                color: screen.colors.textSecondary
                            }
                        }
                    }
                    Rectangle { width: parent.width; height: 1; color: screen.colors.cardBorder }
                    // The rows are made once the table has its width (the page gets it when it is first laid
                    // out): made before, each would be laid out for no width and then again.
                    Repeater {
                        model: screen.table.width > 0 ? screen.table : null
                        delegate: Rectangle {
                            id: weekRow
                            required property int weekIndex
                            required property string weekKey
                            required property string label
                            required property bool strategy
                            required property bool current
                            required property string fillRole
                            required property string oneThing
                            required property var subGoals
                            required property var days
                            required property var dayTexts
                            objectName: "planWeekRow"
                            width: tableColumn.width
                            height: Math.max(screen.table.minCellHeight, oneThingCell.implicitHeight + 8, daysRow.tallest + 8)
                            color: screen.colors[fillRole]

                            // Week label
                            Rectangle {
                                width: screen.table.labelWidth
                                height: parent.height
                                color: weekRow.current ? Qt.rgba(0.31, 0.27, 0.9, 0.12) : "transparent"
                                Column {
                                    anchors.centerIn: parent
                                    spacing: 1
                                    CellText {
                                        visible: !weekRow.strategy
                                        anchors.horizontalCenter: parent.horizontalCenter
                                        text: "W"
                                        font.pixelSize: 9
                                        color: screen.colors.textSecondary
                                    }
                                    CellText {
                                        anchors.horizontalCenter: parent.horizontalCenter
                                        text: weekRow.label
                                        font.pixelSize: weekRow.strategy ? 11 : 15
                                        font.bold: weekRow.current || weekRow.strategy
                                        color: weekRow.strategy ? screen.table.strategyLabelColor
                                              : weekRow.current ? screen.table.accentColor : screen.colors.textPrimary
                                    }
                                    Rectangle {
                                        objectName: "planNowBadge"
                                        visible: weekRow.current
                                        anchors.horizontalCenter: parent.horizontalCenter
                                        radius: 4
                                        color: screen.table.accentColor
                                        implicitWidth: nowLabel.implicitWidth + 6
                                        implicitHeight: nowLabel.implicitHeight + 2
                                        CellText { id: nowLabel; anchors.centerIn: parent; text: "NOW"; color: "white"; font.pixelSize: 8; font.bold: true }
                                    }
                                }
                            }

                            // Days (full layout only). Seven cells for as long as the layout is full: the
                            // row's values reach them through bindings, so a saved or arriving Focus never
                            // rebuilds a cell (nor takes the focus from the one being typed in).
                            Row {
                                id: daysRow
                                objectName: "planDaysRow"
                                x: screen.table.labelWidth
                                height: parent.height
                                // Counts the cells made and removed, so that `tallest` looks at them again.
                                property int cellChanges: 0
                                // The tallest cell's content: the row grows while a Focus is typed and
                                // shrinks when text is removed.
                                readonly property real tallest: {
                                    let tallest = 0
                                    for (let i = 0; i < dayRepeater.count + cellChanges * 0; ++i) {
                                        const cell = dayRepeater.itemAt(i)
                                        if (cell)
                                            tallest = Math.max(tallest, cell.contentHeight)
                                    }
                                    return tallest
                                }
                                Repeater {
                                    id: dayRepeater
                                    model: screen.table.compact ? 0 : 7
                                    onItemAdded: daysRow.cellChanges++
                                    onItemRemoved: daysRow.cellChanges++
                                    delegate: Rectangle {
                                        id: dayCell
                                        required property int index
                                        readonly property var modelData: weekRow.days[index] ?? ({})
                                        readonly property real contentHeight: focusField.implicitHeight + dayLabel.implicitHeight
                                        objectName: "planDayCell"
                                        width: screen.table.dayWidth
                                        height: daysRow.height
                                        color: modelData.today ? screen.table.todayFill
                                               : modelData.weekend ? Qt.rgba(0.5, 0.5, 0.5, 0.06) : "transparent"
                                        border.width: modelData.today ? 1.5 : 0
                                        border.color: screen.table.todayColor
                                        CellText {
                                            id: dayLabel
                                            x: 4
                                            y: 3
                                            text: dayCell.modelData.label
                                            font.pixelSize: 10
                                            font.bold: dayCell.modelData.today
                                            color: dayCell.modelData.labelColor !== "" ? dayCell.modelData.labelColor : screen.colors.textSecondary
                                        }
                                        CellText {
                                            visible: dayCell.modelData.today
                                            objectName: "todayMark"
                                            anchors.right: parent.right
                                            anchors.rightMargin: 3
                                            y: 3
                                            text: dayCell.modelData.today ? "Today" : ""
                                            font.pixelSize: 8
                                            font.bold: true
                                            color: screen.table.todayColor
                                        }
                                        InlineEditField {
                                            id: focusField
                                            x: 2
                                            y: dayLabel.y + dayLabel.height
                                            width: parent.width - 4
                                            target: pageState
                                            key: "appt_" + (dayCell.modelData.key ?? "")
                                            text: weekRow.dayTexts[dayCell.index] ?? ""
                                            maxLines: 3
                                            pixelSize: 11
                                        }
                                    }
                                }
                            }

                            // ONE THING and sub-goals
                            Rectangle {
                                x: screen.table.oneThingX
                                width: screen.table.oneThingWidth
                                height: parent.height
                                color: weekRow.current ? Qt.rgba(0.31, 0.27, 0.9, 0.08) : "transparent"
                                Column {
                                    id: oneThingCell
                                    objectName: "planOneThingCell"
                                    x: 6
                                    y: 4
                                    width: parent.width - 12
                                    spacing: 0
                                    RowLayout {
                                        width: parent.width
                                        // Follows its content both ways (a layout keeps a larger height).
                                        height: implicitHeight
                                        spacing: 2
                                        CellText {
                                            text: "ONE THING: "
                                            font.pixelSize: 11
                                            font.bold: true
                                            color: weekRow.current ? screen.table.accentColor : screen.colors.textSecondary
                                        }
                                        InlineEditField {
                                            Layout.fillWidth: true
                                            target: pageState
                                            key: "one_" + weekRow.weekKey
                                            text: weekRow.oneThing
                                            maxLines: 2
                                            bold: true
                                            textColor: weekRow.current ? screen.table.accentColor : screen.colors.textPrimary
                                            placeholderText: screen.ko ? "핵심 ONE THING" : "Core ONE THING"
                                        }
                                    }
                                    Repeater {
                                        model: 3
                                        delegate: RowLayout {
                                            required property int index
                                            width: oneThingCell.width
                                            height: implicitHeight
                                            spacing: 4
                                            Rectangle {
                                                width: 5; height: 5; radius: 2.5
                                                color: weekRow.current ? screen.table.accentColor : screen.colors.textHint
                                            }
                                            InlineEditField {
                                                Layout.fillWidth: true
                                                target: pageState
                                                key: "sub_" + weekRow.weekKey + "_" + index
                                                text: weekRow.subGoals[index] ?? ""
                                                maxLines: 2
                                                pixelSize: 12
                                                placeholderText: (screen.ko ? "세부 목표 " : "Sub-goal ") + (index + 1)
                                            }
                                        }
                                    }
                                }
                            }
                            Rectangle { anchors.bottom: parent.bottom; width: parent.width; height: 1; color: screen.colors.cardBorder }
                        }
                    }
                }
            }
            Item { implicitHeight: 16 }
        }
    }
}
