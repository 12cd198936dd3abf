import QtQuick
import QtQuick.Layouts
import TarvoApp

// The footer that screens keep below their scrolling content (as the Page's footer): the website's terms
// and privacy links in the active language, opened in the system's browser, and the notice line.
//   Page { footer: CopyrightFooter {} }
Item {
    id: footer
    implicitWidth: column.implicitWidth
    implicitHeight: column.implicitHeight + 16

    CopyrightFooterState { id: footerState }

    component FooterLink: Text {
        id: link
        signal activated
        font.pixelSize: 11
        font.underline: true
        color: Shell.theme.colors.textSecondary
        Accessible.role: Accessible.Link
        Accessible.name: text
        Accessible.onPressAction: link.activated()
        MouseArea {
            anchors.fill: parent
            anchors.margins: -4
            cursorShape: Qt.PointingHandCursor
            onClicked: link.activated()
        }
    }

    ColumnLayout {
        id: column
        anchors.centerIn: parent
        width: Math.min(implicitWidth, footer.width)
        spacing: 6

        Row {
            Layout.alignment: Qt.AlignHCenter
            FooterLink {
                objectName: "footerTermsLink"
                text: footerState.termsLabel
                onActivated: footerState.openTerms()
            }
            Text {
                text: footerState.separator
                font.pixelSize: 11
                color: Shell.theme.colors.textSecondary
            }
            FooterLink {
                objectName: "footerPrivacyLink"
                text: footerState.privacyLabel
                onActivated: footerState.openPrivacy()
            }
        }

        Text {
            objectName: "footerNotice"
            Layout.alignment: Qt.AlignHCenter
            Layout.maximumWidth: footer.width - 32
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
            text: footerState.notice
            font.pixelSize: 10
            font.letterSpacing: 0.2
            color: Shell.theme.colors.textSecondary
        }
    }
}
