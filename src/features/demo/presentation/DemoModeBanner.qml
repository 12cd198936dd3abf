import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import TarvoApp

// The demo notice panel at the top of a page's content: nothing (zero size) outside demo mode; in demo
// mode the read-only notice and a "내 플래너 만들기" / "Create Planner" button that leads to sign-up.
//   DemoModeBanner { Layout.fillWidth: true }
Item {
    id: banner
    objectName: "demoModeBanner"
    readonly property bool active: DemoShell.view !== null && DemoShell.view.demoReadOnly

    visible: active
    implicitHeight: active ? panel.implicitHeight + 14 : 0

    Rectangle {
        id: panel
        // The notice stands beside the button while it takes at most two lines there; in a narrower window
        // the button goes under it, so the notice keeps lines of a readable length (five short lines at 390 px
        // otherwise).
        readonly property real besideWidth: width - 2 * content.anchors.margins - icon.size - button.implicitWidth
                                            - 2 * content.columnSpacing
        readonly property bool stacked: noticeMetrics.advanceWidth > 2 * besideWidth

        width: parent.width
        implicitHeight: content.implicitHeight + 24
        radius: 8
        color: Qt.rgba(Shell.theme.scheme.primaryContainer.r, Shell.theme.scheme.primaryContainer.g,
                       Shell.theme.scheme.primaryContainer.b, 0.45)
        border.width: 1
        border.color: Qt.rgba(Shell.theme.scheme.primary.r, Shell.theme.scheme.primary.g,
                              Shell.theme.scheme.primary.b, 0.25)
        TextMetrics {
            id: noticeMetrics
            font: notice.font
            text: notice.text
        }
        GridLayout {
            id: content
            anchors.fill: parent
            anchors.margins: 12
            columns: panel.stacked ? 2 : 3
            columnSpacing: 10
            rowSpacing: 0
            AppIcon {
                id: icon
                Layout.alignment: panel.stacked ? Qt.AlignTop : Qt.AlignVCenter
                name: "visibility"
                size: 20
                color: Shell.theme.scheme.primary
            }
            Label {
                id: notice
                objectName: "demoBannerText"
                Layout.fillWidth: true
                text: DemoShell.view ? DemoShell.view.bannerText : ""
                wrapMode: Text.Wrap
                // 12.5 px: a pixel size takes whole pixels only, a point size is converted at the screen's
                // logical density.
                font.pointSize: 12.5 * 72 / (Screen.logicalPixelDensity > 0 ? Screen.logicalPixelDensity * 25.4 : 96)
                font.weight: Font.DemiBold
                lineHeight: 1.4
                color: Shell.theme.colors.textPrimary
            }
            Button {
                id: button
                objectName: "demoBannerButton"
                Layout.columnSpan: panel.stacked ? 2 : 1
                Layout.alignment: Qt.AlignRight | Qt.AlignVCenter
                flat: true
                font.capitalization: Font.MixedCase
                text: DemoShell.view ? DemoShell.view.createPlannerLabel : ""
                onClicked: DemoShell.view.requestLeave(true)
            }
        }
    }
}
