import QtQuick
import QtQuick.Controls
import TarvoApp

// The name of a text field, shown above it and kept while the field holds text (a placeholder goes with
// the first letter). The field takes the same text as its accessible name.
//
//   FieldCaption { text: login.passwordLabel }
//   TextField { Accessible.name: login.passwordLabel }
Label {
    color: Shell.theme.colors.textSecondary
    font.pixelSize: 12
    font.weight: Font.Medium
    elide: Text.ElideRight
}
