import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import TarvoApp

// The root element: runs the start-up, then shows the router's pages in the light or dark theme chosen by
// the theme mode (blending between them over 200 ms when it changes).
Control {
    id: root
    property string title: "Tarvo Planner"
    // True once the start-up has finished and the first location is shown.
    readonly property bool ready: appState.ready && Shell.ready
    // The location on top of the router ("/", "/home", …).
    readonly property string location: Shell.router ? Shell.router.location : ""

    implicitWidth: 1280
    implicitHeight: 820

    Material.theme: Shell.theme.dark ? Material.Dark : Material.Light
    Material.accent: Shell.theme.scheme.primary
    Material.primary: Shell.theme.appBarBackground
    Material.background: Shell.theme.scheme.scaffoldBackground
    Material.foreground: Shell.theme.scheme.onSurface
    font.family: Shell.theme.fontFamily

    TarvoPlannerAppState { id: appState }
    WindowStyleMirror { source: root }

    background: Rectangle { color: Shell.theme.scheme.scaffoldBackground }

    contentItem: Item {
        StoreReadOnlyLine {
            id: readOnlyLine
            anchors.left: parent.left
            anchors.right: parent.right
        }
        RouterView {
            anchors.fill: parent
            anchors.topMargin: readOnlyLine.height
            router: Shell.router
        }
        AppOverlays {
            anchors.fill: parent
        }
    }
}
