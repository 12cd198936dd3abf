import QtQuick
import TarvoApp

// The proof: the five demo roles as cards that open their read-only sample planner.
Rectangle {
    id: section
    required property LandingPageState landing
    property bool animating: false
    readonly property var metrics: landing.layout
    readonly property var texts: landing.texts

    objectName: "landingPersonas"
    width: parent ? parent.width : 0
    height: column.implicitHeight + 2 * metrics.sectionPadV
    color: landing.dark ? "#101418" : Shell.theme.scheme.surface

    Column {
        id: column
        x: section.metrics.sectionPadH
        y: section.metrics.sectionPadV
        width: Math.max(0, section.width - 2 * section.metrics.sectionPadH)

        LandingSectionHeading {
            width: parent.width
            label: section.texts.personasLabel
            headline: section.texts.personasHeadline
            headlineSize: 26
        }
        Item { width: 1; height: 10 }
        Text {
            objectName: "personasBody"
            width: parent.width
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
            lineHeight: 1.5
            text: section.texts.personasBody
            font.pixelSize: 13
            color: Shell.theme.scheme.onSurfaceVariant
        }
        Item { width: 1; height: 32 }
        CenteredFlow {
            objectName: "personaCards"
            width: parent.width
            spacing: 16
            rowSpacing: 16
            Repeater {
                model: section.landing.personas
                delegate: LandingPersonaCard {
                    landing: section.landing
                    animating: section.animating
                    width: section.metrics.personaCardWidth
                }
            }
        }
    }
}
