import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import TarvoApp

// The small inline text field of the planner pages' sections (items, habit names, a day's Focus and
// Actions). It reports the trimmed text through `save` only when the user changed it and then leaves the
// field, presses Enter (one-line fields) or the field goes away; never on every keystroke. New stored text
// given in `text` is taken without disturbing typing or an input method's composition (SectionTextState).
//
//   SectionTextItem {
//       text: model.text                 // the stored text
//       maxLines: 1                      // 2 for the weekly Focus cells, 4 for the ONE THING
//       onSave: (t) => pageState.saveItemText(key, index, t)
//       onEdited: (t) => pageState.keepDraft(key, index, t)   // optional: every edit as it is typed
//   }
// A reused item (a list row that now shows another week) gives what its text belongs to in `scope`: when
// the scope changes, the text typed so far is saved with the old scope (save's second argument), the
// field loses focus and takes the new text as it is.
//   SectionTextItem { scope: row.weekKey; text: row.text; onSave: (t, week) => pageState.saveItemText(week, ...) }
// The editable field inside has the object name "sectionTextField".
// With `editorOnFirstUse` a one-line field without a placeholder shows its text in a plain text input (the
// same pixels at a fraction of a text field's cost) until it is first pressed or reached by Tab, and makes
// its text field then (InlineEditHost: the press, a drag selection and the focus go on to it); `field` is
// null until then. A page with many fields of which a user edits a few sets it.
//   SectionTextItem { editorOnFirstUse: true; text: row.text; onSave: (t) => ... }
InlineEditHost {
    id: sectionItem
    property string text: ""
    property int maxLines: 1
    property int minLines: 1
    property real itemHeight: 20
    property real pixelSize: 12
    property bool bold: false
    property string placeholderText: ""
    property string scope: ""
    property bool editorOnFirstUse: false
    readonly property Item field: binding.used && loader.sourceComponent !== plainLine ? loader.item : null
    readonly property bool editing: field !== null && field.activeFocus

    signal save(string text, string scope)
    // Every change the user makes, with the field's whole text (a page that keeps drafts listens).
    signal edited(string text)

    implicitWidth: 120
    implicitHeight: maxLines === 1 ? itemHeight : (field ? field.implicitHeight : itemHeight)

    editor: field
    onEditorWanted: binding.used = true

    QtObject {
        id: binding
        property bool complete: false
        property string scope: ""  // the scope of the text in the field
        // The text field is made (at once, or at the first use of a field made on first use).
        property bool used: !sectionItem.editorOnFirstUse || sectionItem.maxLines !== 1
                            || sectionItem.placeholderText !== ""
    }

    SectionTextState {
        id: rules
        onSaveRequested: (t) => sectionItem.save(t, binding.scope)
        onApplyText: (t, caret) => {
            if (!sectionItem.field)
                return
            sectionItem.field.text = t
            sectionItem.field.cursorPosition = caret
        }
    }

    onTextChanged: {
        rebind()
        if (field)
            rules.outsideText(text, field.activeFocus, field.inputMethodComposing, field.text, field.cursorPosition)
    }
    onScopeChanged: rebind()
    Component.onCompleted: {
        binding.scope = scope
        binding.complete = true
    }

    // The item now shows another scope's text (its row was reused): what was typed is saved to the old
    // scope, then the field starts over with the new text. The row's scope and text may change in either
    // order; the first of the two changes does the work.
    function rebind() {
        if (!binding.complete || binding.scope === scope)
            return
        if (field) {
            rules.removed(field.text)
            field.focus = false
        }
        binding.scope = scope
        if (field) {
            rules.init(text)
            field.text = text
        }
    }

    Component.onDestruction: {
        if (field)
            rules.removed(field.text)
    }

    Loader {
        id: loader
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.verticalCenter: sectionItem.maxLines === 1 ? parent.verticalCenter : undefined
        anchors.top: sectionItem.maxLines === 1 ? undefined : parent.top
        sourceComponent: !binding.used ? plainLine : sectionItem.maxLines === 1 ? oneLine : manyLines
        onLoaded: {
            if (!binding.used)
                return
            rules.init(sectionItem.text)
            loader.item.text = sectionItem.text
        }
    }

    component Underline: Rectangle {
        property bool focused: false
        color: "transparent"
        radius: 4
        Rectangle {
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.bottom: parent.bottom
            height: parent.focused ? 1.5 : 1
            color: parent.focused ? Shell.theme.scheme.primary : Shell.theme.colors.inputBorder
        }
    }

    // The one-line field before its first use: the text field's underline and its text input alone, laid out
    // and cut off at its padding as in the field. It takes no pointer: a press goes to the host, which makes
    // the field.
    Component {
        id: plainLine
        Item {
            height: sectionItem.itemHeight
            Rectangle {
                anchors.left: parent.left
                anchors.right: parent.right
                anchors.bottom: parent.bottom
                height: 1
                color: Shell.theme.colors.inputBorder
            }
            TextInput {
                x: 2
                width: parent.width - 4
                height: parent.height
                topPadding: 1
                bottomPadding: 2
                verticalAlignment: TextInput.AlignVCenter
                clip: true
                font.family: Shell.theme.fontFamily
                font.pixelSize: sectionItem.pixelSize
                font.bold: sectionItem.bold
                color: Shell.theme.colors.textPrimary
                text: sectionItem.text
                readOnly: true
                enabled: false
                activeFocusOnTab: false
            }
        }
    }

    Component {
        id: oneLine
        TextField {
            id: lineField
            objectName: "sectionTextField"
            height: sectionItem.itemHeight
            topPadding: 1
            bottomPadding: 2
            leftPadding: 2
            rightPadding: 2
            verticalAlignment: TextInput.AlignVCenter
            font.family: Shell.theme.fontFamily
            font.pixelSize: sectionItem.pixelSize
            font.bold: sectionItem.bold
            color: Shell.theme.colors.textPrimary
            selectByMouse: true
            placeholderText: sectionItem.placeholderText
            background: Underline { focused: lineField.activeFocus }
            onTextEdited: {
                rules.edited()
                sectionItem.edited(text)
            }
            onAccepted: rules.submitted(text)
            onActiveFocusChanged: {
                if (!activeFocus)
                    Qt.callLater(sectionItem.leaveField)
            }
        }
    }

    Component {
        id: manyLines
        TextArea {
            id: areaField
            objectName: "sectionTextField"
            topPadding: 2
            bottomPadding: 3
            leftPadding: 2
            rightPadding: 2
            wrapMode: TextEdit.Wrap
            font.family: Shell.theme.fontFamily
            font.pixelSize: sectionItem.pixelSize
            font.bold: sectionItem.bold
            color: Shell.theme.colors.textPrimary
            selectByMouse: true
            placeholderText: sectionItem.placeholderText
            background: Underline { focused: areaField.activeFocus }
            readonly property real lineHeight: Math.ceil(fontMetrics.height)
            implicitHeight: Math.min(Math.max(contentHeight, lineHeight * sectionItem.minLines), lineHeight * sectionItem.maxLines)
                            + topPadding + bottomPadding
            clip: true
            FontMetrics {
                id: fontMetrics
                font.family: Shell.theme.fontFamily
                font.pixelSize: sectionItem.pixelSize
                font.bold: sectionItem.bold
            }
            onTextChanged: {
                if (activeFocus) {
                    rules.edited()
                    sectionItem.edited(text)
                }
            }
            onActiveFocusChanged: {
                if (!activeFocus)
                    Qt.callLater(sectionItem.leaveField)
            }
        }
    }

    function leaveField() {
        if (field && !field.activeFocus)
            rules.focusLost(field.text, field.cursorPosition)
    }
}
