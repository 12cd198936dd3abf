import QtQuick
import TarvoApp

// One demo role: its symbol, name, headline and themes over a faint picture, and the button that opens
// its sample planner. Hovering enlarges the card and holds the button's glow; otherwise the glow breathes.
Item {
    id: card
    required property LandingPageState landing
    required property int index
    required property string slug
    required property string name
    required property string icon
    required property color accent
    required property color tile
    required property string headline
    required property string focusLine
    required property string buttonLabel
    required property url picture
    property bool animating: false

    readonly property bool hovered: hover.hovered
    readonly property var frameLook: landing.cardFrame(hovered)
    readonly property color cardColor: landing.dark ? "#1B1F24" : "white"
    // The pulse value (0..1..0 over 3.6 s) that the glow follows while the pointer is elsewhere.
    property real pulse
    readonly property var glowLook: landing.glow(hovered, pulse)

    objectName: "personaCard"
    height: frame.height
    scale: frameLook.scale
    z: hovered ? 1 : 0
    Behavior on scale { NumberAnimation { duration: 180; easing.type: Easing.OutCubic } }

    SequentialAnimation on pulse {
        running: card.animating && !card.hovered
        loops: Animation.Infinite
        NumberAnimation { from: 0; to: 1; duration: 1800 }
        NumberAnimation { from: 1; to: 0; duration: 1800 }
    }

    HoverHandler {
        id: hover
        objectName: "personaHover"
    }

    SoftShadow {
        target: frame
        radius: 8
        blur: card.frameLook.shadowBlur
        offsetY: card.frameLook.shadowOffsetY
        color: Qt.alpha(card.accent, card.landing.dark ? 0.18 : 0.14)
    }
    Rectangle {
        id: frame
        width: parent.width
        height: content.implicitHeight + 40
        radius: 8
        color: card.landing.dark ? "#1B1F24" : Shell.theme.scheme.surface
        border.color: Qt.alpha(card.accent, card.frameLook.borderAlpha)
        border.width: card.frameLook.borderWidth
        Behavior on border.width { NumberAnimation { duration: 180; easing.type: Easing.OutCubic } }
        Behavior on border.color { ColorAnimation { duration: 180; easing.type: Easing.OutCubic } }

        // The picture layer: the card's picture, blurred once at the card's size and faint (without a
        // picture the layer is left out).
        Image {
            anchors.fill: parent
            anchors.margins: 1
            visible: card.picture.toString() !== "" && status === Image.Ready
            source: card.picture
            asynchronous: true
            fillMode: Image.PreserveAspectCrop
            verticalAlignment: Image.AlignTop
            sourceSize.width: Math.ceil(width)
            sourceSize.height: Math.ceil(height)
            opacity: card.landing.dark ? 0.13 : 0.18
        }
        Rectangle {
            anchors.fill: parent
            anchors.margins: 1
            radius: 7
            gradient: Gradient {
                GradientStop { position: 0; color: Qt.alpha(card.cardColor, 0.86) }
                GradientStop { position: 1; color: Qt.alpha(card.cardColor, 0.97) }
            }
        }
        Column {
            id: content
            x: 20
            y: 20
            width: parent.width - 40
            Rectangle {
                width: 38
                height: 38
                radius: 8
                color: card.tile
                AppIcon {
                    anchors.centerIn: parent
                    name: card.icon
                    size: 23
                    color: card.accent
                }
            }
            Item { width: 1; height: 16 }
            Text {
                objectName: "personaName"
                width: parent.width
                text: card.name
                elide: Text.ElideRight
                font.pixelSize: 15
                font.weight: Font.Black
                color: Shell.theme.scheme.onSurface
            }
            Item { width: 1; height: 8 }
            Text {
                objectName: "personaHeadline"
                width: parent.width
                height: 48
                text: card.headline
                wrapMode: Text.Wrap
                elide: Text.ElideRight
                // 1.35 of the 13.5-point size, whatever the face's own spacing: two lines fit the box.
                lineHeightMode: Text.FixedHeight
                lineHeight: 18
                font.pixelSize: 14
                font.weight: Font.Black
                color: Shell.theme.scheme.onSurface
            }
            Item { width: 1; height: 8 }
            Text {
                objectName: "personaFocus"
                width: parent.width
                height: 50
                text: card.focusLine
                wrapMode: Text.Wrap
                elide: Text.ElideRight
                lineHeightMode: Text.FixedHeight
                lineHeight: 17.7
                font.pixelSize: 12
                color: Shell.theme.scheme.onSurfaceVariant
            }
            Item { width: 1; height: 18 }
            Item {
                width: parent.width
                height: button.height
                SoftShadow {
                    objectName: "personaGlow"
                    target: button
                    radius: button.height / 2
                    blur: card.glowLook.blur
                    offsetY: card.glowLook.offsetY
                    color: card.accent
                    opacity: card.glowLook.opacity
                }
                Rectangle {
                    id: button
                    objectName: "personaButton"
                    width: parent.width
                    height: buttonRow.implicitHeight + 26
                    radius: height / 2
                    color: card.accent
                    Accessible.role: Accessible.Button
                    Accessible.name: buttonText.text
                    Accessible.onPressAction: card.landing.openPersona(card.index)
                    Rectangle {
                        anchors.fill: parent
                        radius: parent.radius
                        color: "white"
                        opacity: buttonArea.pressed ? 0.2 : 0
                    }
                    Row {
                        id: buttonRow
                        anchors.centerIn: parent
                        width: Math.min(implicitWidth, button.width - 24)
                        spacing: 6
                        AppIcon {
                            anchors.verticalCenter: parent.verticalCenter
                            name: "play_arrow"
                            size: 18
                            color: "white"
                        }
                        Text {
                            id: buttonText
                            objectName: "personaButtonLabel"
                            anchors.verticalCenter: parent.verticalCenter
                            width: Math.min(implicitWidth, button.width - 48)
                            // A long English label takes a second line rather than losing its end.
                            wrapMode: Text.WordWrap
                            maximumLineCount: 2
                            elide: Text.ElideRight
                            horizontalAlignment: Text.AlignHCenter
                            text: card.buttonLabel
                            font.pixelSize: 13
                            font.weight: Font.Bold
                            color: "white"
                        }
                    }
                    MouseArea {
                        id: buttonArea
                        anchors.fill: parent
                        cursorShape: Qt.PointingHandCursor
                        onClicked: card.landing.openPersona(card.index)
                    }
                }
            }
        }
    }
}
