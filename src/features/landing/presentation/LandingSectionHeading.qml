import QtQuick
import TarvoApp

// The centred label and headline that open a landing section.
Column {
    id: heading
    property string label
    property string headline
    property real headlineSize: 28

    Text {
        anchors.horizontalCenter: parent.horizontalCenter
        text: heading.label
        font.pixelSize: 14
        font.weight: Font.Bold
        color: Shell.theme.scheme.primary
    }
    Item { width: 1; height: 12 }
    Text {
        objectName: "sectionHeadline"
        width: parent.width
        horizontalAlignment: Text.AlignHCenter
        wrapMode: Text.Wrap
        text: heading.headline
        font.pixelSize: heading.headlineSize
        font.weight: Font.Black
        color: Shell.theme.scheme.onSurface
    }
}
