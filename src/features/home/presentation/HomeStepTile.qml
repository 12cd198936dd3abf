import QtQuick
import TarvoApp

// One step of "How It Works": the icon chip and the number, the title (two lines at most) and the
// description (three lines at most).
Rectangle {
    id: step
    required property string number
    required property string icon
    required property string title
    required property string description
    required property bool dark
    required property real minimumHeight

    objectName: "stepTile"
    implicitHeight: Math.max(minimumHeight, column.implicitHeight + 28)
    radius: 16
    color: dark ? "#1E1E1E" : Shell.theme.colors.cardBackground
    border.color: Shell.theme.colors.cardBorder

    Column {
        id: column
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: parent.top
        anchors.margins: 14
        spacing: 8
        Item {
            width: parent.width
            height: 34
            Rectangle {
                width: 34
                height: 34
                radius: 10
                color: Qt.alpha("#4F46E5", step.dark ? 0.22 : 0.10)
                AppIcon {
                    anchors.centerIn: parent
                    name: step.icon
                    size: 20
                    color: step.dark ? "#818CF8" : "#4F46E5"
                }
            }
            Text {
                anchors.right: parent.right
                anchors.verticalCenter: parent.verticalCenter
                text: step.number
                font.pixelSize: 20
                font.weight: Font.ExtraBold
                color: Qt.alpha(step.dark ? "#818CF8" : "#4F46E5", 0.55)
            }
        }
        Text {
            width: parent.width
            text: step.title
            font.pixelSize: 14
            font.weight: Font.Bold
            wrapMode: Text.Wrap
            maximumLineCount: 2
            elide: Text.ElideRight
            color: Shell.theme.colors.textPrimary
        }
        Text {
            width: parent.width
            text: step.description
            font.pixelSize: 12
            wrapMode: Text.Wrap
            maximumLineCount: 3
            elide: Text.ElideRight
            color: Shell.theme.colors.textSecondary
        }
    }
}
