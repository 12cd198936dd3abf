import QtQuick
import QtQuick.Layouts
import TarvoApp

// Why twelve weeks: the label, headline and text beside (over 800) or above the cycle diagram.
Item {
    id: section
    required property LandingPageState landing
    readonly property var metrics: landing.layout
    readonly property var texts: landing.texts
    readonly property bool inRow: metrics.philosophyRow

    objectName: "landingPhilosophy"
    width: parent ? parent.width : 0
    height: grid.implicitHeight + 2 * metrics.sectionPadV

    GridLayout {
        id: grid
        x: section.metrics.sectionPadH
        y: section.metrics.sectionPadV
        width: Math.max(0, section.width - 2 * section.metrics.sectionPadH)
        columns: section.inRow ? 2 : 1
        columnSpacing: 48
        rowSpacing: 40

        Item {
            Layout.fillWidth: true
            Layout.preferredWidth: 1
            Layout.alignment: Qt.AlignTop
            implicitHeight: textColumn.implicitHeight
            Column {
                id: textColumn
                width: Math.min(parent.width, 480)
                spacing: 0
                Text {
                    objectName: "philosophyLabel"
                    text: section.texts.philosophyLabel
                    font.pixelSize: 14
                    font.weight: Font.Bold
                    color: Shell.theme.scheme.primary
                }
                Item { width: 1; height: 12 }
                Text {
                    objectName: "philosophyHeadline"
                    width: parent.width
                    text: section.texts.philosophyHeadline
                    wrapMode: Text.Wrap
                    lineHeight: 1.3
                    font.pixelSize: 24
                    font.weight: Font.Black
                    color: Shell.theme.scheme.onSurface
                }
                Item { width: 1; height: 20 }
                Text {
                    objectName: "philosophyBody"
                    width: parent.width
                    text: section.texts.philosophyBody
                    wrapMode: Text.Wrap
                    lineHeight: 1.7
                    font.pixelSize: 15
                    color: Shell.theme.scheme.onSurfaceVariant
                }
            }
        }
        Item {
            Layout.fillWidth: true
            Layout.preferredWidth: 1
            implicitHeight: diagram.implicitHeight
            LandingCycleDiagram {
                id: diagram
                landing: section.landing
                width: parent.width
            }
        }
    }
}
