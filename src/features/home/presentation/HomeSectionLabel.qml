import QtQuick
import TarvoApp

// A section label of the home list: a small bold caption.
Text {
    font.pixelSize: 13
    font.weight: Font.Bold
    font.letterSpacing: 0.6
    color: Shell.theme.colors.textSecondary
}
