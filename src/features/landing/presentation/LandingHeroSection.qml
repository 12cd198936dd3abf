import QtQuick
import TarvoApp

// The hero: badge, headline, text and the call to action beside the device mock-up on a wide section,
// above it otherwise. Sizes and widths come from the page state's layout.
Item {
    id: hero
    required property LandingPageState landing
    property bool animating: false
    readonly property var metrics: landing.layout
    readonly property var texts: landing.texts
    readonly property bool wide: metrics.heroWide
    readonly property int alignment: wide ? Text.AlignLeft : Text.AlignHCenter

    objectName: "landingHero"
    width: parent ? parent.width : 0
    height: body.height + 2 * metrics.heroPadV

    Item {
        id: body
        x: hero.metrics.heroPadH
        y: hero.metrics.heroPadV
        width: Math.max(0, hero.width - 2 * hero.metrics.heroPadH)
        readonly property real rowWidth: hero.wide ? Math.min(width, hero.metrics.heroRowMax) : width
        height: hero.wide ? Math.max(textColumn.height, hero.metrics.heroMockupHeight)
                          : textColumn.height + 34 + mockup.height

        Column {
            id: textColumn
            objectName: "heroTextColumn"
            x: (body.width - body.rowWidth) / 2
            y: hero.wide ? (body.height - height) / 2 : 0
            width: hero.metrics.heroTextWidth

            // Places a child at the column's start on a wide section, centred otherwise.
            function place(item) { return hero.wide ? 0 : (width - item.width) / 2 }

            Rectangle {
                id: badge
                x: textColumn.place(this)
                width: badgeText.implicitWidth + 28
                height: badgeText.implicitHeight + 14
                radius: 20
                color: Qt.alpha(Shell.theme.scheme.primaryContainer, 0.38)
                Text {
                    id: badgeText
                    objectName: "heroBadge"
                    anchors.centerIn: parent
                    text: hero.texts.heroBadge
                    font.pixelSize: 13
                    font.weight: Font.Bold
                    color: Shell.theme.scheme.primary
                }
            }
            Item { width: 1; height: 16 }
            Text {
                id: headline
                objectName: "heroHeadline"
                x: textColumn.place(this)
                width: Math.min(textColumn.width, hero.metrics.heroHeadlineMax)
                text: hero.texts.heroHeadline
                wrapMode: Text.Wrap
                horizontalAlignment: hero.alignment
                lineHeight: 1.04
                font.pixelSize: hero.metrics.heroHeadlineSize
                font.weight: Font.Black
                color: Shell.theme.scheme.onSurface
            }
            Item { width: 1; height: 14 }
            Text {
                objectName: "heroBody"
                x: textColumn.place(this)
                width: Math.min(textColumn.width, hero.metrics.heroBodyMax)
                text: hero.texts.heroBody
                wrapMode: Text.Wrap
                horizontalAlignment: hero.alignment
                lineHeight: 1.6
                font.pixelSize: hero.metrics.heroBodySize
                color: Shell.theme.scheme.onSurfaceVariant
            }
            Item { width: 1; height: 22 }
            LandingCta {
                id: cta
                x: textColumn.place(this)
                text: hero.texts.heroCta
                running: hero.animating
                onActivated: hero.landing.goToLogin()
            }
            Item { width: 1; height: 28 }
        }

        LandingHeroMockup {
            id: mockup
            landing: hero.landing
            width: hero.metrics.heroMockupWidth
            height: hero.metrics.heroMockupPictureHeight
            x: hero.wide ? textColumn.x + textColumn.width + hero.metrics.heroGap
                           + (hero.metrics.heroMockupShare - width) / 2
                         : 0
            y: hero.wide ? (body.height - height) / 2 : textColumn.height + 34
        }
    }
}
