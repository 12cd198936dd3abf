import QtQuick
import TarvoApp

// The ring around the control that has the keyboard's focus, in the theme's accent, over pages, dialogs and
// menus alike. Placed once by the root element (AppOverlays); screens place none of their own.
KeyboardFocusRing {
    id: tracker
    objectName: "keyboardFocusRing"
    // No size of its own (the ring is drawn where the control is): nothing of the pointer's lands on it.
    width: 0
    height: 0
    z: 1000000

    Rectangle {
        objectName: "keyboardFocusRingFrame"
        visible: tracker.showing
        x: tracker.ringRect.x - 3
        y: tracker.ringRect.y - 3
        width: tracker.ringRect.width + 6
        height: tracker.ringRect.height + 6
        radius: 8
        color: "transparent"
        border.width: 2
        border.color: Shell.theme.scheme.primary
    }
}
