import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import TarvoApp

// The banner shown while the Google Calendar export needs a reconnect (the owner binds `visible` to
// that flag): what happened, what it means, and a full-width button to the integrations screen.
Rectangle {
    id: banner
    property bool isKorean: Shell.isKorean

    // Amber 300 on the dark theme, amber 800 on the light one.
    readonly property color warning: Shell.theme.dark ? "#FFD54F" : "#FF8F00"

    objectName: "googleCalendarReconnectBanner"
    implicitHeight: column.implicitHeight + 28
    radius: 14
    color: Qt.alpha(warning, Shell.theme.dark ? 0.12 : 0.08)
    border.color: Qt.alpha(warning, 0.35)

    ColumnLayout {
        id: column
        anchors.fill: parent
        anchors.margins: 14
        spacing: 8

        RowLayout {
            spacing: 10
            AppIcon {
                name: "sync_problem"
                size: 22
                color: banner.warning
            }
            Label {
                Layout.fillWidth: true
                text: banner.isKorean ? "Google Calendar 연동이 끊어졌어요" : "Google Calendar connection needs attention"
                font.pixelSize: 15
                font.weight: Font.Bold
                wrapMode: Text.Wrap
                color: Shell.theme.colors.textPrimary
            }
        }
        Label {
            Layout.fillWidth: true
            text: banner.isKorean
                  ? "다시 연결하기 전까지 자동 동기화가 중단됩니다. 그동안의 변경 내역은 안전하게 대기 중이며, 재연결하면 이어서 반영됩니다."
                  : "Automatic sync is paused until you reconnect. Your changes are safely queued and will resume once you reconnect."
            font.pixelSize: 13
            wrapMode: Text.Wrap
            color: Shell.theme.colors.textSecondary
        }
        Button {
            id: reconnect
            objectName: "reconnectButton"
            Layout.fillWidth: true
            text: banner.isKorean ? "지금 다시 연결하기 →" : "Reconnect now →"
            contentItem: RowLayout {
                spacing: 8
                Item { Layout.fillWidth: true }
                AppIcon { name: "link"; size: 18; color: banner.warning }
                Label {
                    text: reconnect.text
                    color: banner.warning
                    font.weight: Font.DemiBold
                }
                Item { Layout.fillWidth: true }
            }
            background: Rectangle {
                radius: 8
                color: reconnect.down ? Qt.alpha(banner.warning, 0.12) : "transparent"
                border.color: banner.warning
            }
            onClicked: Shell.router.push("/integrations")
        }
    }
}
