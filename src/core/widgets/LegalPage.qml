import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import TarvoApp
import TarvoWebView

// The in-app viewer of one website page, pushed over the current screen with
//   Shell.router.openPage("LegalPage", {url: address, title: text})
// The bar shows the title and a back control that closes the viewer; the body shows the page with a
// progress indicator while it downloads, or the failure's text.
Page {
    id: page
    property var routeParams: ({})
    title: legalState.title

    LegalPageState {
        id: legalState
        url: page.routeParams.url !== undefined ? String(page.routeParams.url) : ""
        title: page.routeParams.title !== undefined ? String(page.routeParams.title) : ""
    }

    header: ToolBar {
        Material.elevation: 0
        RowLayout {
            anchors.fill: parent
            anchors.leftMargin: 4
            anchors.rightMargin: 16
            spacing: 4
            ToolButton {
                objectName: "legalBackButton"
                Accessible.name: Shell.isKorean ? "뒤로" : "Back"
                contentItem: AppIcon { name: "arrow_back"; size: 22 }
                onClicked: Shell.router.pop()
            }
            Label {
                objectName: "legalTitle"
                Layout.fillWidth: true
                text: legalState.title
                font.pixelSize: 18
                font.weight: Font.Medium
                elide: Text.ElideRight
                color: Shell.theme.scheme.onSurface
            }
        }
    }

    Loader {
        id: webLoader
        anchors.fill: parent
        active: !legalState.hasError && legalState.contentSerial > 0
        sourceComponent: Component {
            LegalWebView { viewer: legalState }
        }
    }

    BusyIndicator {
        objectName: "legalProgress"
        anchors.centerIn: parent
        running: legalState.loading && !legalState.hasError
        visible: running
    }

    Label {
        objectName: "legalError"
        visible: legalState.hasError
        anchors.centerIn: parent
        width: Math.min(parent.width - 48, 560)
        horizontalAlignment: Text.AlignHCenter
        wrapMode: Text.Wrap
        text: legalState.errorText
        font.pixelSize: 14
        color: Shell.theme.colors.textSecondary
    }
}
