import QtQuick
import TarvoApp

// One icon of the application's icon font, named by its Material name (see core/theme/icon_font.h):
//   AppIcon { name: "search"; size: 20; color: Shell.theme.scheme.onSurface }
Text {
    id: icon
    property string name
    property real size: 24

    width: size
    height: size
    text: Icons.glyph(name)
    font.family: Icons.family
    font.pixelSize: size
    horizontalAlignment: Text.AlignHCenter
    verticalAlignment: Text.AlignVCenter
    color: Shell.theme.scheme.onSurface
    renderType: Text.QtRendering
    // Icons have no text of their own to read out; the control around them names the action.
    Accessible.ignored: true
}
