import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import TarvoApp

// Step 1 of the account deletion over its DeleteStep1Model: the confirmation word, then the current
// password or a browser re-authentication. Not dismissed by a press outside.
Dialog {
    id: dialog
    objectName: "deleteStep1Popup"
    property DeleteStep1Model model

    modal: true

    Overlay.modal: ModalBackdrop {}
    parent: Overlay.overlay
    anchors.centerIn: parent
    width: Math.min(parent ? parent.width - 32 : 400, 400)
    closePolicy: Popup.NoAutoClose
    title: model ? model.title : ""
    header: DialogTitle { text: dialog.title }
    background: Rectangle {
        color: Shell.theme.scheme.surface
        radius: 16
        border.width: 1
        border.color: Shell.theme.colors.inputBorder
    }
    // Cleared before it shows, so nothing typed during the opening transition is lost.
    onAboutToShow: {
        confirmation.text = ""
        password.text = ""
        confirmation.forceActiveFocus()
    }

    contentItem: ColumnLayout {
        objectName: "deleteStep1Dialog"
        spacing: 8
        Label {
            Layout.fillWidth: true
            wrapMode: Text.Wrap
            text: dialog.model ? dialog.model.prompt : ""
            color: Shell.theme.colors.textPrimary
        }
        Label {
            Layout.topMargin: 4
            text: dialog.model ? dialog.model.confirmationLabel : ""
            font.pixelSize: 12
            color: Shell.theme.colors.textSecondary
        }
        TextField {
            id: confirmation
            objectName: "deleteConfirmationField"
            Layout.fillWidth: true
            onTextChanged: if (dialog.model) dialog.model.setConfirmation(text)
        }
        Label {
            Layout.topMargin: 4
            visible: password.visible
            text: dialog.model ? dialog.model.passwordLabel : ""
            font.pixelSize: 12
            color: Shell.theme.colors.textSecondary
        }
        TextField {
            id: password
            objectName: "deletePasswordField"
            Layout.fillWidth: true
            visible: dialog.model !== null && dialog.model.hasPassword
            echoMode: TextInput.Password
            passwordCharacter: "•"
            onTextChanged: if (dialog.model) dialog.model.setPassword(text)
            onAccepted: if (dialog.model) dialog.model.submit()
        }
        Label {
            objectName: "deleteIdentityLine"
            Layout.fillWidth: true
            visible: dialog.model !== null && !dialog.model.hasPassword
            wrapMode: Text.Wrap
            text: dialog.model ? dialog.model.identityText : ""
            color: Shell.theme.colors.textPrimary
        }
        Button {
            id: verifyButton
            objectName: "deleteVerifyButton"
            Layout.fillWidth: true
            visible: dialog.model !== null && !dialog.model.hasPassword && !dialog.model.verified
            enabled: dialog.model !== null && dialog.model.verifyEnabled
            contentItem: Item {
                implicitWidth: verifyRow.implicitWidth
                implicitHeight: verifyRow.implicitHeight
                Row {
                    id: verifyRow
                    anchors.centerIn: parent
                    opacity: verifyButton.enabled ? 1 : 0.45
                    spacing: 8
                    AppIcon {
                        anchors.verticalCenter: parent.verticalCenter
                        visible: dialog.model !== null && dialog.model.googleLinked
                        name: "login"
                        size: 18
                        color: Shell.theme.scheme.onSurface
                    }
                    Image {
                        anchors.verticalCenter: parent.verticalCenter
                        visible: dialog.model !== null && !dialog.model.googleLinked
                        source: Shell.theme.dark ? "apple_mark_white.svg" : "apple_mark_black.svg"
                        sourceSize: Qt.size(18, 18)
                    }
                    Label {
                        anchors.verticalCenter: parent.verticalCenter
                        text: dialog.model ? dialog.model.verifyText : ""
                        color: Shell.theme.scheme.onSurface
                    }
                }
            }
            background: Rectangle {
                radius: 4
                color: "transparent"
                border.color: Shell.theme.colors.cardBorder
            }
            onClicked: dialog.model.verify()
        }
        Label {
            objectName: "deleteStep1Error"
            Layout.fillWidth: true
            visible: text.length > 0
            wrapMode: Text.Wrap
            text: dialog.model ? dialog.model.error : ""
            font.pixelSize: 13
            color: Shell.theme.scheme.error
        }
    }

    footer: RowLayout {
        spacing: 4
        Item { Layout.fillWidth: true }
        Button {
            objectName: "deleteStep1Cancel"
            flat: true
            text: dialog.model ? dialog.model.cancelText : ""
            font.capitalization: Font.MixedCase
            enabled: dialog.model !== null && !dialog.model.busy
            onClicked: dialog.model.cancel()
        }
        FilledButton {
            objectName: "deleteStep1Next"
            Layout.rightMargin: 12
            text: dialog.model ? dialog.model.nextText : ""
            font.capitalization: Font.MixedCase
            fillColor: Shell.theme.scheme.error
            textOnFillColor: Shell.theme.scheme.onError
            enabled: dialog.model !== null && dialog.model.canProceed
            onClicked: dialog.model.submit()
        }
    }
}
