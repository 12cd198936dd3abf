import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import TarvoApp

// The inline text field of the twelve-week plan: no frame, an underline while focused. Its rules (what
// it shows, when it saves into its target) are InlineEditFieldState's.
// Until it is first pressed or reached by Tab it shows its text (or its placeholder) in plain text items,
// which draw the same pixels as the text area at a fraction of its cost; then it makes the text area and
// edits there from that press on (InlineEditHost), keeping it for as long as the field lives.
//   InlineEditField { target: pageState; key: "one_" + weekKey; text: oneThing; maxLines: 2 }
InlineEditHost {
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
    readonly property alias fieldState: rules

    readonly property color shownColor: struckOut ? Shell.theme.colors.textHint : textColor
    readonly property real lineHeight: Math.ceil(metrics.height)
    readonly property real contentHeight: editor ? editor.contentHeight : shown.contentHeight

    implicitWidth: 120
    implicitHeight: Math.min(Math.max(contentHeight, lineHeight), lineHeight * maxLines) + 3 + 4

    // Made in the field itself rather than through a Loader: of the 150-odd fields few are ever used, and
    // a Loader is one more item in each.
    onEditorWanted: editor = editorComponent.createObject(root)

    InlineEditFieldState {
        id: rules
        target: root.target
        key: root.key
        text: root.text
        focused: root.editor ? root.editor.activeFocus : false
        onApplyText: (t) => {
            if (root.editor)
                root.editor.text = t
        }
    }

    FontMetrics {
        id: metrics
        font: shown.font
    }

    // The field before it is used: the text as the text area lays it out, and the placeholder as the
    // text area's style places it.
    Text {
        id: shown
        objectName: root.editor ? "" : root.key
        visible: !root.editor
        width: root.width
        height: root.implicitHeight
        topPadding: 3
        bottomPadding: 4
        leftPadding: 2
        rightPadding: 2
        textFormat: Text.PlainText
        wrapMode: Text.Wrap
        clip: true
        text: rules.editText
        font.family: Shell.theme.fontFamily
        font.pixelSize: root.pixelSize
        font.bold: root.bold
        font.strikeout: root.struckOut
        color: root.shownColor
    }
    Text {
        visible: !root.editor && root.placeholderText !== "" && rules.editText === ""
        x: 2
        y: 3
        width: root.width - 4
        height: root.implicitHeight - 7
        textFormat: Text.PlainText
        elide: Text.ElideRight
        text: root.placeholderText
        font: shown.font
        color: Shell.theme.colors.textHint
    }

    Component {
        id: editorComponent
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
            color: root.shownColor
            placeholderText: root.placeholderText
            placeholderTextColor: Shell.theme.colors.textHint
            implicitHeight: root.implicitHeight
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
            Component.onCompleted: text = rules.editText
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
}
