import QtQuick
import QtQuick.Controls
import QtQuick.Controls.impl
import QtQuick.Controls.Material
import QtQuick.Controls.Material.impl
import TarvoApp

// The filled button of a screen's main action: the theme's primary colour with its text and icon in the
// colour drawn on it.
// Material's raised button draws its fill through a shadow layer that only a GPU scene graph renders; under
// the software scene graph (the offscreen platform, a machine without OpenGL) the whole fill is dropped and
// the white label stands on the page. This fill is a plain rectangle, drawn by either.
// An icon of the application's icon font goes before the text when iconName is set; the text takes the
// button's font (as written, like every control's: core/theme/button_text_case.h).
//   FilledButton { text: "Save"; onClicked: ... }
//   FilledButton { iconName: "refresh"; text: "Retry" }
//   FilledButton { fillColor: Shell.theme.scheme.error; textOnFillColor: Shell.theme.scheme.onError; ... }
Button {
    id: control
    property string iconName
    // The fill and what is drawn on it (a destructive action takes the theme's error pair).
    property color fillColor: Shell.theme.scheme.primary
    property color textOnFillColor: Shell.theme.scheme.onPrimary
    // The colour of the text and the icon.
    readonly property color contentColor: enabled ? textOnFillColor : Material.hintTextColor
    highlighted: true
    Material.foreground: textOnFillColor

    contentItem: Item {
        implicitWidth: content.implicitWidth
        implicitHeight: content.implicitHeight
        Row {
            id: content
            anchors.centerIn: parent
            spacing: control.spacing
            AppIcon {
                objectName: "filledButtonIcon"
                anchors.verticalCenter: parent.verticalCenter
                visible: control.iconName.length > 0
                name: control.iconName
                size: 18
                color: control.contentColor
            }
            // The style's own label, so an "&" marks a shortcut letter as on any other button.
            IconLabel {
                objectName: "filledButtonLabel"
                anchors.verticalCenter: parent.verticalCenter
                display: AbstractButton.TextOnly
                text: control.text
                font: control.font
                color: control.contentColor
            }
        }
    }

    background: Rectangle {
        implicitWidth: 64
        implicitHeight: control.Material.buttonHeight
        radius: 2
        color: control.enabled ? control.fillColor : control.Material.buttonDisabledColor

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
