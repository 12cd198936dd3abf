import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import TarvoApp

// The integrations screen of "/integrations": the Google Calendar export switch, "Sync today's blocks
// now", and the Apple Calendar card (coming soon). Layout only; IntegrationsPageState holds the behaviour.
Page {
    id: page
    objectName: "integrationsPage"
    property var routeParams: ({})

    IntegrationsPageState {
        id: integrations
        objectName: "integrationsPageState"
    }

    header: ToolBar {
        Material.elevation: 0
        RowLayout {
            anchors.fill: parent
            anchors.leftMargin: 8
            anchors.rightMargin: 8
            ToolButton {
                objectName: "integrationsBack"
                visible: Shell.router !== null && Shell.router.canPop
                contentItem: AppIcon { name: "arrow_back"; size: 22 }
                Accessible.name: integrations.isKorean ? "뒤로" : "Back"
                onClicked: Shell.router.pop()
            }
            Label {
                objectName: "integrationsTitle"
                Layout.fillWidth: true
                Layout.leftMargin: 8
                text: integrations.texts.title || ""
                font.pixelSize: 20
                font.weight: Font.Medium
                elide: Text.ElideRight
                color: Shell.theme.scheme.onSurface
            }
        }
    }

    ScrollView {
        id: scroll
        anchors.fill: parent
        contentWidth: availableWidth
        // The page takes its width from the window; its content must not ask for one.
        implicitWidth: 0

        ColumnLayout {
            x: 16
            width: scroll.availableWidth - 32
            spacing: 14

            Item { Layout.preferredHeight: 4 }

            PageErrorLine { pageState: integrations; Layout.fillWidth: true }

            Rectangle {
                objectName: "integrationsDemoNotice"
                visible: integrations.isDemo
                Layout.fillWidth: true
                implicitHeight: demoText.implicitHeight + 28
                radius: 12
                color: Shell.theme.scheme.errorContainer
                Label {
                    id: demoText
                    anchors.fill: parent
                    anchors.margins: 14
                    text: integrations.texts.demoNotice || ""
                    wrapMode: Text.Wrap
                    color: Shell.theme.scheme.onErrorContainer
                }
            }

            Rectangle {
                objectName: "googleCalendarCard"
                Layout.fillWidth: true
                implicitHeight: googleColumn.implicitHeight + 32
                radius: 14
                color: Shell.theme.colors.cardBackground
                border.color: Shell.theme.colors.cardBorder

                ColumnLayout {
                    id: googleColumn
                    anchors.fill: parent
                    anchors.margins: 16
                    spacing: 10

                    RowLayout {
                        spacing: 12
                        AppIcon { name: "calendar_month"; size: 24; color: Shell.theme.scheme.primary }
                        Label {
                            Layout.fillWidth: true
                            text: "Google Calendar"
                            font.pixelSize: 16
                            font.weight: Font.DemiBold
                            color: Shell.theme.colors.textPrimary
                        }
                        Switch {
                            id: googleSwitch
                            objectName: "googleCalendarSwitch"
                            enabled: integrations.switchEnabled
                            checked: integrations.connected
                            Accessible.name: "Google Calendar"
                            onToggled: integrations.toggleGoogleCalendar(checked)
                            // A toggle breaks the binding; the switch always shows the state again.
                            Connections {
                                target: integrations
                                function onChanged() { googleSwitch.checked = integrations.connected }
                            }
                        }
                    }
                    Label {
                        Layout.fillWidth: true
                        text: integrations.texts.googleDescription || ""
                        wrapMode: Text.Wrap
                        font.pixelSize: 13
                        color: Shell.theme.colors.textSecondary
                    }
                    Label {
                        objectName: "backgroundProblemText"
                        Layout.fillWidth: true
                        visible: integrations.backgroundProblem !== ""
                        text: integrations.backgroundProblem
                        wrapMode: Text.Wrap
                        font.pixelSize: 13
                        color: Shell.theme.scheme.error
                    }
                    ProgressBar {
                        objectName: "integrationsBusyBar"
                        visible: integrations.busy
                        indeterminate: true
                        Layout.fillWidth: true
                        Layout.preferredHeight: 2
                    }
                    OutlinedIconButton {
                        objectName: "googleCalendarReconnectButton"
                        visible: integrations.canReconnect
                        iconName: "link"
                        label: integrations.texts.reconnect || ""
                        onClicked: integrations.toggleGoogleCalendar(true)
                    }
                    Item {
                        Layout.fillWidth: true
                        implicitHeight: syncButton.implicitHeight
                        OutlinedIconButton {
                            id: syncButton
                            objectName: "syncTodayButton"
                            visible: !integrations.syncing
                            enabled: integrations.canSyncToday
                            iconName: "sync"
                            label: integrations.texts.syncToday || ""
                            onClicked: integrations.syncTodayBlocksNow()
                        }
                        BusyIndicator {
                            objectName: "syncTodayProgress"
                            visible: integrations.syncing
                            running: visible
                            width: 28
                            height: 28
                        }
                    }
                }
            }

            Rectangle {
                objectName: "appleCalendarCard"
                Layout.fillWidth: true
                implicitHeight: appleColumn.implicitHeight + 32
                radius: 14
                color: Shell.theme.colors.cardBackground
                border.color: Shell.theme.colors.cardBorder

                ColumnLayout {
                    id: appleColumn
                    anchors.fill: parent
                    anchors.margins: 16
                    spacing: 10
                    RowLayout {
                        spacing: 12
                        AppIcon { name: "calendar_month"; size: 24; color: Shell.theme.colors.textSecondary }
                        Label {
                            Layout.fillWidth: true
                            text: "Apple Calendar"
                            font.pixelSize: 16
                            font.weight: Font.DemiBold
                            color: Shell.theme.colors.textPrimary
                        }
                        Switch {
                            objectName: "appleCalendarSwitch"
                            checked: false
                            enabled: false
                            Accessible.name: "Apple Calendar"
                        }
                    }
                    Label {
                        Layout.fillWidth: true
                        text: integrations.texts.comingSoon || ""
                        wrapMode: Text.Wrap
                        font.pixelSize: 13
                        color: Shell.theme.colors.textSecondary
                    }
                }
            }

            Item { Layout.preferredHeight: 16 }
        }
    }
}
