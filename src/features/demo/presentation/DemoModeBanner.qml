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
        width: parent.width
        implicitHeight: content.implicitHeight + 24
        radius: 8
        color: Qt.rgba(Shell.theme.scheme.primaryContainer.r, Shell.theme.scheme.primaryContainer.g,
                       Shell.theme.scheme.primaryContainer.b, 0.45)
        border.width: 1
        border.color: Qt.rgba(Shell.theme.scheme.primary.r, Shell.theme.scheme.primary.g,
                              Shell.theme.scheme.primary.b, 0.25)
        RowLayout {
            id: content
            anchors.fill: parent
            anchors.margins: 12
            spacing: 10
            AppIcon {
                name: "visibility"
                size: 20
                color: Shell.theme.scheme.primary
            }
            Label {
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
                objectName: "demoBannerButton"
                flat: true
                font.capitalization: Font.MixedCase
                text: DemoShell.view ? DemoShell.view.createPlannerLabel : ""
                onClicked: DemoShell.view.requestLeave(true)
            }
        }
    }
}
