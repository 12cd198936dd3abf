import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import TarvoApp

// The demo start screen of "/demo" (its persona comes in routeParams.persona): the loading card while the
// session starts, the switch question for a signed-in real account, the welcome, or the failure with a
// way back. All behaviour is DemoSessionPageState's.
Page {
    id: page
    property var routeParams: ({})
    title: session.texts.title

    DemoSessionPageState {
        id: session
        persona: page.routeParams.persona !== undefined ? String(page.routeParams.persona) : ""
    }

    // The session starts once, after the page's first frame is on screen.
    Connections {
        target: page.Window.window
        enabled: !session.started && session.ready
        function onFrameSwapped() { session.begin() }
    }

    header: ToolBar {
        Material.elevation: 0
        Label {
            anchors.centerIn: parent
            text: session.texts.title
            font.pixelSize: 17
            font.weight: Font.Bold
        }
    }

    ColumnLayout {
        anchors.centerIn: parent
        width: Math.min(420, page.width - 48)
        spacing: 0
        visible: !session.failed

        Item {
            Layout.fillWidth: true
            implicitHeight: card.height
            SoftShadow {
                target: card
                radius: 16
                blur: 28
                offsetY: 16
                color: Qt.alpha(Shell.theme.scheme.primary, Shell.theme.dark ? 0.18 : 0.10)
            }
            Rectangle {
                id: card
                objectName: "demoLoadingCard"
                width: parent.width
                height: blueprint.implicitHeight + 32
                radius: 16
                color: Shell.theme.dark ? "#151922" : Shell.theme.scheme.surface
                border.color: Qt.alpha(Shell.theme.scheme.primary, 0.2)
                DemoLoadingBlueprint {
                    id: blueprint
                    objectName: "demoBlueprint"
                    x: 16
                    y: 16
                    width: card.width - 32
                    height: implicitHeight
                    dark: Shell.theme.dark
                    primary: Shell.theme.scheme.primary
                    secondary: Shell.theme.scheme.secondary
                    tertiary: Shell.theme.scheme.tertiary
                    outline: Shell.theme.scheme.outline
                    NumberAnimation on t {
                        from: 0
                        to: 1
                        duration: 1450
                        loops: Animation.Infinite
                        running: session.onTop && page.visible
                    }
                    AppIcon {
                        x: 9
                        y: 9
                        name: "auto_awesome"
                        size: 20
                        color: Shell.theme.scheme.primary
                    }
                    BusyIndicator {
                        x: blueprint.width - 24
                        y: 7
                        width: 24
                        height: 24
                        padding: 0
                        running: true
                    }
                }
            }
        }
        Item { implicitHeight: 24 }
        Label {
            objectName: "demoLoadingLine"
            Layout.fillWidth: true
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
            text: session.texts.loading
            font.pixelSize: 16
            font.weight: Font.Bold
        }
        Item { implicitHeight: 8 }
        Label {
            Layout.fillWidth: true
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
            text: session.texts.preparing
            color: Shell.theme.colors.textSecondary
        }
    }

    ColumnLayout {
        objectName: "demoErrorView"
        anchors.centerIn: parent
        width: Math.min(420, page.width - 48)
        spacing: 0
        visible: session.failed
        Label {
            objectName: "demoErrorTitle"
            Layout.fillWidth: true
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
            text: session.texts.failedTitle
            font.pixelSize: 17
            font.weight: Font.Bold
        }
        Item { implicitHeight: 8 }
        Label {
            objectName: "demoErrorText"
            Layout.fillWidth: true
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
            text: session.failure
        }
        Item { implicitHeight: 16 }
        FilledButton {
            objectName: "demoBackButton"
            Layout.alignment: Qt.AlignHCenter
            font.capitalization: Font.MixedCase
            text: session.texts.back
            onClicked: session.backToLanding()
        }
    }

    Dialog {
        id: switchDialog
        objectName: "demoSwitchDialog"
        // The button pressed; answered once the dialog has finished closing (cancelling leaves the page).
        property bool confirmed: false
        parent: Overlay.overlay
        anchors.centerIn: parent
        width: Math.min(440, page.width - 48)
        modal: true
        Overlay.modal: ModalBackdrop {}
        focus: true
        // Neither a press outside nor Escape (which counts as one) closes it: only its two buttons answer.
        closePolicy: Popup.NoAutoClose
        visible: session.switchDialogOpen
        onClosed: session.answerSwitch(confirmed)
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
                objectName: "demoSwitchTitle"
                Layout.fillWidth: true
                Layout.topMargin: 22
                Layout.rightMargin: 24
                text: session.texts.switchTitle
                font.pixelSize: 18
                font.weight: Font.Bold
                wrapMode: Text.Wrap
            }
        }
        contentItem: Label {
            text: session.texts.switchBody
            wrapMode: Text.Wrap
            color: Shell.theme.colors.textSecondary
        }
        footer: DialogButtonBox {
            Button {
                objectName: "demoSwitchCancel"
                text: session.texts.cancel
                flat: true
                font.capitalization: Font.MixedCase
                onClicked: {
                    switchDialog.confirmed = false
                    switchDialog.close()
                }
            }
            FilledButton {
                objectName: "demoSwitchConfirm"
                font.capitalization: Font.MixedCase
                iconName: "logout"
                // A button reads "&" as the mark of a shortcut letter; the label shows it as written.
                text: session.texts.switchConfirm.replace(/&/g, "&&")
                onClicked: {
                    switchDialog.confirmed = true
                    switchDialog.close()
                }
            }
        }
    }

    Dialog {
        id: welcome
        objectName: "demoWelcomeDialog"
        parent: Overlay.overlay
        anchors.centerIn: parent
        width: Math.min(440, page.width - 48)
        modal: true
        Overlay.modal: ModalBackdrop {}
        focus: true
        // A press outside or Escape closes it as Explore does. Home opens only once the dialog has
        // finished closing: leaving the page while its exit transition runs would leave the modal dim over
        // home for that time, taking the first clicks.
        closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutside
        visible: session.welcomeDialogOpen
        onClosed: session.closeWelcome()
        header: RowLayout {
            spacing: 10
            AppIcon {
                Layout.leftMargin: 24
                Layout.topMargin: 22
                name: "visibility"
                size: 24
                color: Shell.theme.scheme.primary
            }
            Label {
                objectName: "demoWelcomeTitle"
                Layout.fillWidth: true
                Layout.topMargin: 22
                Layout.rightMargin: 24
                text: session.texts.welcomeTitle
                font.pixelSize: 18
                font.weight: Font.Bold
                wrapMode: Text.Wrap
            }
        }
        contentItem: Label {
            text: session.texts.welcomeBody
            wrapMode: Text.Wrap
            color: Shell.theme.colors.textSecondary
            // Explore is the only way on: Enter and Return take it.
            focus: true
            Keys.onReturnPressed: welcome.close()
            Keys.onEnterPressed: welcome.close()
        }
        footer: DialogButtonBox {
            FilledButton {
                objectName: "demoWelcomeExplore"
                font.capitalization: Font.MixedCase
                text: session.texts.explore
                onClicked: welcome.close()
            }
        }
    }
}
