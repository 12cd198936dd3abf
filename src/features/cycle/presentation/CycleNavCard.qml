import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import TarvoApp

// The navigation card of the cycle, plan and review screens: previous and next buttons around the shown
// cycle's title, its date range and the current week's label.
//   CycleNavCard { nav: pageState.nav; onMoved: (d) => pageState.moveCycle(d) }
Rectangle {
    id: card
    objectName: "cycleNavCard"
    property var nav: null
    signal moved(int delta)

    implicitHeight: 64
    radius: 12
    color: Shell.theme.colors.cardBackground
    border.color: Shell.theme.colors.cardBorder

    RowLayout {
        anchors.fill: parent
        anchors.leftMargin: 4
        anchors.rightMargin: 4
        ToolButton {
            objectName: "previousCycleButton"
            contentItem: AppIcon { name: "chevron_left"; color: Shell.theme.colors.textPrimary }
            ToolTip.visible: hovered
            ToolTip.text: Shell.isKorean ? "이전 사이클" : "Previous cycle"
            onClicked: card.moved(-1)
        }
        ColumnLayout {
            Layout.fillWidth: true
            spacing: 2
            Label {
                objectName: "cycleTitle"
                // Filling the width lets the column grow: a layout whose children all keep their
                // preferred width never grows past it, which left the title off the card's centre.
                Layout.fillWidth: true
                horizontalAlignment: Text.AlignHCenter
                elide: Text.ElideRight
                text: card.nav ? card.nav.title : ""
                font.pixelSize: 16
                font.bold: true
                color: Shell.theme.colors.textPrimary
            }
            RowLayout {
                Layout.alignment: Qt.AlignHCenter
                spacing: 8
                Label {
                    objectName: "cycleRange"
                    text: card.nav ? card.nav.range : ""
                    font.pixelSize: 12
                    color: Shell.theme.colors.textSecondary
                }
                Rectangle {
                    visible: card.nav !== null && card.nav.weekLabel !== ""
                    radius: 8
                    color: Qt.rgba(0.31, 0.27, 0.9, 0.14)
                    implicitWidth: weekText.implicitWidth + 12
                    implicitHeight: weekText.implicitHeight + 4
                    Label {
                        id: weekText
                        objectName: "cycleWeekLabel"
                        anchors.centerIn: parent
                        text: card.nav ? card.nav.weekLabel : ""
                        font.pixelSize: 11
                        font.bold: true
                        color: "#4F46E5"
                    }
                }
            }
        }
        ToolButton {
            objectName: "nextCycleButton"
            contentItem: AppIcon { name: "chevron_right"; color: Shell.theme.colors.textPrimary }
            ToolTip.visible: hovered
            ToolTip.text: Shell.isKorean ? "다음 사이클" : "Next cycle"
            onClicked: card.moved(1)
        }
    }
}
