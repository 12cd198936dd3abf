import QtQuick
import QtQuick.Controls
import TarvoApp

// The title line of a dialog that draws its own background: the title on that background with the default
// header's padding (the default header paints a band in the style's dialog colour, which the theme's surface
// does not match).
//   Dialog { id: dialog; title: "Weekly Settings"; header: DialogTitle { text: dialog.title } }
Label {
    padding: 24
    bottomPadding: 8
    font.pixelSize: 18
    font.bold: true
    elide: Label.ElideRight
    color: Shell.theme.colors.textPrimary
}
