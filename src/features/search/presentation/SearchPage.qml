import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import TarvoApp

// The search screen of "/search" (the initial query in routeParams.q): the field in the bar, the results of
// the application's search below. Layout only; SearchPageState holds the behaviour.
Page {
    id: page
    objectName: "searchPage"
    property var routeParams: ({})

    SearchPageState {
        id: search
        objectName: "searchPageState"
        initialQuery: page.routeParams && page.routeParams.q ? page.routeParams.q : ""
        onOpened: (fieldFocusedOnOpen ? field : resultsArea).forceActiveFocus()
    }

    header: ToolBar {
        Material.elevation: 0
        RowLayout {
            anchors.fill: parent
            anchors.rightMargin: 8
            spacing: 4
            ToolButton {
                objectName: "searchBack"
                Accessible.name: Shell.isKorean ? "뒤로" : "Back"
                contentItem: AppIcon { name: "arrow_back"; size: 22 }
                onClicked: search.back()
            }
            TextField {
                id: field
                objectName: "searchField"
                Layout.fillWidth: true
                Layout.fillHeight: true
                // Frameless: the text sits on the bar's middle line with the arrow and the icons.
                topPadding: 0
                bottomPadding: 0
                verticalAlignment: TextInput.AlignVCenter
                text: search.initialQuery
                placeholderText: search.hintText
                background: null
                font.pixelSize: 16
                selectByMouse: true
                // What the field shows, an input method's composition included, is the query.
                onDisplayTextChanged: search.setQuery(displayText)
                onAccepted: search.activate(text)
                Keys.onDownPressed: search.moveCurrent(1)
                Keys.onUpPressed: search.moveCurrent(-1)
                Keys.onEscapePressed: search.back()
            }
            ToolButton {
                id: clearButton
                objectName: "searchClear"
                visible: field.displayText.length > 0
                Accessible.name: Shell.isKorean ? "지우기" : "Clear"
                contentItem: AppIcon { name: "close"; size: 20 }
                onClicked: {
                    field.clear()
                    field.forceActiveFocus()
                }
            }
            AppIcon {
                visible: !clearButton.visible
                Layout.rightMargin: 8
                name: "search"
                size: 20
                color: Shell.theme.colors.textSecondary
            }
        }
    }

    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        PageErrorLine { pageState: search; Layout.fillWidth: true }
        DemoModeBanner {
            Layout.fillWidth: true
            Layout.leftMargin: 16
            Layout.rightMargin: 16
            Layout.topMargin: 8
        }

        // Holds the keyboard when the page opens on a route's query: the keys move through the results.
        FocusScope {
            id: resultsArea
            objectName: "searchResultsArea"
            Layout.fillWidth: true
            Layout.fillHeight: true
            Keys.onDownPressed: search.moveCurrent(1)
            Keys.onUpPressed: search.moveCurrent(-1)
            Keys.onReturnPressed: search.activate(field.text)
            Keys.onEnterPressed: search.activate(field.text)
            Keys.onEscapePressed: search.back()

        StackLayout {
            objectName: "searchBody"
            anchors.fill: parent
            currentIndex: search.body

            Item {
                Label {
                    objectName: "searchGuide"
                    anchors.centerIn: parent
                    width: Math.min(implicitWidth, parent.width - 32)
                    horizontalAlignment: Text.AlignHCenter
                    wrapMode: Text.Wrap
                    text: search.guideText
                    color: Shell.theme.colors.textSecondary
                }
            }
            Item {
                BusyIndicator {
                    objectName: "searchSpinner"
                    anchors.centerIn: parent
                    running: search.body === SearchPageState.Loading
                }
            }
            Item {
                Label {
                    objectName: "searchFailed"
                    anchors.centerIn: parent
                    text: search.failedText
                    color: Shell.theme.colors.textSecondary
                }
            }
            ColumnLayout {
                spacing: 0
                Label {
                    objectName: "searchCount"
                    Layout.fillWidth: true
                    Layout.leftMargin: 16
                    Layout.rightMargin: 16
                    Layout.topMargin: 12
                    Layout.bottomMargin: 8
                    text: search.countText
                    font.pixelSize: 13
                    font.weight: Font.DemiBold
                    color: Shell.theme.colors.textSecondary
                }
                ListView {
                    id: list
                    objectName: "searchResults"
                    Layout.fillWidth: true
                    Layout.fillHeight: true
                    clip: true
                    model: search.results
                    keyNavigationEnabled: false
                    highlightMoveDuration: 0
                    ScrollBar.vertical: ScrollBar {}
                    Binding {
                        target: list
                        property: "currentIndex"
                        value: search.currentIndex
                    }
                    onCurrentIndexChanged: search.currentIndex = currentIndex
                    delegate: SearchResultTile {
                        width: list.width
                        current: ListView.isCurrentItem
                        onActivated: search.openResult(index)
                    }
                }
            }
            Item {
                Label {
                    objectName: "searchEmpty"
                    anchors.centerIn: parent
                    width: Math.min(implicitWidth, parent.width - 32)
                    horizontalAlignment: Text.AlignHCenter
                    wrapMode: Text.Wrap
                    text: search.emptyText
                    color: Shell.theme.colors.textSecondary
                }
            }
        }
        }
    }

    footer: CopyrightFooter {}
}
