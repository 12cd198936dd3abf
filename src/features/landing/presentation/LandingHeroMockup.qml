import QtQuick
import TarvoApp

// A desktop window with a phone in front of it, showing the weekly view and the plan in the theme's
// pictures (a plain fill where the application has none).
Item {
    id: mockup
    required property LandingPageState landing
    readonly property bool dark: landing.dark

    objectName: "heroMockup"

    SoftShadow {
        target: desktop
        radius: 8
        blur: 34
        offsetY: 18
        color: Qt.rgba(0, 0, 0, mockup.dark ? 0.38 : 0.12)
    }
    Rectangle {
        id: desktop
        y: 24
        width: parent.width
        height: parent.height - 24
        radius: 8
        color: mockup.dark ? "#171B22" : "white"
        border.color: Qt.alpha(Shell.theme.scheme.outlineVariant, 0.45)
        clip: true

        Rectangle {
            id: titleBar
            width: parent.width
            height: 30
            radius: 8
            color: mockup.dark ? Qt.rgba(1, 1, 1, 0.05) : Qt.alpha(Shell.theme.scheme.surfaceContainerHighest, 0.6)
            Row {
                x: 12
                anchors.verticalCenter: parent.verticalCenter
                spacing: 6
                Repeater {
                    model: ["#FF5F57", "#FFBD2E", "#28C840"]
                    delegate: Rectangle {
                        required property string modelData
                        width: 8
                        height: 8
                        radius: 4
                        color: modelData
                    }
                }
            }
            Text {
                anchors.right: parent.right
                anchors.rightMargin: 12
                anchors.verticalCenter: parent.verticalCenter
                text: mockup.landing.texts.mockupCaption
                font.pixelSize: 11
                font.weight: Font.Bold
                color: Shell.theme.scheme.onSurfaceVariant
            }
        }
        LandingPicture {
            anchors.top: titleBar.bottom
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.bottom: parent.bottom
            anchors.margins: 1
            source: mockup.landing.mockupPictures.weekly
            symbolSize: 32
        }
    }
    SoftShadow {
        target: phone
        radius: 8
        blur: 24
        offsetY: 12
        color: Qt.rgba(0, 0, 0, mockup.dark ? 0.40 : 0.16)
    }
    Rectangle {
        id: phone
        objectName: "heroPhone"
        width: mockup.landing.layout.heroPhoneWidth
        height: (width - 16) / 0.5625 + 16
        x: 0
        y: mockup.height + 4 - height
        radius: 8
        color: mockup.dark ? "#101418" : "white"
        border.color: Qt.alpha(Shell.theme.scheme.outlineVariant, 0.5)
        LandingPicture {
            anchors.fill: parent
            anchors.margins: 8
            source: mockup.landing.mockupPictures.plan
            radius: 6
            symbolSize: 24
        }
    }
}
