import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import TarvoApp

// The sign-in and sign-up screen of "/login": e-mail and password, then Google or Apple. The back arrow
// returns to the landing page ("/").
Page {
    id: page
    property var routeParams: ({})

    LoginPageState { id: login }

    header: ToolBar {
        Material.elevation: 0
        RowLayout {
            anchors.fill: parent
            anchors.leftMargin: 8
            anchors.rightMargin: 16
            ToolButton {
                objectName: "loginBack"
                Accessible.name: Shell.isKorean ? "뒤로" : "Back"
                contentItem: AppIcon { name: "arrow_back"; size: 22 }
                onClicked: Shell.router.go("/")
            }
            Label {
                objectName: "loginTitle"
                Layout.fillWidth: true
                Layout.leftMargin: 8
                text: login.title
                font.pixelSize: 20
                font.weight: Font.Medium
                elide: Text.ElideRight
                color: Shell.theme.scheme.onSurface
            }
        }
    }

    footer: CopyrightFooter {}

    ScrollView {
        id: scroll
        anchors.fill: parent
        contentWidth: availableWidth
        // The page takes its width from the window; its content must not ask for one.
        implicitWidth: 0

        ColumnLayout {
            width: Math.min(scroll.availableWidth - 32, 420)
            x: (scroll.availableWidth - width) / 2
            spacing: 0

            Item { Layout.preferredHeight: 16 }

            Rectangle {
                id: keyringNotice
                objectName: "loginKeyringNotice"
                readonly property color warning: Shell.theme.dark ? "#FFD54F" : "#FF8F00"
                Layout.fillWidth: true
                Layout.bottomMargin: 16
                visible: login.keyringNotice !== ""
                implicitHeight: noticeColumn.implicitHeight + 24
                radius: 12
                color: Qt.alpha(warning, Shell.theme.dark ? 0.12 : 0.08)
                border.color: Qt.alpha(warning, 0.35)

                ColumnLayout {
                    id: noticeColumn
                    anchors.fill: parent
                    anchors.margins: 12
                    spacing: 8
                    RowLayout {
                        spacing: 10
                        AppIcon {
                            Layout.alignment: Qt.AlignTop
                            name: "lock"
                            size: 20
                            color: keyringNotice.warning
                        }
                        Label {
                            objectName: "loginKeyringNoticeText"
                            Layout.fillWidth: true
                            text: login.keyringNotice
                            wrapMode: Text.Wrap
                            font.pixelSize: 13
                            color: Shell.theme.colors.textPrimary
                        }
                    }
                    Button {
                        objectName: "loginRetryRemoval"
                        Layout.alignment: Qt.AlignRight
                        flat: true
                        enabled: !login.retryingRemoval
                        text: login.retryRemovalText
                        onClicked: login.retrySessionRemoval()
                    }
                }
            }

            FieldCaption {
                objectName: "loginEmailCaption"
                Layout.fillWidth: true
                text: login.emailLabel
            }
            TextField {
                id: email
                objectName: "loginEmail"
                Layout.fillWidth: true
                placeholderText: login.emailLabel
                Accessible.name: login.emailLabel
                inputMethodHints: Qt.ImhEmailCharactersOnly | Qt.ImhNoAutoUppercase
                onAccepted: password.forceActiveFocus()
            }
            FieldCaption {
                objectName: "loginPasswordCaption"
                Layout.fillWidth: true
                Layout.topMargin: 12
                text: login.passwordLabel
            }
            TextField {
                id: password
                objectName: "loginPassword"
                Layout.fillWidth: true
                placeholderText: login.passwordLabel
                Accessible.name: login.passwordLabel
                echoMode: TextInput.Password
                passwordCharacter: "\u2022"
                onAccepted: login.signUpMode ? confirmation.forceActiveFocus() : submit.clicked()
            }
            FieldCaption {
                objectName: "loginConfirmCaption"
                Layout.fillWidth: true
                Layout.topMargin: 12
                visible: login.signUpMode
                text: login.confirmLabel
            }
            TextField {
                id: confirmation
                objectName: "loginConfirm"
                Layout.fillWidth: true
                visible: login.signUpMode
                placeholderText: login.confirmLabel
                Accessible.name: login.confirmLabel
                echoMode: TextInput.Password
                passwordCharacter: "\u2022"
                onAccepted: submit.clicked()
            }
            FilledButton {
                id: submit
                objectName: "loginSubmit"
                Layout.fillWidth: true
                Layout.topMargin: 12
                enabled: !login.busy
                text: login.submitText
                onClicked: login.submit(email.text, password.text, confirmation.text)
            }
            Button {
                objectName: "loginModeSwitch"
                Layout.alignment: Qt.AlignHCenter
                Layout.topMargin: 8
                flat: true
                enabled: !login.busy
                text: login.switchText
                onClicked: {
                    confirmation.clear()
                    login.toggleMode()
                }
            }
            RowLayout {
                Layout.fillWidth: true
                Layout.topMargin: 16
                Layout.bottomMargin: 16
                spacing: 12
                Rectangle { Layout.fillWidth: true; implicitHeight: 1; color: Shell.theme.colors.cardBorder }
                Label {
                    text: login.orText
                    font.pixelSize: 12
                    color: Shell.theme.colors.textSecondary
                }
                Rectangle { Layout.fillWidth: true; implicitHeight: 1; color: Shell.theme.colors.cardBorder }
            }
            Button {
                objectName: "loginGoogle"
                Layout.fillWidth: true
                enabled: !login.busy
                flat: true
                contentItem: Item {
                    implicitWidth: googleRow.implicitWidth
                    implicitHeight: googleRow.implicitHeight
                    Row {
                        id: googleRow
                        anchors.centerIn: parent
                        spacing: 10
                        Image {
                            objectName: "loginGoogleMark"
                            anchors.verticalCenter: parent.verticalCenter
                            source: "google_mark.svg"
                            sourceSize: Qt.size(20, 20)
                        }
                        Label {
                            anchors.verticalCenter: parent.verticalCenter
                            text: login.googleText
                            color: Shell.theme.scheme.onSurface
                            font.pixelSize: 14
                        }
                    }
                }
                background: Rectangle {
                    radius: 20
                    color: "transparent"
                    border.color: Shell.theme.colors.cardBorder
                }
                onClicked: login.signInWithGoogle()
            }
            Button {
                id: apple
                objectName: "loginApple"
                Layout.fillWidth: true
                Layout.topMargin: 8
                enabled: !login.busy
                readonly property bool dark: Shell.theme.dark
                contentItem: Item {
                    implicitWidth: appleRow.implicitWidth
                    implicitHeight: appleRow.implicitHeight
                    Row {
                        id: appleRow
                        anchors.centerIn: parent
                        spacing: 8
                        Image {
                            objectName: "loginAppleMark"
                            anchors.verticalCenter: parent.verticalCenter
                            source: apple.dark ? "apple_mark_black.svg" : "apple_mark_white.svg"
                            sourceSize: Qt.size(20, 20)
                        }
                        Label {
                            anchors.verticalCenter: parent.verticalCenter
                            text: login.appleText
                            color: apple.dark ? "black" : "white"
                            font.pixelSize: 14
                        }
                    }
                }
                background: Rectangle {
                    radius: 20
                    color: apple.dark ? "white" : "black"
                    opacity: apple.enabled ? 1 : 0.5
                }
                onClicked: login.signInWithApple()
            }
            Item { Layout.preferredHeight: 16 }
        }
    }
}
