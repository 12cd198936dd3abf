import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import TarvoApp

// The cycle screen of "/cycle": the shown cycle, the weekly grid's hours and the category labels, the
// habit list and the week tiles. Everything it shows and does is in CyclePageState.
Page {
    id: screen
    objectName: "cyclePage"
    property var routeParams: ({})
    readonly property bool ko: Shell.isKorean
    readonly property var colors: Shell.theme.colors

    CyclePageState { id: pageState }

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
                text: screen.ko ? "사이클 설정" : "Cycle Settings"
                font.pixelSize: 20
                font.weight: Font.Medium
                elide: Text.ElideRight
            }
        }
    }

    footer: CopyrightFooter {}

    component Card: Rectangle {
        default property alias content: column.data
        property string title
        property string subtitle
        property alias headerRight: headerRightSlot.data
        Layout.fillWidth: true
        implicitHeight: column.implicitHeight + 32
        radius: 12
        color: screen.colors.cardBackground
        border.color: screen.colors.cardBorder
        ColumnLayout {
            id: column
            x: 16
            y: 16
            width: parent.width - 32
            spacing: 10
            RowLayout {
                Layout.fillWidth: true
                ColumnLayout {
                    Layout.fillWidth: true
                    spacing: 2
                    Label {
                        text: title
                        font.pixelSize: 16
                        font.bold: true
                        color: screen.colors.textPrimary
                    }
                    Label {
                        Layout.fillWidth: true
                        text: subtitle
                        font.pixelSize: 12
                        wrapMode: Text.Wrap
                        color: screen.colors.textSecondary
                    }
                }
                Item {
                    id: headerRightSlot
                    implicitWidth: childrenRect.width
                    implicitHeight: childrenRect.height
                }
            }
        }
    }

    component HourList: ComboBox {
        id: list
        property int hourIndex: -1
        property int hour: 0
        signal chosen(int hour)
        textRole: "text"
        currentIndex: hourIndex
        displayText: hour + ":00"
        onActivated: (i) => {
            list.chosen(model[i].value)
            list.currentIndex = Qt.binding(() => list.hourIndex)
        }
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
            spacing: 16

            Item { implicitHeight: 4 }
            DemoModeBanner { Layout.fillWidth: true }
            PageErrorLine { pageState: pageState; Layout.fillWidth: true }
            CycleNavCard {
                Layout.fillWidth: true
                nav: pageState.nav
                onMoved: (d) => pageState.moveCycle(d)
            }

            Rectangle {
                objectName: "settingsLoadError"
                visible: pageState.loadFailed
                Layout.fillWidth: true
                implicitHeight: visible ? errorRow.implicitHeight + 16 : 0
                radius: 8
                color: Shell.theme.scheme.errorContainer
                RowLayout {
                    id: errorRow
                    anchors.fill: parent
                    anchors.margins: 8
                    Label {
                        Layout.fillWidth: true
                        text: screen.ko ? "설정을 불러오지 못했습니다." : "Could not load the settings."
                        color: Shell.theme.scheme.onErrorContainer
                        wrapMode: Text.Wrap
                    }
                    Button {
                        objectName: "retryButton"
                        text: screen.ko ? "재시도" : "Retry"
                        onClicked: pageState.retryLoad()
                    }
                }
            }

            Card {
                objectName: "timeRangeCard"
                title: screen.ko ? "타임블록 표시 시간" : "Time Block Range"
                subtitle: screen.ko ? "주간 플래너에서 보이는 하루 시간 범위" : "Daily hour range in weekly planner"
                BusyIndicator { visible: pageState.loading; running: visible; Layout.alignment: Qt.AlignHCenter }
                RowLayout {
                    visible: !pageState.loading && !pageState.loadFailed
                    spacing: 16
                    Label { text: screen.ko ? "시작 시간" : "Start"; color: screen.colors.textSecondary }
                    HourList {
                        objectName: "startHourList"
                        model: pageState.startHourItems
                        hourIndex: pageState.startHourIndex
                        hour: pageState.startHour
                        onChosen: (h) => pageState.chooseStartHour(h)
                    }
                    Label { text: screen.ko ? "종료 시간" : "End"; color: screen.colors.textSecondary }
                    HourList {
                        objectName: "endHourList"
                        model: pageState.endHourItems
                        hourIndex: pageState.endHourIndex
                        hour: pageState.endHour
                        onChosen: (h) => pageState.chooseEndHour(h)
                    }
                    Item { Layout.fillWidth: true }
                    FilledButton {
                        objectName: "saveHoursButton"
                        text: screen.ko ? "저장" : "Save"
                        onClicked: pageState.saveSettings()
                    }
                }
            }

            Card {
                objectName: "categoryLabelsCard"
                title: screen.ko ? "카테고리 색상 라벨" : "Category Labels"
                subtitle: screen.ko ? "Time Record에 표시되는 이름" : "Name shown in Time Record"
                BusyIndicator { visible: pageState.loading; running: visible; Layout.alignment: Qt.AlignHCenter }
                Repeater {
                    model: !pageState.loading && !pageState.loadFailed ? pageState.labels : null
                    delegate: RowLayout {
                        required property string key
                        required property string defaultName
                        required property color color
                        required property string label
                        required property string fieldName
                        Layout.fillWidth: true
                        spacing: 12
                        Rectangle {
                            Layout.alignment: Qt.AlignBottom
                            Layout.bottomMargin: 15
                            implicitWidth: 18
                            implicitHeight: 18
                            radius: 4
                            color: parent.color
                        }
                        // The field under the category's default name, which stays once it holds a label.
                        ColumnLayout {
                            Layout.fillWidth: true
                            spacing: 0
                            FieldCaption {
                                objectName: fieldName + "_caption"
                                Layout.fillWidth: true
                                text: defaultName
                            }
                            TextField {
                                objectName: fieldName
                                Layout.fillWidth: true
                                placeholderText: defaultName
                                Accessible.name: defaultName
                                Component.onCompleted: text = label
                                onTextEdited: pageState.editLabel(key, text)
                            }
                        }
                    }
                }
                FilledButton {
                    objectName: "saveLabelsButton"
                    visible: !pageState.loading && !pageState.loadFailed
                    Layout.alignment: Qt.AlignRight
                    text: screen.ko ? "저장" : "Save"
                    onClicked: pageState.saveSettings()
                }
            }

            Card {
                id: habitCard
                objectName: "habitCard"
                visible: pageState.hasCycle
                title: screen.ko ? "Habit Tracker 목록" : "Habit Tracker List"
                subtitle: screen.ko ? "루틴으로 만들고 싶은 습관 목록" : "Habits you want to build into routines"
                headerRight: Button {
                    objectName: "addHabitButton"
                    flat: true
                    contentItem: Row {
                        spacing: 4
                        AppIcon { name: "add"; size: 18; color: Shell.theme.scheme.primary; anchors.verticalCenter: parent.verticalCenter }
                        Label { text: screen.ko ? "추가" : "Add"; color: Shell.theme.scheme.primary; anchors.verticalCenter: parent.verticalCenter }
                    }
                    onClicked: pageState.addHabit()
                }
                // The rows, and while a row is dragged by its handle: the row under the pointer and a line
                // where it will land.
                Item {
                    id: habitList
                    Layout.fillWidth: true
                    implicitHeight: habitRows.height
                    property int dragIndex: -1
                    property real pressY: 0
                    property real pointerY: 0
                    Column {
                        id: habitRows
                        width: parent.width
                        Repeater {
                            model: pageState.habits
                            delegate: Item {
                                id: habitRow
                                required property int index
                                required property string key
                                required property string text
                                required property int number
                                objectName: "habitRow"
                                width: habitRows.width
                                height: pageState.habits.rowHeight
                                z: habitList.dragIndex === index ? 1 : 0
                                RowLayout {
                                    objectName: "habitRowContent"
                                    anchors.fill: parent
                                    spacing: 8
                                    transform: Translate {
                                        y: habitList.dragIndex === habitRow.index ? habitList.pointerY - habitList.pressY : 0
                                    }
                                    Rectangle {
                                        implicitWidth: 26
                                        implicitHeight: 26
                                        radius: 13
                                        color: Qt.rgba(0.31, 0.27, 0.9, 0.14)
                                        Label { anchors.centerIn: parent; text: habitRow.number; font.pixelSize: 12 }
                                    }
                                    TextField {
                                        objectName: habitRow.key
                                        Layout.fillWidth: true
                                        placeholderText: screen.ko ? "습관을 입력하세요" : "Enter a habit"
                                        Component.onCompleted: text = habitRow.text
                                        onTextEdited: pageState.editHabit(habitRow.index, text)
                                        onAccepted: pageState.finishHabitEditing()
                                        onActiveFocusChanged: if (!activeFocus) pageState.finishHabitEditing()
                                    }
                                    ToolButton {
                                        objectName: "deleteHabitButton"
                                        contentItem: AppIcon { name: "delete_outline"; size: 20; color: screen.colors.textSecondary }
                                        ToolTip.visible: hovered
                                        ToolTip.text: screen.ko ? "삭제" : "Delete"
                                        onClicked: pageState.deleteHabit(habitRow.index)
                                    }
                                    AppIcon {
                                        objectName: "habitDragHandle"
                                        name: "drag_handle"
                                        size: 22
                                        color: screen.colors.textSecondary
                                        MouseArea {
                                            anchors.fill: parent
                                            cursorShape: pressed ? Qt.ClosedHandCursor : Qt.OpenHandCursor
                                            preventStealing: true
                                            onPressed: (mouse) => {
                                                habitList.pressY = mapToItem(habitRows, mouse.x, mouse.y).y
                                                habitList.pointerY = habitList.pressY
                                                habitList.dragIndex = habitRow.index
                                            }
                                            onPositionChanged: (mouse) => {
                                                if (pressed)
                                                    habitList.pointerY = mapToItem(habitRows, mouse.x, mouse.y).y
                                            }
                                            onReleased: (mouse) => {
                                                const p = mapToItem(habitRows, mouse.x, mouse.y)
                                                habitList.dragIndex = -1
                                                pageState.moveHabit(habitRow.index, pageState.habits.dropPosition(p.y))
                                            }
                                            onCanceled: habitList.dragIndex = -1
                                        }
                                    }
                                }
                            }
                        }
                    }
                    Rectangle {
                        objectName: "habitDropMarker"
                        visible: habitList.dragIndex >= 0 && Math.abs(habitList.pointerY - habitList.pressY) >= 4
                        z: 2
                        x: 0
                        width: parent.width
                        height: 2
                        radius: 1
                        y: pageState.habits.dropLineY(habitList.pointerY) - height / 2
                        color: Shell.theme.scheme.primary
                    }
                    }
                }

            Card {
                objectName: "weekTilesCard"
                title: screen.ko ? "12+1 주간 일정" : "12+1 Week Schedule"
                subtitle: screen.ko ? "주 블럭을 탭하면 해당 주 Weekly 페이지로 이동" : "Tap a week to go to its Weekly page"
                Flow {
                    id: tileFlow
                    Layout.fillWidth: true
                    spacing: 8
                    readonly property real tileWidth: pageState.tiles.tileWidth(width, spacing)
                    Repeater {
                        model: pageState.tiles
                        delegate: Rectangle {
                            id: tile
                            required property int number
                            required property string label
                            required property string dates
                            required property bool now
                            required property bool strategy
                            objectName: "weekTile" + number
                            width: tileFlow.tileWidth
                            height: 76
                            radius: 10
                            color: now ? Qt.rgba(0.31, 0.27, 0.9, 0.16)
                                       : strategy ? screen.colors.strategyWeekFill : screen.colors.cardBackground
                            border.width: now ? 2 : 1
                            border.color: now ? "#4F46E5" : strategy ? "#FF9F1C" : screen.colors.cardBorder
                            readonly property color accent: now ? "#4F46E5" : strategy ? "#BF6A00" : screen.colors.textPrimary
                            ColumnLayout {
                                anchors.fill: parent
                                anchors.margins: 8
                                spacing: 2
                                RowLayout {
                                    spacing: 4
                                    Label { text: tile.label; font.bold: true; color: tile.accent }
                                    Rectangle {
                                        objectName: "nowBadge"
                                        visible: tile.now
                                        radius: 4
                                        color: "#4F46E5"
                                        implicitWidth: nowText.implicitWidth + 8
                                        implicitHeight: nowText.implicitHeight + 2
                                        Label { id: nowText; anchors.centerIn: parent; text: "NOW"; color: "white"; font.pixelSize: 9; font.bold: true }
                                    }
                                }
                                Label { text: tile.dates; font.pixelSize: 11; color: screen.colors.textSecondary }
                                Row {
                                    spacing: 2
                                    AppIcon { name: "arrow_forward"; size: 11; color: screen.colors.textSecondary }
                                    Label { text: "Weekly"; font.pixelSize: 10; color: screen.colors.textSecondary }
                                }
                            }
                            MouseArea {
                                anchors.fill: parent
                                cursorShape: Qt.PointingHandCursor
                                onClicked: pageState.openWeek(tile.number)
                            }
                        }
                    }
                }
            }
            Item { implicitHeight: 16 }
        }
    }
}
