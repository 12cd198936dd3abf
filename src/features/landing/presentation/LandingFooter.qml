import QtQuick
import TarvoApp

// The landing page's footer: the terms and privacy links, a dot between them, opened in the page viewer.
Item {
    id: footer
    required property LandingPageState landing

    objectName: "landingFooter"
    width: parent ? parent.width : 0
    height: links.implicitHeight + 48

    CenteredFlow {
        id: links
        x: 16
        y: 24
        width: footer.width - 32
        spacing: 8
        rowSpacing: 4
        Repeater {
            model: footer.landing.footerLinks
            delegate: Row {
                id: entry
                required property int index
                required property string key
                required property string label
                spacing: 8
                Rectangle {
                    visible: entry.index > 0
                    anchors.verticalCenter: parent.verticalCenter
                    width: 3
                    height: 3
                    radius: 1.5
                    color: Qt.alpha(Shell.theme.scheme.onSurfaceVariant, 0.4)
                }
                Text {
                    objectName: "landingFooterLink_" + entry.key
                    leftPadding: 4
                    rightPadding: 4
                    topPadding: 2
                    bottomPadding: 2
                    text: entry.label
                    font.pixelSize: 12
                    color: Qt.alpha(Shell.theme.scheme.onSurfaceVariant, 0.7)
                    Accessible.role: Accessible.Link
                    Accessible.name: text
                    Accessible.onPressAction: footer.landing.openLink(entry.key)
                    MouseArea {
                        anchors.fill: parent
                        cursorShape: Qt.PointingHandCursor
                        onClicked: footer.landing.openLink(entry.key)
                    }
                }
            }
        }
    }
}
