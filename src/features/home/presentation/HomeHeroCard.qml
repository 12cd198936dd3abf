import QtQuick
import QtQuick.Layouts
import TarvoApp

// The hero card: the greeting over the brand gradient, the line below it, the graph tile at the right
// and the two chips of the method.
GradientPanel {
    id: hero
    required property string greeting
    required property string subtitle
    required property var chips

    objectName: "heroCard"
    radius: 22
    implicitHeight: column.implicitHeight + 44

    ColumnLayout {
        id: column
        anchors.fill: parent
        anchors.margins: 22
        spacing: 14

        RowLayout {
            spacing: 16
            ColumnLayout {
                Layout.fillWidth: true
                spacing: 6
                Text {
                    objectName: "heroGreeting"
                    Layout.fillWidth: true
                    text: hero.greeting
                    wrapMode: Text.Wrap
                    font.pixelSize: 24
                    font.weight: Font.ExtraBold
                    color: "white"
                }
                Text {
                    Layout.fillWidth: true
                    text: hero.subtitle
                    wrapMode: Text.Wrap
                    font.pixelSize: 14
                    color: Qt.alpha("white", 0.86)
                }
            }
            Rectangle {
                Layout.alignment: Qt.AlignTop
                implicitWidth: 52
                implicitHeight: 52
                radius: 14
                color: Qt.alpha("white", 0.18)
                border.color: Qt.alpha("white", 0.28)
                AppIcon {
                    anchors.centerIn: parent
                    name: "auto_graph"
                    size: 28
                    color: "white"
                }
            }
        }

        Flow {
            Layout.fillWidth: true
            spacing: 8
            Repeater {
                model: hero.chips
                delegate: Rectangle {
                    required property string modelData
                    objectName: "heroChip"
                    width: chipText.implicitWidth + 24
                    height: chipText.implicitHeight + 12
                    radius: height / 2
                    color: Qt.alpha("white", 0.16)
                    border.color: Qt.alpha("white", 0.30)
                    Text {
                        id: chipText
                        anchors.centerIn: parent
                        text: parent.modelData
                        font.pixelSize: 12
                        font.weight: Font.DemiBold
                        color: "white"
                    }
                }
            }
        }
    }
}
