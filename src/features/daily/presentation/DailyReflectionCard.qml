import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import TarvoApp

// The Daily Reflection card: five evening questions and a sixth behind the toggle. Every change of an
// answer goes to the page state (saved 500 ms after the last one); a stored answer that arrives while the
// field is in use or composing leaves the typed text alone.
DailyCard {
    id: card
    objectName: "dailyReflectionCard"
    required property DailyPageState pageState
    title: pageState.texts.reflectionTitle

    Text {
        objectName: "dailyReflectionSubtitle"
        width: parent.width
        text: card.pageState.texts.reflectionSubtitle
        elide: Text.ElideRight
        font.family: Shell.theme.fontFamily
        font.pixelSize: 10
        color: Shell.theme.colors.textSecondary
    }

    Repeater {
        // Made once the day is known (the route hands it over after the page is made), not once before it too,
        // and made again for another day or another store (another user, a sign-out): a field's text goes to
        // the day and the store it was typed for.
        model: card.pageState.dateLabel ? [{ day: card.pageState.dateLabel, store: card.pageState.storeCount }] : []
        delegate: Column {
            id: dayColumn
            required property var modelData
            readonly property string day: modelData.day
            width: parent.width
            topPadding: 4
            spacing: 12
            Repeater {
                model: card.pageState.reflections
                delegate: Column {
                    id: question
                    required property string name
                    required property string label
                    required property string epigraph
                    required property string text
                    required property bool deep
                    readonly property bool open: !deep || card.pageState.showDeepReflection
                    width: parent.width
                    visible: open
                    spacing: 0
                    Text {
                        visible: question.epigraph.length > 0
                        width: parent.width
                        bottomPadding: 2
                        text: question.epigraph
                        font.family: Shell.theme.fontFamily
                        font.pixelSize: 10  // 9.5, rounded: pixel sizes are whole
                        font.italic: true
                        color: Qt.rgba(Shell.theme.scheme.primary.r, Shell.theme.scheme.primary.g,
                                       Shell.theme.scheme.primary.b, 0.75)
                    }
                    Text {
                        width: parent.width
                        bottomPadding: 6
                        text: question.label
                        wrapMode: Text.Wrap
                        font.family: Shell.theme.fontFamily
                        font.pixelSize: 10
                        font.weight: Font.Medium
                        color: Shell.theme.colors.textSecondary
                    }
                    // The answer: plain text over the field's frame until it is first pressed or reached by
                    // Tab, then the text area made for it (InlineEditHost), which it keeps while it lives.
                    InlineEditHost {
                        id: answer
                        objectName: "dailyReflection_" + question.name
                        width: parent.width
                        // What the field shows: the text area's text once it exists, the stored answer before.
                        readonly property string text: editor ? editor.text : question.text
                        implicitHeight: editor ? editor.implicitHeight
                                               : Math.max(shown.contentHeight, 2 * answerMetrics.height) + 16
                        editor: editorLoader.item
                        onEditorWanted: editorLoader.active = true
                        FontMetrics {
                            id: answerMetrics
                            font: shown.font
                        }
                        Rectangle {
                            visible: !answer.editor
                            anchors.fill: parent
                            radius: 8
                            color: Shell.theme.colors.cardBackground
                            border.width: 1
                            border.color: Shell.theme.colors.cardBorder
                        }
                        // The text area's own text edit alone, in its defaults (text format included), so that
                        // it lays the answer out as the text area does. It takes no pointer: a press goes to the
                        // host, which makes the text area.
                        TextEdit {
                            id: shown
                            visible: !answer.editor
                            width: parent.width
                            leftPadding: 10
                            rightPadding: 10
                            topPadding: 8
                            bottomPadding: 8
                            wrapMode: TextEdit.Wrap
                            readOnly: true
                            enabled: false
                            activeFocusOnPress: false
                            // The deeper question's answer is laid out only while the question is shown.
                            text: question.open ? question.text : ""
                            font.family: Shell.theme.fontFamily
                            font.pixelSize: 12
                            color: Shell.theme.colors.textPrimary
                        }
                        Loader {
                            id: editorLoader
                            active: false
                            width: parent.width
                            sourceComponent: TextArea {
                                id: area
                                property string initial: ""
                                property bool applying: false
                                wrapMode: TextEdit.Wrap
                                selectByMouse: true
                                font.family: Shell.theme.fontFamily
                                font.pixelSize: 12
                                color: Shell.theme.colors.textPrimary
                                leftPadding: 10
                                rightPadding: 10
                                topPadding: 8
                                bottomPadding: 8
                                implicitHeight: Math.max(contentHeight, 2 * areaMetrics.height) + topPadding + bottomPadding
                                FontMetrics {
                                    id: areaMetrics
                                    font: area.font
                                }
                                background: Rectangle {
                                    radius: 8
                                    color: Shell.theme.colors.cardBackground
                                    border.width: area.activeFocus ? 1.5 : 1
                                    border.color: area.activeFocus ? Shell.theme.scheme.primary : Shell.theme.colors.cardBorder
                                }
                                Component.onCompleted: {
                                    initial = question.text
                                    applying = true
                                    text = question.text
                                    applying = false
                                }
                                onTextChanged: {
                                    if (!applying)
                                        card.pageState.editReflection(dayColumn.day, question.name, text)
                                }
                                Connections {
                                    target: question
                                    function onTextChanged() {
                                        const r = card.pageState.reflectionTakeOver(area.initial, question.text, area.activeFocus,
                                                                                  area.inputMethodComposing, area.text,
                                                                                  area.cursorPosition)
                                        area.initial = question.text
                                        if (!r.apply)
                                            return
                                        area.applying = true
                                        area.text = r.text
                                        area.cursorPosition = r.caret
                                        area.applying = false
                                    }
                                }
                            }
                        }
                    }
                    // The toggle of the deeper question, under "next" only (made for that question alone).
                    Loader {
                        active: question.name === "next"
                        width: parent.width
                        sourceComponent: Item {
                            width: parent.width
                            height: toggle.implicitHeight + 8
                            Row {
                                id: toggle
                                objectName: "dailyDeeperToggle"
                                y: 8
                                spacing: 4
                                AppIcon {
                                    anchors.verticalCenter: parent.verticalCenter
                                    name: card.pageState.showDeepReflection ? "keyboard_arrow_up" : "keyboard_arrow_down"
                                    size: 14
                                    color: Shell.theme.scheme.primary
                                }
                                Text {
                                    anchors.verticalCenter: parent.verticalCenter
                                    text: card.pageState.showDeepReflection ? card.pageState.texts.deeperClose
                                                                            : card.pageState.texts.deeperOpen
                                    font.family: Shell.theme.fontFamily
                                    font.pixelSize: 11
                                    font.weight: Font.DemiBold
                                    color: Shell.theme.scheme.primary
                                }
                            }
                            MouseArea {
                                anchors.fill: toggle
                                anchors.margins: -4
                                cursorShape: Qt.PointingHandCursor
                                onClicked: card.pageState.toggleDeepReflection()
                            }
                        }
                    }
                }
            }
        }
    }
}
