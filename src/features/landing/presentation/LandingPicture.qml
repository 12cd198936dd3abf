import QtQuick
import TarvoApp

// A picture of the landing page, loaded in the background at the size it is drawn, aligned to its top left.
// While it loads the box shows a plain fill; the missing-image symbol shows when there is no picture or
// it could not be loaded.
Rectangle {
    id: box
    property url source
    property real symbolSize: 40

    color: Shell.theme.scheme.surfaceContainerHighest
    clip: true

    Image {
        id: image
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: parent.top
        height: parent.height
        source: box.source
        asynchronous: true
        fillMode: Image.PreserveAspectCrop
        // A screen reads from its top left: that corner stays when the box crops the picture.
        horizontalAlignment: Image.AlignLeft
        verticalAlignment: Image.AlignTop
        // Decoded just large enough to cover the box (the crop keeps the aspect).
        sourceSize.width: Math.ceil(width)
        sourceSize.height: Math.ceil(height)
        visible: status === Image.Ready
    }
    AppIcon {
        objectName: "landingMissingPicture"
        anchors.centerIn: parent
        visible: box.source.toString() === "" || image.status === Image.Error
        name: "image_not_supported"
        size: box.symbolSize
        color: Shell.theme.scheme.onSurfaceVariant
        opacity: 0.6
    }
}
