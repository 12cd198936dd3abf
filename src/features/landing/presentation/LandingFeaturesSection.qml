import QtQuick
import TarvoApp

// How the method is built into the planner: three feature cards, a rule, then the screen previews.
Rectangle {
    id: section
    required property LandingPageState landing
    readonly property var metrics: landing.layout
    readonly property var texts: landing.texts

    objectName: "landingFeatures"
    width: parent ? parent.width : 0
    height: column.implicitHeight + 2 * metrics.sectionPadV
    color: landing.dark ? "#151515" : Shell.theme.scheme.surfaceContainerLowest

    Column {
        id: column
        x: section.metrics.sectionPadH
        y: section.metrics.sectionPadV
        width: Math.max(0, section.width - 2 * section.metrics.sectionPadH)

        LandingSectionHeading {
            width: parent.width
            label: section.texts.featuresLabel
            headline: section.texts.featuresHeadline
            headlineSize: 28
            objectName: "featuresHeading"
        }
        Item { width: 1; height: 48 }
        CenteredFlow {
            objectName: "featureCards"
            width: parent.width
            spacing: section.metrics.featureSpacing
            rowSpacing: section.metrics.featureRowSpacing
            Repeater {
                model: section.landing.features
                delegate: Rectangle {
                    id: card
                    required property string icon
                    required property color accent
                    required property color tile
                    required property string title
                    required property string text
                    objectName: "featureCard"
                    width: section.metrics.featureCardWidth
                    height: cardColumn.implicitHeight + 48
                    radius: 16
                    color: section.landing.dark ? "#1E1E1E" : Shell.theme.scheme.surface
                    border.color: Qt.alpha(Shell.theme.scheme.outlineVariant, 0.3)
                    Column {
                        id: cardColumn
                        x: 24
                        y: 24
                        width: card.width - 48
                        Rectangle {
                            width: 44
                            height: 44
                            radius: 10
                            color: card.tile
                            AppIcon {
                                anchors.centerIn: parent
                                name: card.icon
                                size: 24
                                color: card.accent
                            }
                        }
                        Item { width: 1; height: 16 }
                        Text {
                            width: parent.width
                            text: card.title
                            wrapMode: Text.Wrap
                            font.pixelSize: 16
                            font.weight: Font.Bold
                            color: Shell.theme.scheme.onSurface
                        }
                        Item { width: 1; height: 8 }
                        Text {
                            width: parent.width
                            text: card.text
                            wrapMode: Text.Wrap
                            lineHeight: 1.5
                            font.pixelSize: 13
                            color: Shell.theme.scheme.onSurfaceVariant
                        }
                    }
                }
            }
        }
        Item { width: 1; height: 56 }
        Rectangle {
            width: parent.width
            height: 1
            color: Qt.alpha(Shell.theme.scheme.outlineVariant, 0.35)
        }
        Item { width: 1; height: 44 }
        LandingPreviewSection {
            width: parent.width
            landing: section.landing
        }
    }
}
