import QtQuick
import QtQuick.Controls
import TarvoApp

// The landing page that signed-out visitors see: the fixed top bar over one scrolling column of the
// hero, the philosophy, the features with their previews, the demo personas and the footer. Every
// section but the footer appears as it is scrolled into view; those below the hero are made after the
// page's first frame. State, texts and widths are LandingPageState's.
Item {
    id: page
    objectName: "landingPage"
    property var routeParams: ({})

    LandingPageState {
        id: landing
        windowWidth: page.width
    }

    // The animations (the call to action's drift, the cards' pulse) run only while the page is on top and
    // the window is shown.
    readonly property bool animating: landing.onTop && page.visible && Window.window !== null
                                      && Window.window.visibility !== Window.Hidden
                                      && Window.window.visibility !== Window.Minimized

    Rectangle {
        anchors.fill: parent
        color: Shell.theme.scheme.surface
    }

    LandingTopBar {
        id: topBar
        width: parent.width
        landing: landing
        z: 1
    }

    Flickable {
        id: scroll
        objectName: "landingScroll"
        anchors.top: topBar.bottom
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        contentWidth: width
        contentHeight: column.height
        clip: true
        boundsBehavior: Flickable.StopAtBounds
        ScrollBar.vertical: ScrollBar {}

        Column {
            id: column
            width: scroll.width

            LandingReveal {
                objectName: "heroReveal"
                delay: 0
                LandingHeroSection { landing: landing; animating: page.animating }
            }
            // Out of sight at first (hidden until scrolled to; the footer far below): made once the page is on
            // screen, a piece at a time between frames, so the first frame waits only for the bar and the hero.
            Loader {
                objectName: "landingLowerSections"
                width: column.width
                active: firstFrame.passed
                asynchronous: true
                // Shown (and checked for the reveal) once whole: until then its sections lie where the parts
                // made so far put them.
                visible: status === Loader.Ready
                sourceComponent: Column {
                    id: lower
                    // The page's state under a name no section has: inside this component a section's own
                    // `landing` property would come before the page's id.
                    readonly property LandingPageState pageState: landing

                    LandingReveal {
                        objectName: "philosophyReveal"
                        delay: 80
                        LandingPhilosophySection { landing: lower.pageState }
                    }
                    LandingReveal {
                        objectName: "featuresReveal"
                        delay: 120
                        LandingFeaturesSection { landing: lower.pageState }
                    }
                    LandingReveal {
                        objectName: "personasReveal"
                        delay: 160
                        LandingPersonasSection { landing: lower.pageState; animating: page.animating }
                    }
                    LandingFooter { landing: lower.pageState }
                }
            }
        }
    }

    AfterFirstFrame { id: firstFrame }

    PageErrorLine {
        pageState: landing
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
    }

    OverlayMenu {
        objectName: "landingThemeMenu"
        menu: landing.themeMenu
        anchorItem: topBar.themeButton
        OverlayMenuRow {
            objectName: "landingThemeLightRow"
            icon: "light_mode"
            text: landing.texts.themeLight
            onClicked: landing.chooseThemeMode("light")
        }
        OverlayMenuRow {
            objectName: "landingThemeDarkRow"
            icon: "dark_mode"
            text: landing.texts.themeDark
            onClicked: landing.chooseThemeMode("dark")
        }
        OverlayMenuRow {
            objectName: "landingThemeAutoRow"
            icon: "brightness_auto"
            text: landing.texts.themeAuto
            onClicked: landing.chooseThemeMode("system")
        }
    }
}
