import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import TarvoApp

// Shown while the backend (Firebase) has not started: how to configure this build, and the last
// start-up error. English only; it does not follow the language setting and has no buttons.
Page {
    id: page
    property var routeParams: ({})

    FirebaseSetupPageState { id: setup }
    Component.onCompleted: setup.load()

    header: ToolBar {
        Material.elevation: 0
        Label {
            anchors.verticalCenter: parent.verticalCenter
            x: 16
            text: "Firebase Setup Required"
            font.pixelSize: 20
            font.weight: Font.Medium
            color: Shell.theme.scheme.onSurface
        }
    }

    ScrollView {
        id: scroll
        anchors.fill: parent
        contentWidth: availableWidth

        ColumnLayout {
            // Long lines are hard to read: the text keeps a comfortable width on wide windows.
            width: Math.min(scroll.availableWidth, 880)
            x: (scroll.availableWidth - width) / 2
            spacing: 12

            Item { Layout.preferredHeight: 12 }

            Label {
                Layout.fillWidth: true
                Layout.leftMargin: 24
                Layout.rightMargin: 24
                wrapMode: Text.Wrap
                font.pixelSize: 15
                color: Shell.theme.colors.textPrimary
                text: "Firebase is not connected yet. Generate the platform configuration for your Firebase "
                      + "project and save it as this build's backend settings file, " + setup.settingsFile
                      + " (the first two commands), or start the local backend together with the app "
                      + "(the third command). Then start the app again."
            }

            Repeater {
                model: setup.commands
                delegate: Rectangle {
                    required property string modelData
                    Layout.fillWidth: true
                    Layout.leftMargin: 24
                    Layout.rightMargin: 24
                    implicitHeight: command.implicitHeight + 20
                    radius: 8
                    color: Shell.theme.scheme.surfaceContainerHigh
                    border.color: Shell.theme.colors.cardBorder

                    TextEdit {
                        id: command
                        objectName: "setupCommand"
                        anchors.fill: parent
                        anchors.margins: 10
                        readOnly: true
                        selectByMouse: true
                        wrapMode: TextEdit.WrapAnywhere
                        text: modelData
                        font.family: "Noto Sans Mono CJK KR"
                        font.pixelSize: 13
                        color: Shell.theme.scheme.onSurface
                        selectionColor: Shell.theme.scheme.primary
                        selectedTextColor: Shell.theme.scheme.onPrimary
                    }
                }
            }

            Label {
                objectName: "lastError"
                visible: setup.hasError
                Layout.fillWidth: true
                Layout.leftMargin: 24
                Layout.rightMargin: 24
                wrapMode: Text.Wrap
                font.pixelSize: 14
                color: Shell.theme.scheme.error
                text: "Last error: " + setup.errorText
            }

            Item { Layout.preferredHeight: 24 }
        }
    }
}
