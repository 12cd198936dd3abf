import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import TarvoApp

// The inline text field of the twelve-week plan: no frame, an underline while focused. Its rules (what
// it shows, when it saves into its target) are InlineEditFieldState's.
//   InlineEditField { target: pageState; key: "one_" + weekKey; text: oneThing; maxLines: 2 }
Item {
    id: root
    property var target: null
    property string key
    property string text
    property string placeholderText
    property int maxLines: 2
    property real pixelSize: 13
    property bool bold: false
    property bool struckOut: false
    property color textColor: Shell.theme.colors.textPrimary
    readonly property alias field: area
    readonly property alias fieldState: rules

    implicitWidth: 120
    implicitHeight: area.implicitHeight

    InlineEditFieldState {
        id: rules
        target: root.target
        key: root.key
        text: root.text
        focused: area.activeFocus
        onApplyText: (t) => area.text = t
    }

    TextArea {
        id: area
        objectName: root.key
        width: root.width
        topPadding: 3
        bottomPadding: 4
        leftPadding: 2
        rightPadding: 2
        wrapMode: TextEdit.Wrap
        selectByMouse: true
        font.family: Shell.theme.fontFamily
        font.pixelSize: root.pixelSize
        font.bold: root.bold
        font.strikeout: root.struckOut
        color: root.struckOut ? Shell.theme.colors.textHint : root.textColor
        placeholderText: root.placeholderText
        placeholderTextColor: Shell.theme.colors.textHint
        readonly property real lineHeight: Math.ceil(metrics.height)
        implicitHeight: Math.min(Math.max(contentHeight, lineHeight), lineHeight * root.maxLines) + topPadding + bottomPadding
        clip: true
        background: Rectangle {
            color: "transparent"
            Rectangle {
                visible: area.activeFocus
                anchors.left: parent.left
                anchors.right: parent.right
                anchors.bottom: parent.bottom
                height: 1.5
                color: Shell.theme.scheme.primary
            }
        }
        FontMetrics {
            id: metrics
            font: area.font
        }
        Component.onCompleted: text = root.text
        onTextChanged: {
            if (activeFocus)
                rules.edited(text)
        }
        Keys.onReturnPressed: (event) => {
            if (root.maxLines === 1)
                rules.submitted()
            else
                event.accepted = false
        }
    }
}
