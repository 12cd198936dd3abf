import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import TarvoApp

// The home screen: the app bar (search, language, theme and account menus), the banners, the hero card,
// the navigation tiles and the guide sections, with the footer kept below the scrolling list. All state
// and actions are HomePageState's.
Page {
    id: page
    objectName: "homePage"
    property var routeParams: ({})
    title: "Tarvo Planner"

    HomePageState {
        id: home
        appBarWidth: page.width
    }

    AfterFirstFrame { onPassedChanged: if (passed) home.prepareSearch() }

    header: ToolBar {
        Material.elevation: 0
        implicitHeight: 56
        RowLayout {
            anchors.fill: parent
            anchors.leftMargin: 12
            spacing: 2

            Item {
                objectName: "homeLeading"
                visible: home.demoReadOnly
                Layout.preferredWidth: home.leadingWidth
                Layout.fillHeight: true
                DemoExitButton {
                    anchors.verticalCenter: parent.verticalCenter
                    compact: home.compactExit
                }
            }
            GradientText {
                objectName: "homeTitle"
                // Beside the exit arrow its padding is room enough.
                Layout.leftMargin: home.compactExit ? 0 : 4
                // Where the bar is too narrow for the whole title, it ends in an ellipsis.
                Layout.fillWidth: true
                Layout.minimumWidth: 0
                Layout.maximumWidth: implicitWidth
                clip: true
                text: home.texts.title
                pixelSize: 19
                weight: Font.Black
                letterSpacing: -0.5
            }
            Item { Layout.fillWidth: true }

            ToolButton {
                id: searchButton
                objectName: "homeSearchButton"
                contentItem: AppIcon { name: "search"; size: 22 }
                Accessible.name: home.texts.searchTooltip
                ToolTip.visible: hovered
                ToolTip.text: home.texts.searchTooltip
                onClicked: home.openSearch()
            }
            ToolButton {
                id: localeButton
                objectName: "homeLocaleToggle"
                Accessible.name: home.texts.localeTooltip
                ToolTip.visible: hovered
                ToolTip.text: home.texts.localeTooltip
                contentItem: Item {
                    implicitWidth: 28
                    implicitHeight: 22
                    Rectangle {
                        anchors.centerIn: parent
                        width: Math.max(24, face.implicitWidth + 8)
                        height: 20
                        radius: 4
                        color: "transparent"
                        border.width: 1.5
                        border.color: Shell.theme.scheme.onSurface
                        Text {
                            id: face
                            objectName: "homeLocaleFace"
                            anchors.centerIn: parent
                            text: home.texts.localeFace
                            font.pixelSize: 11
                            font.weight: Font.Bold
                            color: Shell.theme.scheme.onSurface
                        }
                    }
                }
                onClicked: home.toggleLocale()
            }
            ToolButton {
                id: themeButton
                objectName: "homeThemeButton"
                Accessible.name: "Theme"
                contentItem: AppIcon {
                    objectName: "homeThemeIcon"
                    size: 22
                    name: home.themeMode === "dark" ? "dark_mode"
                                                    : home.themeMode === "light" ? "light_mode" : "brightness_auto"
                }
                onClicked: home.themeMenu.toggle()
            }
            ToolButton {
                id: accountButton
                objectName: "homeAccountButton"
                Accessible.name: home.accountLabel
                padding: 8
                contentItem: UserIconPainter {
                    implicitWidth: 24
                    implicitHeight: 24
                    color: Shell.theme.scheme.onSurface
                }
                onClicked: home.accountMenu.toggle()
            }
            Item { implicitWidth: 8 }
        }
    }

    footer: CopyrightFooter {}

    ScrollView {
        id: scroll
        anchors.fill: parent
        contentWidth: availableWidth

        ColumnLayout {
            id: list
            x: 16
            width: scroll.availableWidth - 32
            spacing: 14
            onWidthChanged: home.contentWidth = width
            Component.onCompleted: home.contentWidth = width

            Item { Layout.preferredHeight: 2 }

            DemoModeBanner { Layout.fillWidth: true }

            GoogleCalendarReconnectBanner {
                Layout.fillWidth: true
                visible: home.showReconnectBanner
                isKorean: home.isKorean
            }
            HomeSyncErrorBanner {
                Layout.fillWidth: true
                visible: home.showSyncErrorBanner
                message: home.syncErrorText
                retryLabel: home.texts.retry
                onRetry: home.retrySync()
            }
            HomeHeroCard {
                Layout.fillWidth: true
                greeting: home.greeting
                subtitle: home.texts.heroSubtitle
                chips: [home.texts.heroChipMethod, home.texts.heroChipSuccesses]
            }

            HomeSectionLabel {
                Layout.topMargin: 6
                text: home.texts.getStarted
            }
            Flow {
                objectName: "navGrid"
                Layout.fillWidth: true
                spacing: home.navGap
                Repeater {
                    model: home.navTiles
                    delegate: HomeNavTile {
                        width: home.navTileWidth
                        height: home.navTileHeight
                        dark: home.dark
                        onActivated: function(index) { home.openNavTile(index) }
                    }
                }
            }

            HomeSectionLabel {
                Layout.topMargin: 6
                text: home.texts.howItWorks
            }
            Flow {
                objectName: "stepGrid"
                Layout.fillWidth: true
                spacing: home.guideGap
                Repeater {
                    model: home.steps
                    delegate: HomeStepTile {
                        width: home.stepTileWidth
                        dark: home.dark
                        minimumHeight: home.stepTileMinHeight
                    }
                }
            }
            Row {
                Layout.fillWidth: true
                spacing: home.navGap
                HomeLinkTile {
                    objectName: "manualLink"
                    width: home.linkTileWidth
                    icon: "menu_book"
                    title: home.texts.manualTitle
                    subtitle: home.texts.manualSubtitle
                    accent: "#3949AB"
                    dark: home.dark
                    onActivated: home.openManual()
                }
                HomeLinkTile {
                    objectName: "developerLink"
                    width: home.linkTileWidth
                    icon: "apartment"
                    title: home.texts.developerTitle
                    subtitle: home.texts.developerSubtitle
                    accent: "#0891B2"
                    dark: home.dark
                    onActivated: home.openDeveloper()
                }
            }

            Rectangle {
                objectName: "inspirationSection"
                Layout.fillWidth: true
                implicitHeight: inspiration.implicitHeight + 2 * home.inspirationPadding
                radius: 18
                color: Shell.theme.colors.cardBackground
                border.color: Shell.theme.colors.cardBorder
                ColumnLayout {
                    id: inspiration
                    anchors.fill: parent
                    anchors.margins: home.inspirationPadding
                    spacing: 10
                    RowLayout {
                        spacing: 8
                        AppIcon { name: "lightbulb"; size: 22; color: "#FF9F1C" }
                        Text {
                            text: home.texts.inspirationTitle
                            font.pixelSize: 16
                            font.weight: Font.Bold
                            color: Shell.theme.colors.textPrimary
                        }
                    }
                    Text {
                        Layout.fillWidth: true
                        text: home.texts.inspirationLead
                        wrapMode: Text.Wrap
                        font.pixelSize: 13
                        color: Shell.theme.colors.textSecondary
                    }
                    Flow {
                        objectName: "sampleGrid"
                        Layout.fillWidth: true
                        spacing: home.guideGap
                        Repeater {
                            model: home.samples
                            delegate: HomeSampleCard {
                                width: home.sampleCardWidth
                                dark: home.dark
                                onActivated: function(index) { home.openSample(index) }
                            }
                        }
                    }
                }
            }

            HomeSectionLabel {
                Layout.topMargin: 6
                text: home.texts.philosophy
            }
            HomePhilosophyCard {
                Layout.fillWidth: true
                texts: home.texts
                dark: home.dark
            }
            Item { Layout.preferredHeight: 12 }
        }
    }

    PageErrorLine {
        pageState: home
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
    }

    OverlayMenu {
        objectName: "themeMenu"
        menu: home.themeMenu
        anchorItem: themeButton
        OverlayMenuRow {
            objectName: "themeLightRow"
            icon: "light_mode"
            text: home.texts.themeLight
            onClicked: home.chooseThemeMode("light")
        }
        OverlayMenuRow {
            objectName: "themeDarkRow"
            icon: "dark_mode"
            text: home.texts.themeDark
            onClicked: home.chooseThemeMode("dark")
        }
        OverlayMenuRow {
            objectName: "themeAutoRow"
            icon: "brightness_auto"
            text: home.texts.themeAuto
            onClicked: home.chooseThemeMode("system")
        }
    }

    OverlayMenu {
        objectName: "accountMenu"
        menu: home.accountMenu
        anchorItem: accountButton
        maxPanelWidth: 260
        OverlayMenuRow {
            objectName: "accountLabelRow"
            icon: "email"
            text: home.accountLabel
            interactive: false
        }
        Rectangle {
            width: parent ? parent.width : 0
            height: 1
            color: Shell.theme.colors.cardBorder
        }
        OverlayMenuRow {
            objectName: "accountSettingsRow"
            icon: "settings"
            text: home.texts.accountSettings
            onClicked: home.openAccountSettings()
        }
        OverlayMenuRow {
            objectName: "signOutRow"
            icon: "logout"
            text: home.texts.signOut
            onClicked: home.signOut()
        }
    }

    Dialog {
        id: sampleDialog
        objectName: "sampleConfirmDialog"
        parent: Overlay.overlay
        anchors.centerIn: parent
        width: Math.min(440, page.width - 48)
        modal: true
        Overlay.modal: ModalBackdrop {}
        // Neither a press outside nor Escape closes it: only its two buttons answer.
        closePolicy: Popup.NoAutoClose
        visible: home.sampleConfirmOpen

        header: RowLayout {
            spacing: 10
            AppIcon {
                Layout.leftMargin: 24
                Layout.topMargin: 22
                name: "verified_user"
                size: 24
                color: Shell.theme.scheme.primary
            }
            Label {
                Layout.fillWidth: true
                Layout.topMargin: 22
                Layout.rightMargin: 24
                text: home.texts.sampleDialogTitle
                font.pixelSize: 18
                font.weight: Font.Bold
                wrapMode: Text.Wrap
            }
        }
        contentItem: Label {
            text: home.texts.sampleDialogText
            wrapMode: Text.Wrap
            font.pixelSize: 14
            color: Shell.theme.colors.textSecondary
        }
        footer: DialogButtonBox {
            Button {
                objectName: "sampleCancelButton"
                text: home.texts.cancel
                flat: true
                onClicked: home.answerSampleConfirmation(false)
            }
            FilledButton {
                objectName: "sampleConfirmButton"
                text: home.texts.signOutAndView
                iconName: "logout"
                font.capitalization: Font.MixedCase
                onClicked: home.answerSampleConfirmation(true)
            }
        }
    }
}
