import QtQuick

// The Material style's elevation effect as Qt Quick's software renderer can draw it. The style's own effect
// ends in a shader, which that renderer leaves out, and with it the control (a dialog's or a menu's panel,
// a raised button). This one draws the control again through a texture, which the software renderer
// draws, over a soft shadow of translucent rounded rectangles that grows with the elevation. Its
// properties are those the style sets.
Item {
    id: effect

    property var source
    property int elevation: 0
    property bool fullWidth: false
    property bool fullHeight: false
    readonly property Item sourceItem: source ? source.sourceItem : null
    readonly property real sourceRadius: sourceItem && sourceItem.radius !== undefined ? sourceItem.radius : 0
    readonly property int depth: Math.max(0, Math.min(elevation, 24))

    Repeater {
        model: effect.depth > 0 ? 3 : 0
        Rectangle {
            readonly property real spread: (index + 1) * Math.max(1, effect.depth / 6)
            x: effect.fullWidth ? 0 : -spread
            y: (effect.fullHeight ? 0 : -spread) + Math.ceil(effect.depth / 8)
            width: effect.width + (effect.fullWidth ? 0 : 2 * spread)
            height: effect.height + (effect.fullHeight ? 0 : 2 * spread)
            radius: effect.sourceRadius + spread
            color: Qt.rgba(0, 0, 0, 0.07)
        }
    }

    ShaderEffectSource {
        anchors.fill: parent
        sourceItem: effect.sourceItem
        hideSource: false
    }
}
