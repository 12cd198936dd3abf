import QtQuick
import QtQuick.Controls
import TarvoApp

// A drop-down menu drawn in the window's overlay while its state is open: a transparent layer over the
// whole window that takes every press (the state decides whether a press closes the menu), and the
// panel, its top-right corner 4 px below the anchor's bottom-right corner, following the anchor. Rows go
// inside as children:
//   OverlayMenu { menu: pageState.themeMenu; anchorItem: themeButton
//                 OverlayMenuRow { icon: "light_mode"; text: "Light"; onClicked: ... } }
Popup {
    id: overlay
    required property OverlayMenuState menu
    required property Item anchorItem
    property real maxPanelWidth: 260
    default property alias rows: column.data

    // Opening and closing belong to the state alone.
    parent: Overlay.overlay
    x: 0
    y: 0
    width: parent ? parent.width : 0
    height: parent ? parent.height : 0
    padding: 0
    modal: false
    dim: false
    focus: false
    closePolicy: Popup.NoAutoClose
    // A press that closes the menu keeps the layer until its release, so that the release reaches
    // nothing beneath either.
    visible: menu.open || layer.pressed
    enter: null
    exit: null
    background: null

    // Where the anchor's bottom-right corner is in the window, kept current while the layout moves.
    readonly property point anchorCorner: {
        overlay.width; overlay.height; anchorItem.x; anchorItem.y; anchorItem.width; anchorItem.height
        return anchorItem.mapToItem(null, anchorItem.width, anchorItem.height)
    }

    contentItem: Item {
        MouseArea {
            id: layer
            objectName: "overlayMenuLayer"
            anchors.fill: parent
            acceptedButtons: Qt.AllButtons
            onPressed: function(mouse) {
                mouse.accepted = true
                overlay.menu.layerPressed()
            }
            onWheel: function(wheel) { wheel.accepted = true }
        }

        Rectangle {
            id: panel
            objectName: "overlayMenuPanel"
            width: Math.min(overlay.maxPanelWidth, overlay.rowsWidth)
            height: column.implicitHeight + 12
            x: Math.max(4, overlay.anchorCorner.x - width)
            y: overlay.anchorCorner.y + 4
            radius: 10
            color: Shell.theme.dark ? "#2C2C2E" : "#FFFFFF"
            border.color: Shell.theme.colors.cardBorder
            border.width: 1

            // A soft shadow under the panel.
            Rectangle {
                z: -1
                anchors.fill: parent
                anchors.topMargin: 3
                anchors.leftMargin: -1
                anchors.rightMargin: -1
                anchors.bottomMargin: -4
                radius: parent.radius + 2
                color: Shell.theme.dark ? "#66000000" : "#22000000"
            }

            Column {
                id: column
                y: 6
                width: panel.width
            }
        }
    }

    // Every row as wide as the widest.
    readonly property real rowsWidth: {
        let widest = 0
        for (let i = 0; i < column.children.length; ++i)
            widest = Math.max(widest, column.children[i].implicitWidth)
        return widest
    }
}
