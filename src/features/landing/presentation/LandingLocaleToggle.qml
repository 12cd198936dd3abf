import QtQuick
import TarvoApp

// The landing page's language toggle: a small outlined box with a globe and the language in use ("한" or
// "EN"); a tap anywhere on it switches the language.
Rectangle {
    id: toggle
    required property LandingPageState landing
    objectName: "landingLocaleToggle"
    implicitWidth: content.implicitWidth + 16
    implicitHeight: content.implicitHeight + 8
    radius: 6
    color: area.pressed ? Qt.alpha(Shell.theme.scheme.onSurface, 0.08) : "transparent"
    border.width: 1
    border.color: Qt.alpha(Shell.theme.scheme.outlineVariant, 0.5)
    Accessible.role: Accessible.Button
    Accessible.name: face.text
    Accessible.onPressAction: toggle.landing.toggleLocale()

    Row {
        id: content
        anchors.centerIn: parent
        spacing: 4
        AppIcon {
            anchors.verticalCenter: parent.verticalCenter
            name: "language"
            size: 16
            color: Shell.theme.scheme.onSurfaceVariant
        }
        Text {
            id: face
            objectName: "landingLocaleFace"
            anchors.verticalCenter: parent.verticalCenter
            text: toggle.landing.texts.localeFace
            font.pixelSize: 13
            font.weight: Font.Bold
            color: Shell.theme.scheme.onSurface
        }
    }
    MouseArea {
        id: area
        anchors.fill: parent
        cursorShape: Qt.PointingHandCursor
        onClicked: toggle.landing.toggleLocale()
    }
}
