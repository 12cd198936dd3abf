import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import TarvoApp

// The landing page's fixed bar: the title, the language toggle, on a wide window the theme menu's button
// and the guide, developer and login buttons, and Get Started.
Rectangle {
    id: bar
    required property LandingPageState landing
    readonly property var metrics: landing.layout
    readonly property Item themeButton: themeButton

    implicitHeight: row.implicitHeight + 2 * metrics.topPadV + 1
    color: landing.dark ? "#1A1A1A" : Shell.theme.scheme.surface

    Rectangle {
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        height: 1
        color: Qt.alpha(Shell.theme.scheme.outlineVariant, 0.3)
    }

    RowLayout {
        id: row
        anchors.fill: parent
        anchors.leftMargin: bar.metrics.topPadH
        anchors.rightMargin: bar.metrics.topPadH
        anchors.topMargin: bar.metrics.topPadV
        anchors.bottomMargin: bar.metrics.topPadV + 1
        spacing: 0

        Text {
            objectName: "landingTitle"
            Layout.fillWidth: true
            text: bar.landing.texts.title
            color: Shell.theme.scheme.primary
            font.pixelSize: bar.metrics.titleSize
            font.weight: Font.Bold
            elide: Text.ElideRight
            maximumLineCount: 1
        }
        Item { implicitWidth: 8 }
        LandingLocaleToggle {
            landing: bar.landing
        }
        ToolButton {
            id: themeButton
            objectName: "landingThemeButton"
            visible: bar.metrics.wideActions
            Accessible.name: bar.landing.texts.theme
            ToolTip.visible: hovered
            ToolTip.text: bar.landing.texts.theme
            contentItem: AppIcon {
                objectName: "landingThemeIcon"
                size: 20
                name: bar.landing.themeMode === "dark" ? "dark_mode"
                                                       : bar.landing.themeMode === "light" ? "light_mode"
                                                                                           : "brightness_auto"
            }
            onClicked: bar.landing.themeMenu.toggle()
        }
        Repeater {
            model: bar.landing.topLinks
            delegate: Button {
                required property string key
                required property string label
                objectName: "landingTopLink_" + key
                visible: bar.metrics.wideActions
                flat: true
                font.capitalization: Font.MixedCase
                text: label
                onClicked: bar.landing.openLink(key)
            }
        }
        Button {
            objectName: "landingLoginButton"
            visible: bar.metrics.wideActions
            flat: true
            font.capitalization: Font.MixedCase
            text: bar.landing.texts.login
            onClicked: bar.landing.goToLogin()
        }
        Item { implicitWidth: 8 }
        FilledButton {
            objectName: "landingGetStartedButton"
            text: bar.landing.texts.getStarted
            topInset: landing.compact ? 0 : 6
            bottomInset: landing.compact ? 0 : 6
            leftPadding: landing.compact ? 14 : 20
            rightPadding: landing.compact ? 14 : 20
            topPadding: landing.compact ? 10 : 12
            bottomPadding: landing.compact ? 10 : 12
            font.pixelSize: landing.compact ? 13 : 14
            font.weight: Font.Bold
            font.capitalization: Font.MixedCase
            implicitHeight: landing.compact ? Math.max(40, implicitContentHeight + topPadding + bottomPadding)
                                            : implicitBackgroundHeight + topInset + bottomInset
            onClicked: bar.landing.goToLogin()
        }
    }
}
