import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import TarvoApp

// An outlined button with an icon before its label, both in the accent colour (the theme's primary colour
// unless set), hinted while disabled. `centered` puts icon and label in the middle of a wide button.
//   OutlinedIconButton { iconName: "sync"; label: "Sync now"; onClicked: ... }
Button {
    id: outlined
    property string iconName
    property string label
    property color accent: Shell.theme.scheme.primary
    property bool centered: false
    readonly property color contentColor: enabled ? accent : Shell.theme.colors.textHint

    flat: false
    Accessible.name: label
    contentItem: RowLayout {
        spacing: 8
        Item { Layout.fillWidth: outlined.centered }
        AppIcon {
            name: outlined.iconName
            size: 18
            color: outlined.contentColor
        }
        Label {
            text: outlined.label
            color: outlined.contentColor
            elide: Text.ElideRight
            Layout.fillWidth: !outlined.centered
        }
        Item { Layout.fillWidth: outlined.centered }
    }
    background: Rectangle {
        // As tall as the style's filled buttons beside it.
        implicitHeight: 36
        radius: 8
        color: outlined.down ? Qt.alpha(outlined.accent, 0.12) : "transparent"
        border.color: outlined.enabled ? outlined.accent : Shell.theme.colors.cardBorder
    }
}
