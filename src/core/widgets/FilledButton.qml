import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Controls.Material.impl
import TarvoApp

// The filled button of a screen's main action: the theme's primary colour with its text and icon in the
// colour drawn on it.
// Material's raised button draws its fill through a shadow layer that only a GPU scene graph renders; under
// the software scene graph (the offscreen platform, a machine without OpenGL) the whole fill is dropped and
// the white label stands on the page. This fill is a plain rectangle, drawn by either.
//   FilledButton { text: "Save"; onClicked: ... }
Button {
    id: control
    highlighted: true
    Material.foreground: Shell.theme.scheme.onPrimary

    background: Rectangle {
        implicitWidth: 64
        implicitHeight: control.Material.buttonHeight
        radius: 2
        color: control.enabled ? Shell.theme.scheme.primary : control.Material.buttonDisabledColor

        Ripple {
            clipRadius: 2
            width: parent.width
            height: parent.height
            pressed: control.pressed
            anchor: control
            active: control.enabled && (control.down || control.visualFocus || control.hovered)
            color: control.Material.rippleColor
        }
    }
}
