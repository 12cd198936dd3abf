import QtQuick
import TarvoApp

// The dim behind a modal dialog or drawer: the theme's scrim at half strength, so the page behind darkens in
// either theme (the style's own dim is light grey in the dark theme). Every modal popup of the app sets it:
//     Dialog { modal: true; Overlay.modal: ModalBackdrop {} }
Rectangle {
    color: Qt.rgba(Shell.theme.scheme.scrim.r, Shell.theme.scheme.scrim.g, Shell.theme.scheme.scrim.b, 0.5)
    Behavior on opacity { NumberAnimation { duration: 150 } }
}
