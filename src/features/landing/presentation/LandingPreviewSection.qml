import QtQuick
import TarvoApp

// The four screen previews, each a picture of the theme over its title and caption.
Column {
    id: section
    required property LandingPageState landing
    readonly property var metrics: landing.layout

    objectName: "landingPreviews"

    LandingSectionHeading {
        width: parent.width
        label: section.landing.texts.previewsLabel
        headline: section.landing.texts.previewsHeadline
        headlineSize: 28
    }
    Item { width: 1; height: 40 }
    CenteredFlow {
        objectName: "previewCards"
        width: parent.width
        spacing: section.metrics.previewSpacing
        rowSpacing: section.metrics.previewRowSpacing
        // A card whose title takes two lines makes its whole row taller: cards in a row stay level.
        equalHeights: true
        Repeater {
            model: section.landing.previews
            delegate: Item {
                id: card
                required property string key
                required property string title
                required property string caption
                required property color accent
                required property url picture
                objectName: "previewCard"
                width: section.metrics.previewCardWidth
                implicitHeight: 220 + textColumn.implicitHeight + 36

                SoftShadow {
                    target: frame
                    radius: 16
                    blur: 12
                    offsetY: 4
                    color: Qt.rgba(0, 0, 0, section.landing.dark ? 0.30 : 0.08)
                }
                Rectangle {
                    id: frame
                    width: parent.width
                    height: parent.height
                    radius: 16
                    color: section.landing.dark ? "#1E1E1E" : Shell.theme.scheme.surface
                    border.color: Qt.alpha(Shell.theme.scheme.outlineVariant, 0.3)

                    LandingPicture {
                        x: 1
                        y: 1
                        width: parent.width - 2
                        height: 220
                        radius: 15
                        source: card.picture
                        // Square lower corners: the rounding belongs to the card's top only.
                        Rectangle {
                            anchors.bottom: parent.bottom
                            width: parent.width
                            height: 16
                            color: parent.color
                            visible: parent.radius > 0
                            z: -1
                        }
                    }
                    Column {
                        id: textColumn
                        x: 20
                        y: 220 + 16
                        width: parent.width - 40
                        spacing: 6
                        Row {
                            anchors.horizontalCenter: parent.horizontalCenter
                            spacing: 8
                            Rectangle { width: 4; height: 4; radius: 2; color: card.accent; anchors.verticalCenter: parent.verticalCenter }
                            TextMetrics {
                                id: titleMetrics
                                font: title.font
                                text: card.title
                            }
                            Text {
                                id: title
                                objectName: "previewTitle"
                                // As wide as the title on one line, at most the room between the dots (its
                                // own implicit width would follow the wrapping and loop).
                                width: Math.min(Math.ceil(titleMetrics.advanceWidth) + 1, textColumn.width - 24)
                                text: card.title
                                horizontalAlignment: Text.AlignHCenter
                                wrapMode: Text.Wrap
                                maximumLineCount: 2
                                elide: Text.ElideRight
                                font.pixelSize: 16
                                font.weight: Font.Bold
                                color: Shell.theme.scheme.onSurface
                            }
                            Rectangle { width: 4; height: 4; radius: 2; color: card.accent; anchors.verticalCenter: parent.verticalCenter }
                        }
                        Text {
                            width: parent.width
                            text: card.caption
                            horizontalAlignment: Text.AlignHCenter
                            wrapMode: Text.Wrap
                            font.pixelSize: 13
                            color: Shell.theme.scheme.onSurfaceVariant
                        }
                    }
                }
            }
        }
    }
}
