import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import TarvoApp

// The account settings screen of "/account". Layout only; AccountSettingsPageState holds the behaviour.
Page {
    id: page
    objectName: "accountSettingsPage"
    property var routeParams: ({})
    readonly property var texts: account.texts

    AccountSettingsPageState {
        id: account
        objectName: "accountSettingsPageState"
        deletionRunning: deletion.running
        onAccountDeletionRequested: deletion.begin()
        onNicknameReplaced: {
            nicknameField.text = account.nickname
            nicknameField.cursorPosition = nicknameField.text.length
        }
        onPasswordFieldsCleared: {
            currentPassword.text = ""
            newPassword.text = ""
            confirmPassword.text = ""
        }
    }

    // The two deletion dialogs and the calls behind them.
    AccountDeletionFlow {
        id: deletion
        objectName: "accountDeletionFlow"
    }

    // A titled card of the list.
    component Card: Rectangle {
        id: card
        property string title
        default property alias content: body.data
        Layout.fillWidth: true
        implicitHeight: column.implicitHeight + 28
        radius: 12
        color: Shell.theme.colors.cardBackground
        border.color: Shell.theme.colors.cardBorder
        ColumnLayout {
            id: column
            x: 14
            y: 14
            width: parent.width - 28
            spacing: 12
            Label {
                text: card.title
                font.pixelSize: 16
                font.bold: true
                color: Shell.theme.colors.textPrimary
                Layout.fillWidth: true
                wrapMode: Text.Wrap
            }
            ColumnLayout {
                id: body
                Layout.fillWidth: true
                spacing: 10
            }
        }
    }

    // The thin bar of a card while the profile loads, and its text when the profile failed.
    component ProfileState: ColumnLayout {
        property string failedText
        Layout.fillWidth: true
        visible: account.profileLoading || account.profileFailed
        ProgressBar {
            visible: account.profileLoading
            indeterminate: true
            Layout.fillWidth: true
            Layout.preferredHeight: 2
        }
        Label {
            objectName: "profileFailedText"
            visible: account.profileFailed
            text: parent.failedText
            color: Shell.theme.scheme.error
            wrapMode: Text.Wrap
            Layout.fillWidth: true
        }
    }

    // A label in a column 120 pixels wide and its value, aligned to the top.
    component KeyValueRow: RowLayout {
        property string key
        property string value
        property string valueName
        Layout.fillWidth: true
        spacing: 8
        Label {
            text: parent.key
            Layout.preferredWidth: 120
            Layout.alignment: Qt.AlignTop
            font.weight: Font.DemiBold
            color: Shell.theme.colors.textSecondary
            wrapMode: Text.Wrap
        }
        Label {
            objectName: parent.valueName
            text: parent.value
            Layout.fillWidth: true
            Layout.alignment: Qt.AlignTop
            color: Shell.theme.colors.textPrimary
            wrapMode: Text.Wrap
        }
    }

    component PasswordField: TextField {
        Layout.fillWidth: true
        echoMode: TextInput.Password
        passwordCharacter: "\u2022"
        selectByMouse: true
    }

    header: ToolBar {
        Material.elevation: 0
        RowLayout {
            anchors.fill: parent
            anchors.leftMargin: 8
            anchors.rightMargin: 8
            Item {
                visible: account.isDemo
                Layout.preferredWidth: 128
                Layout.fillHeight: true
                DemoExitButton { anchors.verticalCenter: parent.verticalCenter }
            }
            ToolButton {
                objectName: "accountBack"
                visible: !account.isDemo
                contentItem: AppIcon { name: "arrow_back"; size: 22 }
                Accessible.name: page.texts.back || ""
                ToolTip.visible: hovered
                ToolTip.text: page.texts.back || ""
                onClicked: account.goBack()
            }
            Label {
                objectName: "accountTitle"
                Layout.fillWidth: true
                Layout.leftMargin: 8
                text: page.texts.title || ""
                font.pixelSize: 20
                font.weight: Font.Medium
                elide: Text.ElideRight
                color: Shell.theme.scheme.onSurface
            }
        }
    }

    ScrollView {
        id: scroll
        objectName: "accountScroll"
        anchors.fill: parent
        contentWidth: availableWidth
        // The page takes its width from the window; its content must not ask for one.
        implicitWidth: 0

        ColumnLayout {
            id: list
            width: Math.min(scroll.availableWidth - 32, 600)
            x: (scroll.availableWidth - width) / 2
            spacing: 12

            Item { Layout.preferredHeight: 4 }

            PageErrorLine { pageState: account; Layout.fillWidth: true }

            DemoModeBanner { Layout.fillWidth: true }

            Card {
                objectName: "accountCard"
                title: page.texts.accountCard || ""
                ProfileState { failedText: page.texts.accountError || "" }
                ColumnLayout {
                    visible: account.hasProfile
                    Layout.fillWidth: true
                    spacing: 10
                    Label {
                        text: page.texts.nickname || ""
                        font.weight: Font.DemiBold
                        color: Shell.theme.colors.textSecondary
                    }
                    TextField {
                        id: nicknameField
                        objectName: "nicknameField"
                        Layout.fillWidth: true
                        placeholderText: page.texts.nicknameHint || ""
                        selectByMouse: true
                        onTextEdited: {
                            const kept = account.editNickname(text)
                            if (kept !== text) {
                                text = kept
                                cursorPosition = kept.length
                            }
                        }
                    }
                    Label {
                        text: page.texts.nicknameFallback || ""
                        font.pixelSize: 12
                        color: Shell.theme.colors.textSecondary
                        wrapMode: Text.Wrap
                        Layout.fillWidth: true
                    }
                    RowLayout {
                        Layout.fillWidth: true
                        spacing: 8
                        FilledButton {
                            objectName: "saveNicknameButton"
                            Layout.fillWidth: true
                            Layout.preferredWidth: 1
                            iconName: "save"
                            font.capitalization: Font.MixedCase
                            text: account.nicknameSaving ? (page.texts.saving || "") : (page.texts.saveNickname || "")
                            enabled: !account.nicknameSaving
                            onClicked: account.saveNickname()
                        }
                        OutlinedIconButton {
                            objectName: "removeNicknameButton"
                            Layout.fillWidth: true
                            Layout.preferredWidth: 1
                            centered: true
                            iconName: "close"
                            label: page.texts.removeNickname || ""
                            enabled: !account.nicknameSaving
                            onClicked: account.removeNickname()
                        }
                    }
                    KeyValueRow {
                        key: page.texts.email || ""
                        value: account.emailText
                        valueName: "accountEmail"
                    }
                    KeyValueRow {
                        key: page.texts.signInMethods || ""
                        value: account.signInMethodsText
                        valueName: "accountSignInMethods"
                    }
                    KeyValueRow {
                        key: page.texts.joined || ""
                        value: account.joinedText
                        valueName: "accountJoined"
                    }
                }
            }

            Card {
                objectName: "securityCard"
                title: page.texts.securityCard || ""
                ProfileState { failedText: page.texts.securityError || "" }
                Label {
                    objectName: "socialLoginText"
                    visible: account.hasProfile && !account.hasPasswordProvider
                    text: page.texts.socialOnly || ""
                    color: Shell.theme.colors.textSecondary
                    wrapMode: Text.Wrap
                    Layout.fillWidth: true
                }
                ColumnLayout {
                    visible: account.hasProfile && account.hasPasswordProvider
                    Layout.fillWidth: true
                    spacing: 10
                    FieldCaption {
                        objectName: "currentPasswordCaption"
                        Layout.fillWidth: true
                        text: page.texts.currentPassword || ""
                    }
                    PasswordField {
                        id: currentPassword
                        objectName: "currentPasswordField"
                        Layout.topMargin: -8
                        placeholderText: page.texts.currentPassword || ""
                        Accessible.name: placeholderText
                    }
                    FieldCaption {
                        objectName: "newPasswordCaption"
                        Layout.fillWidth: true
                        text: page.texts.newPassword || ""
                    }
                    PasswordField {
                        id: newPassword
                        objectName: "newPasswordField"
                        Layout.topMargin: -8
                        placeholderText: page.texts.newPassword || ""
                        Accessible.name: placeholderText
                    }
                    FieldCaption {
                        objectName: "confirmPasswordCaption"
                        Layout.fillWidth: true
                        text: page.texts.confirmPassword || ""
                    }
                    PasswordField {
                        id: confirmPassword
                        objectName: "confirmPasswordField"
                        Layout.topMargin: -8
                        placeholderText: page.texts.confirmPassword || ""
                        Accessible.name: placeholderText
                    }
                    FilledButton {
                        objectName: "changePasswordButton"
                        Layout.fillWidth: true
                        font.capitalization: Font.MixedCase
                        text: account.passwordChanging ? (page.texts.updating || "") : (page.texts.changePassword || "")
                        enabled: !account.passwordChanging
                        onClicked: account.changePassword(currentPassword.text, newPassword.text, confirmPassword.text)
                    }
                }
            }

            Card {
                objectName: "connectionCard"
                title: page.texts.connectionCard || ""
                ProfileState { failedText: page.texts.connectionError || "" }
                RowLayout {
                    objectName: "googleConnectedRow"
                    visible: account.hasProfile && account.googleLinked
                    spacing: 8
                    AppIcon { name: "check_circle"; size: 20; color: Shell.theme.dark ? "#81C784" : "#2E7D32" }
                    Label {
                        text: page.texts.googleConnected || ""
                        color: Shell.theme.colors.textPrimary
                    }
                }
                OutlinedIconButton {
                    objectName: "linkGoogleButton"
                    visible: account.hasProfile && !account.googleLinked
                    Layout.fillWidth: true
                    centered: true
                    iconName: "link"
                    label: account.googleLinking ? (page.texts.linking || "") : (page.texts.linkGoogle || "")
                    enabled: !account.googleLinking
                    onClicked: account.linkGoogle()
                }
            }

            Card {
                objectName: "integrationsCard"
                title: page.texts.integrationsCard || ""
                Label {
                    text: page.texts.integrationsText || ""
                    font.pixelSize: 12
                    color: Shell.theme.colors.textSecondary
                    wrapMode: Text.Wrap
                    Layout.fillWidth: true
                }
                OutlinedIconButton {
                    id: integrationsButton
                    objectName: "openIntegrationsButton"
                    Layout.fillWidth: true
                    centered: true
                    iconName: "sync"
                    label: page.texts.openIntegrations || ""
                    onClicked: account.openIntegrations()
                    Rectangle {
                        objectName: "integrationsReconnectBadge"
                        visible: account.calendarNeedsReconnect
                        width: 10
                        height: 10
                        radius: 5
                        color: Shell.theme.dark ? "#FFD54F" : "#FF8F00"
                        anchors.top: parent.top
                        anchors.right: parent.right
                        anchors.topMargin: 4
                        anchors.rightMargin: 4
                    }
                }
            }

            Card {
                objectName: "legalCard"
                title: page.texts.legalCard || ""
                OutlinedIconButton {
                    objectName: "termsButton"
                    Layout.fillWidth: true
                    centered: true
                    iconName: "description"
                    label: page.texts.terms || ""
                    onClicked: account.openLegal("terms")
                }
                OutlinedIconButton {
                    objectName: "privacyButton"
                    Layout.fillWidth: true
                    centered: true
                    iconName: "privacy_tip"
                    label: page.texts.privacy || ""
                    onClicked: account.openLegal("privacy")
                }
            }

            Card {
                objectName: "dangerCard"
                title: page.texts.dangerCard || ""
                Label {
                    text: page.texts.dangerText || ""
                    font.pixelSize: 13
                    color: Shell.theme.scheme.error
                    wrapMode: Text.Wrap
                    Layout.fillWidth: true
                }
                OutlinedIconButton {
                    objectName: "requestDeletionButton"
                    Layout.fillWidth: true
                    centered: true
                    accent: Shell.theme.scheme.error
                    iconName: "delete"
                    label: account.deletionRunning ? (page.texts.processing || "") : (page.texts.requestDeletion || "")
                    enabled: !account.deletionRunning
                    onClicked: account.requestAccountDeletion()
                }
            }

            Button {
                objectName: "signOutButton"
                Layout.fillWidth: true
                Layout.topMargin: 4
                flat: false
                font.capitalization: Font.MixedCase
                text: account.signingOut ? (page.texts.signingOut || "") : (page.texts.signOut || "")
                enabled: !account.signingOut
                onClicked: account.signOut()
                // A tonal fill drawn as a plain rectangle (the style's fill needs a GPU scene graph).
                contentItem: Label {
                    text: parent.text
                    font: parent.font
                    horizontalAlignment: Text.AlignHCenter
                    verticalAlignment: Text.AlignVCenter
                    color: parent.enabled ? Shell.theme.scheme.onSecondaryContainer : Shell.theme.colors.textHint
                }
                background: Rectangle {
                    implicitHeight: 44
                    radius: 22
                    color: Qt.darker(Shell.theme.scheme.secondaryContainer, parent.down ? 1.1 : 1.0)
                }
            }

            Item { Layout.preferredHeight: 16 }
        }
    }
}
