import QtQuick
import TarvoApp

// The "Time Blocks" card of the day page: the sleep-hours chip and the shared time grid set up for the
// shown day (DailyPageState.grid), with the empty-day hint over it.
DailyCard {
    id: card
    objectName: "dailyTimeBlocksCard"
    property DailyPageState pageState
    title: pageState.texts.timeGridTitle

    Rectangle {
        objectName: "sleepChip"
        width: parent.width
        height: 28
        radius: 6
        color: Shell.theme.colors.sleepFill
        border.width: 0.5
        border.color: Shell.theme.colors.sleepAccent
        Row {
            anchors.centerIn: parent
            spacing: 3
            AppIcon {
                anchors.verticalCenter: parent.verticalCenter
                name: "bedtime"
                size: 11
                color: Shell.theme.colors.sleepText
            }
            Text {
                objectName: "sleepChipText"
                anchors.verticalCenter: parent.verticalCenter
                text: card.pageState.sleepChipText
                font.family: Shell.theme.fontFamily
                font.pixelSize: 11
                font.weight: Font.DemiBold
                color: Shell.theme.colors.sleepText
            }
        }
        MouseArea {
            objectName: "sleepChipArea"
            anchors.fill: parent
            cursorShape: Qt.PointingHandCursor
            onClicked: card.pageState.openSleepEditDialog()
        }
    }

    Item {
        width: parent.width
        height: timeGrid.implicitHeight
        TimeGrid {
            id: timeGrid
            objectName: "dailyTimeGrid"
            anchors.left: parent.left
            anchors.right: parent.right
            implicitHeight: card.pageState.grid.gridHeight
            height: implicitHeight
            model: card.pageState.grid
            labelPixelSize: 10
            overlayRadius: 6
            overlayLabelPixelSize: 10
            dragging: card.pageState.draggingBlock
            createByDrag: false
            dragImageWidth: width - 30
            dragImageRadius: 4
            dragImagePixelSize: 11
            onWidthChanged: card.pageState.gridWidth = width
            Component.onCompleted: card.pageState.gridWidth = width
            onCellTapped: (column, slot) => card.pageState.openCell(slot)
            onBlockTapped: (key) => card.pageState.openBlock(key)
            onDragStarted: (key, copy) => card.pageState.startDrag(key, copy)
            onDragFinished: (key, dropped, column, slot, copyAtDrop) =>
                            card.pageState.finishDrag(key, dropped, column, slot, copyAtDrop)
            onResizeStarted: (key, topEdge, y) => card.pageState.onResizeStart(key, topEdge, y)
            onResizeMoved: (y) => card.pageState.onResizeUpdate(y)
            onResizeEnded: (key) => card.pageState.onResizeEnd(key)
            onResizeCancelled: card.pageState.cancelResize()
        }
        Text {
            objectName: "dailyGridHint"
            x: 14
            y: 10
            width: parent.width - 28
            visible: card.pageState.loaded && card.pageState.dayBlockCount === 0
            text: card.pageState.texts.gridHint
            wrapMode: Text.Wrap
            font.family: Shell.theme.fontFamily
            font.pixelSize: 11
            color: Shell.theme.colors.textSecondary
        }
    }
}
