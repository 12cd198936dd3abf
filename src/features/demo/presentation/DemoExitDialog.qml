import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import TarvoApp

// The confirmation before leaving demo mode, placed once by the root element. It opens whenever
// DemoShell.view asks (exit button, banner, or the read-only notice's action) and answers it; closing it
// any other way (Escape, a click outside) counts as staying.
Dialog {
    id: dialog
    objectName: "demoExitDialog"
    readonly property var demo: DemoShell.view

    modal: true

    Overlay.modal: ModalBackdrop {}
    // Focused, so that Escape reaches it (and counts as a press outside).
    focus: true
    anchors.centerIn: parent
    width: Math.min(parent ? parent.width - 48 : 420, 420)
    closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutside
    onClosed: {
        if (demo !== null && demo.confirmOpen)
            demo.answerLeave(false)
    }

    Connections {
        target: dialog.demo
        function onConfirmChanged() {
            if (dialog.demo.confirmOpen)
                dialog.open()
            else
                dialog.close()
        }
    }

    header: RowLayout {
        spacing: 10
        AppIcon {
            Layout.leftMargin: 24
            Layout.topMargin: 20
            name: "logout"
            size: 22
            color: Shell.theme.scheme.primary
        }
        Label {
            objectName: "demoExitTitle"
            Layout.topMargin: 20
            Layout.rightMargin: 24
            Layout.fillWidth: true
            text: dialog.demo ? dialog.demo.confirmTitle : ""
            font.pixelSize: 18
            font.bold: true
            wrapMode: Text.Wrap
            color: Shell.theme.colors.textPrimary
        }
    }

    contentItem: Label {
        objectName: "demoExitBody"
        text: dialog.demo ? dialog.demo.confirmBody : ""
        wrapMode: Text.Wrap
        font.pixelSize: 14
        color: Shell.theme.colors.textSecondary
    }

    footer: DialogButtonBox {
        Button {
            objectName: "demoExitKeep"
            flat: true
            font.capitalization: Font.MixedCase
            text: dialog.demo ? dialog.demo.keepExploringLabel : ""
            onClicked: dialog.demo.answerLeave(false)
        }
        FilledButton {
            objectName: "demoExitLeave"
            font.capitalization: Font.MixedCase
            text: dialog.demo ? dialog.demo.leaveDemoLabel : ""
            onClicked: dialog.demo.answerLeave(true)
        }
    }
}
