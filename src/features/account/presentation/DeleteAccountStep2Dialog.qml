import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import TarvoApp

// Step 2 of the account deletion over its DeleteStep2Model: the backend's summary of what would be
// deleted, then Cancel or the 14-day schedule. Not dismissed by a press outside.
Dialog {
    id: dialog
    objectName: "deleteStep2Popup"
    property DeleteStep2Model model

    modal: true

    Overlay.modal: ModalBackdrop {}
    parent: Overlay.overlay
    anchors.centerIn: parent
    width: Math.min(parent ? parent.width - 32 : 420, 420)
    closePolicy: Popup.NoAutoClose
    title: model ? model.title : ""
    header: DialogTitle { text: dialog.title }
    background: Rectangle {
        color: Shell.theme.scheme.surface
        radius: 16
        border.width: 1
        border.color: Shell.theme.colors.inputBorder
    }

    contentItem: ColumnLayout {
        objectName: "deleteStep2Dialog"
        spacing: 2
        Label {
            objectName: "deleteSummaryAccount"
            Layout.fillWidth: true
            visible: text.length > 0
            wrapMode: Text.Wrap
            text: dialog.model ? dialog.model.accountLine : ""
            color: Shell.theme.colors.textPrimary
        }
        Label {
            objectName: "deleteSummaryUid"
            Layout.fillWidth: true
            visible: text.length > 0
            wrapMode: Text.WrapAnywhere
            text: dialog.model ? dialog.model.uidLine : ""
            font.pixelSize: 12
            color: Shell.theme.colors.textPrimary
        }
        Label {
            objectName: "deleteSummaryScheduled"
            Layout.topMargin: 10
            Layout.fillWidth: true
            wrapMode: Text.Wrap
            text: dialog.model ? dialog.model.scheduledLine : ""
            font.weight: Font.DemiBold
            color: Shell.theme.colors.textPrimary
        }
        Label {
            objectName: "deleteSummaryDeadline"
            Layout.fillWidth: true
            wrapMode: Text.Wrap
            text: dialog.model ? dialog.model.deadlineLine : ""
            color: Shell.theme.colors.textPrimary
        }
        Label {
            Layout.topMargin: 10
            Layout.fillWidth: true
            text: dialog.model ? dialog.model.countsHeading : ""
            font.weight: Font.DemiBold
            color: Shell.theme.colors.textPrimary
        }
        Repeater {
            model: dialog.model ? dialog.model.countLines : []
            Label {
                required property string modelData
                objectName: "deleteSummaryCount"
                Layout.fillWidth: true
                text: modelData
                font.pixelSize: 13
                color: Shell.theme.colors.textPrimary
            }
        }
        Label {
            objectName: "deleteSummaryWarning"
            Layout.topMargin: 10
            Layout.fillWidth: true
            wrapMode: Text.Wrap
            text: dialog.model ? dialog.model.warning : ""
            font.pixelSize: 13
            color: Shell.theme.scheme.error
        }
    }

    footer: RowLayout {
        spacing: 4
        Item { Layout.fillWidth: true }
        Button {
            objectName: "deleteStep2Cancel"
            flat: true
            text: dialog.model ? dialog.model.cancelText : ""
            font.capitalization: Font.MixedCase
            onClicked: dialog.model.answer(false)
        }
        FilledButton {
            objectName: "deleteStep2Schedule"
            Layout.rightMargin: 12
            text: dialog.model ? dialog.model.scheduleText : ""
            font.capitalization: Font.MixedCase
            fillColor: Shell.theme.scheme.error
            textOnFillColor: Shell.theme.scheme.onError
            onClicked: dialog.model.answer(true)
        }
    }
}
