import QtQuick
import QtQuick.Layouts
import TarvoApp

// "The Tarvo Way": the header with its chip, the text, and the four chips of the method.
Rectangle {
    id: way
    required property var texts
    required property bool dark

    objectName: "philosophyCard"
    implicitHeight: column.implicitHeight + 36
    radius: 18
    color: Shell.theme.colors.cardBackground
    border.color: Shell.theme.colors.cardBorder

    ColumnLayout {
        id: column
        anchors.fill: parent
        anchors.margins: 18
        spacing: 12
        RowLayout {
            spacing: 12
            Rectangle {
                implicitWidth: 36
                implicitHeight: 36
                radius: 10
                color: Qt.alpha("#FF9F1C", way.dark ? 0.24 : 0.14)
                AppIcon {
                    anchors.centerIn: parent
                    name: "auto_awesome_motion"
                    size: 20
                    color: "#FF9F1C"
                }
            }
            ColumnLayout {
                spacing: 0
                Text {
                    text: way.texts.wayTitle
                    font.pixelSize: 16
                    font.weight: Font.Bold
                    color: Shell.theme.colors.textPrimary
                }
                Text {
                    text: way.texts.waySubtitle
                    font.pixelSize: 12
                    color: Shell.theme.colors.textSecondary
                }
            }
        }
        Text {
            Layout.fillWidth: true
            text: way.texts.wayText
            wrapMode: Text.Wrap
            font.pixelSize: 14
            lineHeight: 1.25
            color: Shell.theme.colors.textPrimary
        }
        Flow {
            Layout.fillWidth: true
            spacing: 8
            Repeater {
                model: way.texts.wayChips
                delegate: Rectangle {
                    required property string modelData
                    objectName: "wayChip"
                    width: chipText.implicitWidth + 24
                    height: chipText.implicitHeight + 12
                    radius: height / 2
                    color: Qt.alpha("#4F46E5", way.dark ? 0.24 : 0.10)
                    Text {
                        id: chipText
                        anchors.centerIn: parent
                        text: parent.modelData
                        font.pixelSize: 12
                        font.weight: Font.DemiBold
                        color: way.dark ? "#A5B4FC" : "#4338CA"
                    }
                }
            }
        }
    }
}
