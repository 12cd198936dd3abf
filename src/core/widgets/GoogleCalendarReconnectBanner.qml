import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import TarvoApp

// The banner shown while the Google Calendar export needs a reconnect (the owner binds `visible` to
// that flag): what happened, what it means, and a full-width button to the integrations screen.
Rectangle {
    id: banner
    property bool isKorean: Shell.isKorean

    objectName: "googleCalendarReconnectBanner"
    implicitHeight: column.implicitHeight + 28
    radius: 14
    color: Qt.alpha("#E53935", Shell.theme.dark ? 0.16 : 0.07)
    border.color: Qt.alpha("#E53935", 0.35)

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
                color: "#E53935"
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
            objectName: "reconnectButton"
            Layout.fillWidth: true
            text: banner.isKorean ? "지금 다시 연결하기 →" : "Reconnect now →"
            highlighted: true
            onClicked: Shell.router.push("/integrations")
        }
    }
}
