import QtQuick
import TarvoApp

// What the window shows over every page, placed once by the root element (and by the page tests): the
// bottom message bar, the address of a sign-in whose browser did not open, the ring around the control with
// the keyboard's focus, and the confirmation before leaving demo mode.
Item {
    id: overlays

    MessageBar {
        barState: Shell.messageBar
        anchors.horizontalCenter: parent.horizontalCenter
        anchors.bottom: parent.bottom
        anchors.bottomMargin: 12
    }

    BrowserAddressPanel {
        noticeState: Shell.browserAddress
        anchors.horizontalCenter: parent.horizontalCenter
        anchors.top: parent.top
        anchors.topMargin: 24
    }

    FocusRingOverlay {}

    DemoExitDialog {
        parent: overlays
    }
}
