import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import TarvoApp

// One row under the stacked bar: marker, label, hours, share of the available time, and its bar. Drawn from
// a row of the statistics page state's row model.
ColumnLayout {
    id: row
    required property string key
    required property string label
    required property string hoursText
    required property string percentText
    required property real fraction
    required property color color
    required property string kind

    readonly property bool unscheduled: kind === "unscheduled"

    objectName: "statsRow_" + key
    spacing: 4

    // The unscheduled row stands 8 px apart from the rows above it.
    Item { Layout.preferredHeight: row.unscheduled ? 8 : 0 }

    // Marker, label, then hours and share at the end: placed by anchors, so that new figures never wait
    // for a layout pass.
    Item {
        Layout.fillWidth: true
        implicitHeight: Math.max(14, rowLabel.implicitHeight)
        Item {
            id: marker
            width: 14
            height: 14
            anchors.verticalCenter: parent.verticalCenter
            AppIcon {
                visible: row.kind === "sleep"
                anchors.centerIn: parent
                name: "bedtime"
                size: 14
                color: row.color
            }
            Rectangle {
                visible: row.kind !== "sleep"
                anchors.centerIn: parent
                width: 12
                height: 12
                color: row.unscheduled ? "transparent" : row.color
                border.width: 1.5
                border.color: row.unscheduled ? Shell.theme.colors.textSecondary : row.color
            }
        }
        Label {
            id: rowLabel
            objectName: "statsRowLabel"
            anchors.left: marker.right
            anchors.leftMargin: 8
            anchors.right: hours.left
            anchors.rightMargin: 8
            anchors.verticalCenter: parent.verticalCenter
            text: row.label
            elide: Text.ElideRight
            font.pixelSize: 13
            font.weight: Font.DemiBold
            color: row.unscheduled ? Shell.theme.colors.textSecondary : Shell.theme.colors.textPrimary
        }
        Label {
            id: hours
            objectName: "statsRowHours"
            anchors.right: percent.left
            anchors.rightMargin: 8
            anchors.verticalCenter: parent.verticalCenter
            text: row.hoursText
            font.pixelSize: 12
            color: Shell.theme.colors.textSecondary
        }
        Label {
            id: percent
            objectName: "statsRowPercent"
            anchors.right: parent.right
            anchors.verticalCenter: parent.verticalCenter
            width: 52
            horizontalAlignment: Text.AlignRight
            text: row.percentText
            font.pixelSize: 13
            font.bold: true
            color: row.unscheduled ? Shell.theme.colors.textSecondary : Shell.theme.colors.textPrimary
        }
    }
    Rectangle {
        Layout.fillWidth: true
        implicitHeight: 8
        radius: 4
        color: Shell.theme.colors.cardBorder
        // The unscheduled rest has no fill of its own: its bar is the bare track.
        Rectangle {
            objectName: "statsRowFill"
            visible: !row.unscheduled
            width: parent.width * row.fraction
            height: parent.height
            radius: 4
            color: row.color
        }
    }
    Item { Layout.preferredHeight: 10 }
}
