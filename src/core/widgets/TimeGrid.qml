import QtQuick
import TarvoApp

// A time grid of 15-minute slots over a TimeGridModel (the weekly grid and the day grid; the model holds
// the constants): painted cells, overlays, block segments (FaderBlock), the current-time line and the
// gestures. Every gesture is reported with the grid's own columns and slots; the page state acts on it.
//
//   TimeGrid {
//       model: pageState.grid
//       dragging: pageState.draggingBlock          // the page's drag state (shows drop targets)
//       onCellTapped: (column, slot, length) => pageState.openCreate(column, slot, length)
//       onBlockTapped: (key) => pageState.openBlock(key)
//       onDragStarted: (key, copy) => pageState.startDrag(key, copy)
//       onDragFinished: (key, dropped, column, slot, copyAtDrop) => pageState.finishDrag(...)
//       onResizeStarted: (key, top, y) => pageState.onResizeStart(key, top, y) ...
//   }
// Copy is read from the pointer events' modifiers (Alt or Meta) at the press and at the release.
Item {
    id: grid
    objectName: "timeGrid"
    property var model: null
    property bool dragging: false
    // True while the page loads other blocks: segments, overlays and the time line are not drawn and take
    // no pointer (the model may still hold the old ones, whose delegates the new blocks take).
    property bool loading: false
    property color textColor: Shell.theme.colors.blockText
    // Look of the hour labels and of the sleep overlays (the day grid draws both a little larger).
    property int labelPixelSize: 8
    property real overlayRadius: 5
    property int overlayLabelPixelSize: 9
    // The drag image: its width (0: the dragged block's width), corner radius (also of the outline left in
    // the block's place) and title size.
    property real dragImageWidth: 0
    property real dragImageRadius: 6
    property int dragImagePixelSize: 10
    // A press dragged down over empty cells sizes the new block, and the drag stays the grid's. False: an
    // empty row answers only a tap, one slot long; a press that goes past the drag distance is no tap and
    // is left to a scrolling parent (a finger's drag scrolls it, whether it was at rest or still flicking).
    property bool createByDrag: true
    readonly property int copyModifiers: Qt.AltModifier | Qt.MetaModifier

    signal cellTapped(int column, int slot, int length)
    signal blockTapped(string key)
    signal dragStarted(string key, bool copy)
    signal dragFinished(string key, bool dropped, int column, int slot, bool copyAtDrop)
    signal resizeStarted(string key, bool topEdge, real pointerY)
    signal resizeMoved(real pointerY)
    signal resizeEnded(string key)
    signal resizeCancelled()

    implicitHeight: model ? model.gridHeight : 0

    // The drag in progress (internal and pointer-driven).
    property string dragKey: ""
    property real dragOffsetX: 0
    property real dragOffsetY: 0
    property point dragPoint: Qt.point(0, 0)
    property var hoverCell: null
    property string dragTitle: ""
    property color dragColor: "transparent"
    property real dragWidth: 0
    property rect dragOutline: Qt.rect(0, 0, 0, 0)  // where the dragged segment takes taps, in grid coordinates

    TimeGridCells {
        anchors.fill: parent
        columns: grid.model ? grid.model.columns : 1
        startSlot: grid.model ? grid.model.startSlot : 0
        endSlot: grid.model ? grid.model.endSlot : 1
        slotHeight: grid.model ? grid.model.slotHeight : 11
        mutedColor: Shell.theme.colors.surfaceMuted
        evenColor: Shell.theme.colors.overlaySurface
        oddColor: Shell.theme.colors.pageBackground
        strongLineColor: Shell.theme.colors.inputBorder
        lineColor: Shell.theme.colors.cardBorder
        labelColor: Shell.theme.colors.textSecondary
        fontFamily: Shell.theme.fontFamily
        labelPixelSize: grid.labelPixelSize
    }

    // Taps and create-by-drag on empty cells: press a cell and drag down within its day.
    MouseArea {
        id: cellArea
        objectName: "gridCellArea"
        anchors.fill: parent
        // A create-by-drag belongs to the grid, never to a scrolling parent.
        preventStealing: grid.createByDrag
        property var pressCell: null
        property int pressLength: 1
        property point pressPoint: Qt.point(0, 0)
        onPressed: (mouse) => {
            pressCell = grid.model.cellAt(mouse.x, mouse.y)
            pressLength = 1
            pressPoint = Qt.point(mouse.x, mouse.y)
        }
        onPositionChanged: (mouse) => {
            if (!pressCell)
                return
            if (!grid.createByDrag) {
                const distance = Qt.styleHints.startDragDistance
                if (Math.abs(mouse.x - pressPoint.x) > distance || Math.abs(mouse.y - pressPoint.y) > distance)
                    pressCell = null
                return
            }
            const cell = grid.model.cellAt(mouse.x, mouse.y)
            pressLength = Math.max(1, cell.slot - pressCell.slot + 1)
        }
        onReleased: (mouse) => {
            if (pressCell)
                grid.cellTapped(pressCell.column, pressCell.slot, pressLength)
            pressCell = null
        }
        onCanceled: pressCell = null
    }
    Rectangle {
        objectName: "createPreview"
        visible: cellArea.pressCell !== null && cellArea.pressLength > 1
        x: cellArea.pressCell ? grid.model.columnX(cellArea.pressCell.column) + grid.model.bandLeft : 0
        y: cellArea.pressCell ? grid.model.slotY(cellArea.pressCell.slot) : 0
        width: grid.model ? grid.model.columnWidth - grid.model.bandLeft - grid.model.bandRight : 0
        height: cellArea.pressLength * (grid.model ? grid.model.slotHeight : 11)
        radius: 4
        color: Qt.rgba(0.23, 0.51, 0.96, 0.25)
        border.color: Qt.rgba(0.23, 0.51, 0.96, 0.8)
    }

    Item {
        id: contentLayer
        anchors.fill: parent
        // Kept in the scene while another range loads: transparent and taking no pointer instead of hidden,
        // so that a switch neither takes the segments' nodes out of the scene graph nor puts them back.
        opacity: grid.loading ? 0 : 1
        enabled: !grid.loading
        // No layer while a block is dragged: Qt Quick's software renderer draws a layer opaque (black
        // where nothing is drawn), which hid the cells under it.

        Repeater {
            model: grid.model ? grid.model.overlays : null
            delegate: Rectangle {
                required property real boxX
                required property real boxY
                required property real boxWidth
                required property real boxHeight
                required property string label
                x: boxX
                y: boxY
                width: boxWidth
                height: boxHeight
                objectName: "sleepOverlay"
                radius: grid.overlayRadius
                color: Qt.rgba(Shell.theme.colors.sleepAccent.r, Shell.theme.colors.sleepAccent.g,
                               Shell.theme.colors.sleepAccent.b, 0.35)
                border.width: 0.5
                border.color: Shell.theme.colors.sleepAccent
                Text {
                    x: grid.overlayRadius + 2
                    y: grid.overlayRadius - 2
                    text: parent.label
                    color: Shell.theme.colors.sleepText
                    font.pixelSize: grid.overlayLabelPixelSize
                    font.weight: 600
                }
            }
        }

        Repeater {
            model: grid.model
            // One block segment: the shared block (card, title, badge). The pointer layer over the blocks takes
            // their taps, drags and resizes.
            delegate: FaderBlock {
                required property string key
                required title
                required status
                required color
                required badge
                required maxLines
                required property string kind
                required property real boxX
                required property real boxY
                required property real boxWidth
                required property real boxHeight
                required property real topHandle
                required property real bottomHandle
                objectName: key
                x: boxX
                y: boxY
                width: boxWidth
                height: boxHeight
                textColor: grid.textColor
            }
        }

        // The blocks' pointer layer, one for the grid (not one per block): the model tells which segment a
        // point falls on and which part of it (blockAt). A press on the top or bottom handle resizes that
        // edge, one between them is a tap or a drag; a press beside a handle, outside the inset, or on no
        // block goes on to the cells below.
        MouseArea {
            id: blockArea
            objectName: "blockPointerLayer"
            anchors.fill: parent
            hoverEnabled: true
            preventStealing: true
            // The part under the hovering pointer, kept as it moves.
            property string hoveredPart: ""
            // The resize cursor over a handle and while an edge is dragged.
            readonly property string pointedPart: pressed ? part : containsMouse ? hoveredPart : "body"
            cursorShape: pointedPart === "top" || pointedPart === "bottom" ? Qt.SizeVerCursor : Qt.ArrowCursor
            // The segment and part the press fell on.
            property var pressedBlock: null
            property string part: "body"
            property point pressPoint
            property bool dragStarted: false
            property bool copyAtPress: false
            function hover(x, y) {
                const at = grid.model ? grid.model.blockAt(x, y) : null
                hoveredPart = at && at.part ? at.part : ""
            }
            onContainsMouseChanged: if (containsMouse) hover(mouseX, mouseY)
            onPressed: (mouse) => {
                const at = grid.model ? grid.model.blockAt(mouse.x, mouse.y) : null
                if (!at || !at.key) {
                    mouse.accepted = false
                    return
                }
                pressedBlock = at
                part = at.part
                if (part !== "body") {
                    grid.resizeStarted(at.key, part === "top", mapToItem(null, mouse.x, mouse.y).y)
                    return
                }
                pressPoint = Qt.point(at.localX, at.localY)
                dragStarted = false
                copyAtPress = (mouse.modifiers & grid.copyModifiers) !== 0
            }
            onPositionChanged: (mouse) => {
                if (!pressed) {
                    hover(mouse.x, mouse.y)
                    return
                }
                const seg = pressedBlock
                if (part !== "body") {
                    grid.resizeMoved(mapToItem(null, mouse.x, mouse.y).y)
                    return
                }
                if (seg.kind !== "draggable")
                    return
                const p = mapToItem(grid, mouse.x, mouse.y)
                const local = Qt.point(mouse.x - seg.boxX, mouse.y - seg.boxY)
                if (!dragStarted && Math.abs(local.x - pressPoint.x) + Math.abs(local.y - pressPoint.y) < 6)
                    return
                if (!dragStarted) {
                    dragStarted = true
                    grid.dragKey = seg.key
                    grid.dragOutline = Qt.rect(seg.boxX, seg.boxY + seg.topHandle, seg.boxWidth,
                                               seg.boxHeight - seg.topHandle - seg.bottomHandle)
                    grid.dragTitle = seg.title
                    grid.dragColor = seg.color
                    grid.dragWidth = grid.dragImageWidth > 0 ? grid.dragImageWidth : seg.boxWidth
                    grid.dragOffsetX = pressPoint.x
                    grid.dragOffsetY = pressPoint.y
                    grid.dragStarted(seg.key, copyAtPress)
                }
                grid.dragPoint = p
                grid.hoverCell = (p.x >= 0 && p.y >= 0 && p.x < grid.width && p.y < grid.height)
                                 ? grid.model.cellAt(p.x, p.y) : null
            }
            onReleased: (mouse) => {
                const seg = pressedBlock
                pressedBlock = null
                if (part !== "body") {
                    part = "body"
                    grid.resizeEnded(seg.key)
                    return
                }
                if (dragStarted) {
                    const cell = grid.hoverCell
                    const key = grid.dragKey
                    grid.dragKey = ""
                    grid.hoverCell = null
                    grid.dragFinished(key, cell !== null, cell ? cell.column : 0, cell ? cell.slot : 0,
                                      (mouse.modifiers & grid.copyModifiers) !== 0)
                } else {
                    grid.blockTapped(seg.key)
                }
                dragStarted = false
            }
            onCanceled: {
                pressedBlock = null
                if (part !== "body") {
                    part = "body"
                    grid.resizeCancelled()
                    return
                }
                if (dragStarted) {
                    const key = grid.dragKey
                    grid.dragKey = ""
                    grid.hoverCell = null
                    grid.dragFinished(key, false, 0, 0, false)
                }
                dragStarted = false
            }
        }

        // The outline left in the dragged block's place (one item for the grid, not one per block).
        Rectangle {
            objectName: "dragOutline"
            visible: grid.dragging && grid.dragKey !== ""
            x: grid.dragOutline.x
            y: grid.dragOutline.y
            width: grid.dragOutline.width
            height: grid.dragOutline.height
            color: "transparent"
            radius: grid.dragImageRadius
            border.width: 1
            border.color: Shell.theme.colors.cardBorder
        }

        // The current-time line: a dot at the left and a 2 px line to the column's right edge.
        Item {
            objectName: "timeLine"
            visible: grid.model !== null && grid.model.timeLineVisible
            x: grid.model ? grid.model.timeLineX : 0
            y: grid.model ? grid.model.timeLineY : 0
            width: grid.model ? grid.model.timeLineWidth : 0
            height: grid.model ? grid.model.timeLineHeight : 13
            readonly property color lineColor: Shell.theme.dark ? "white" : "#F43F5E"
            Rectangle {
                width: 11
                height: 11
                radius: 5.5
                anchors.verticalCenter: parent.verticalCenter
                color: parent.lineColor
            }
            Rectangle {
                x: 11
                width: parent.width - 11
                height: 2
                anchors.verticalCenter: parent.verticalCenter
                color: parent.lineColor
            }
        }
    }

    // While a block is dragged: the hovered target's fill and the drag image under the pointer.
    Rectangle {
        objectName: "dropTarget"
        visible: grid.dragging && grid.hoverCell !== null
        x: grid.hoverCell ? grid.model.columnX(grid.hoverCell.column) : 0
        y: grid.hoverCell ? grid.model.slotY(grid.hoverCell.slot) : 0
        width: grid.model ? grid.model.columnWidth : 0
        height: grid.model ? grid.model.slotHeight : 11
        color: "#663B82F6"
    }
    Rectangle {
        objectName: "dragImage"
        visible: grid.dragging && grid.dragKey !== ""
        x: grid.dragPoint.x - grid.dragOffsetX
        y: grid.dragPoint.y - grid.dragOffsetY
        width: grid.dragWidth
        height: dragLabel.implicitHeight + 12
        radius: grid.dragImageRadius
        color: Qt.rgba(grid.dragColor.r, grid.dragColor.g, grid.dragColor.b, 0.22)
        border.width: 1
        border.color: Qt.rgba(grid.dragColor.r, grid.dragColor.g, grid.dragColor.b, 0.8)
        Text {
            id: dragLabel
            x: 6
            y: 6
            width: parent.width - 12
            text: grid.dragTitle
            font.pixelSize: grid.dragImagePixelSize
            font.weight: 700
            wrapMode: Text.Wrap
            maximumLineCount: 2
            elide: Text.ElideRight
            color: Shell.theme.colors.textPrimary
        }
    }
}
