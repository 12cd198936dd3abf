import QtQuick
import TarvoApp

// The cycle diagram: the year's formula, the four steps as chips with arrows between them, and the loop.
Rectangle {
    id: card
    required property LandingPageState landing

    objectName: "cycleDiagram"
    implicitHeight: column.implicitHeight + 64
    radius: 20
    color: landing.dark ? "#252525" : Shell.theme.scheme.surfaceContainerLowest
    border.color: Qt.alpha(Shell.theme.scheme.outlineVariant, 0.3)

    Column {
        id: column
        x: 32
        y: 32
        width: card.width - 64
        Text {
            objectName: "cycleFormula"
            width: parent.width
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
            text: card.landing.texts.formula
            font.pixelSize: 16
            font.weight: Font.Bold
            color: Shell.theme.scheme.onSurface
        }
        Item { width: 1; height: 24 }
        CenteredFlow {
            width: parent.width
            spacing: 12
            rowSpacing: 12
            Repeater {
                model: card.landing.steps
                delegate: Row {
                    id: step
                    required property string icon
                    required property string label
                    required property color color
                    required property color fill
                    required property color border
                    required property bool last
                    spacing: 12
                    Rectangle {
                        objectName: "cycleStepChip"
                        property color chipColor: step.color
                        width: chipColumn.implicitWidth + 28
                        height: chipColumn.implicitHeight + 20
                        radius: 10
                        color: step.fill
                        border.color: step.border
                        Column {
                            id: chipColumn
                            anchors.centerIn: parent
                            spacing: 6
                            AppIcon {
                                anchors.horizontalCenter: parent.horizontalCenter
                                name: step.icon
                                size: 22
                                color: step.color
                            }
                            Text {
                                anchors.horizontalCenter: parent.horizontalCenter
                                text: step.label
                                font.pixelSize: 12
                                font.weight: Font.Bold
                                color: step.color
                            }
                        }
                    }
                    AppIcon {
                        visible: !step.last
                        y: 8 + (parent.height - 8 - height) / 2
                        name: "arrow_forward"
                        size: 18
                        color: Qt.alpha(Shell.theme.scheme.onSurfaceVariant, 0.4)
                    }
                }
            }
        }
        Item { width: 1; height: 16 }
        AppIcon {
            anchors.horizontalCenter: parent.horizontalCenter
            name: "loop"
            size: 28
            color: Qt.alpha(Shell.theme.scheme.primary, 0.5)
        }
    }
}
