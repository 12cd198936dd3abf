import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import TarvoApp

// The statistics screen of "/stats": time by category, sleep and fill rate of a week, a month or twelve
// weeks. Layout only; the period, the figures and the chart geometry come from StatsPageState.
Page {
    id: page
    property var routeParams: ({})
    title: "Time Record"

    readonly property color indigo: "#4F46E5"

    StatsPageState { id: stats; objectName: "statsPageState" }

    header: ToolBar {
        Material.elevation: 0
        RowLayout {
            anchors.fill: parent
            spacing: 0
            Item {
                Layout.preferredWidth: 180
                Layout.fillHeight: true
                DemoModeLeading {
                    anchors.verticalCenter: parent.verticalCenter
                    x: 4
                    ToolButton {
                        objectName: "statsHome"
                        Accessible.name: "Home"
                        contentItem: AppIcon { name: "home"; size: 22 }
                        onClicked: stats.goHome()
                    }
                }
            }
            Label {
                Layout.fillWidth: true
                text: page.title
                font.pixelSize: 20
                font.weight: Font.Medium
                elide: Text.ElideRight
                color: Shell.theme.scheme.onSurface
            }
        }
    }

    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        PageErrorLine { pageState: stats; Layout.fillWidth: true }

        // Period segments.
        // Three equal segments placed by their own bindings, so that a longer label never waits for a
        // layout pass.
        Item {
            id: segments
            Layout.fillWidth: true
            Layout.leftMargin: 16
            Layout.rightMargin: 16
            Layout.topMargin: 12
            implicitHeight: 40
            Repeater {
                model: [
                    { icon: "view_week", label: stats.weekSegmentLabel },
                    { icon: "calendar_month", label: "This Month" },
                    { icon: "loop", label: "12 Weeks" }
                ]
                delegate: AbstractButton {
                    id: segment
                    required property var modelData
                    required property int index
                    objectName: "statsSegment" + index
                    readonly property bool selected: stats.period === index
                    x: index * (width + 6)
                    width: (segments.width - 12) / 3
                    height: 40
                    text: modelData.label
                    Accessible.role: Accessible.RadioButton
                    Accessible.name: text
                    Accessible.checked: selected
                    onClicked: stats.selectPeriod(index)
                    background: Rectangle {
                        radius: height / 2
                        color: segment.selected ? Qt.alpha(page.indigo, 0.16) : "transparent"
                        border.color: segment.selected ? Qt.alpha(page.indigo, 0.5) : Shell.theme.colors.cardBorder
                        border.width: 1
                    }
                    contentItem: Item {
                        Row {
                            anchors.centerIn: parent
                            spacing: 6
                            AppIcon {
                                anchors.verticalCenter: parent.verticalCenter
                                name: segment.modelData.icon
                                size: 18
                                color: segment.selected ? page.indigo : Shell.theme.colors.textSecondary
                            }
                            Label {
                                anchors.verticalCenter: parent.verticalCenter
                                // The label shrinks to fit a narrow segment.
                                width: Math.min(implicitWidth, segment.width - 40)
                                height: segment.height
                                verticalAlignment: Text.AlignVCenter
                                text: segment.text
                                fontSizeMode: Text.HorizontalFit
                                minimumPixelSize: 9
                                font.pixelSize: 14
                                font.weight: segment.selected ? Font.DemiBold : Font.Normal
                                color: segment.selected ? page.indigo : Shell.theme.colors.textPrimary
                            }
                        }
                    }
                }
            }
        }

        // Previous, the period's name in a pill (the week picker in week mode), next.
        Item {
            Layout.fillWidth: true
            Layout.topMargin: 8
            implicitHeight: Math.max(pill.implicitHeight, previousButton.implicitHeight)
            ToolButton {
                id: previousButton
                anchors.right: pill.left
                anchors.rightMargin: 8
                anchors.verticalCenter: parent.verticalCenter
                objectName: "statsPrevious"
                contentItem: AppIcon { name: "chevron_left"; size: 24 }
                ToolTip.visible: hovered
                ToolTip.text: "Previous"
                Accessible.name: "Previous"
                onClicked: stats.previous()
            }
            Rectangle {
                id: pill
                objectName: "statsPill"
                anchors.centerIn: parent
                width: pillText.implicitWidth + 32
                height: 34
                implicitHeight: 34
                radius: height / 2
                color: page.indigo
                Label {
                    id: pillText
                    objectName: "statsPillText"
                    anchors.centerIn: parent
                    text: stats.navigationLabel
                    color: "white"
                    font.pixelSize: 14
                    font.bold: true
                }
                MouseArea {
                    anchors.fill: parent
                    cursorShape: stats.canPickWeek ? Qt.PointingHandCursor : Qt.ArrowCursor
                    onClicked: stats.openWeekPicker()
                }
            }
            ToolButton {
                anchors.left: pill.right
                anchors.leftMargin: 8
                anchors.verticalCenter: parent.verticalCenter
                objectName: "statsNext"
                contentItem: AppIcon { name: "chevron_right"; size: 24 }
                ToolTip.visible: hovered
                ToolTip.text: "Next"
                Accessible.name: "Next"
                onClicked: stats.next()
            }
        }

        Item {
            Layout.fillWidth: true
            Layout.leftMargin: 16
            Layout.rightMargin: 16
            Layout.topMargin: 4
            implicitHeight: periodLabel.implicitHeight
            Label {
                id: periodLabel
                objectName: "statsPeriodLabel"
                width: Math.min(implicitWidth, parent.width - totalLabel.implicitWidth - 8)
                text: stats.periodLabel
                elide: Text.ElideRight
                font.pixelSize: 13
                color: Shell.theme.colors.textSecondary
            }
            Label {
                id: totalLabel
                objectName: "statsTotalLabel"
                anchors.left: periodLabel.right
                anchors.leftMargin: 8
                text: stats.totalLabel
                font.pixelSize: 13
                color: Shell.theme.colors.textSecondary
            }
        }

        Item {
            Layout.fillWidth: true
            Layout.leftMargin: 16
            Layout.rightMargin: 16
            Layout.topMargin: 12
            implicitHeight: fillText.implicitHeight
            Label {
                anchors.left: parent.left
                anchors.right: fillText.left
                anchors.rightMargin: 8
                text: "Schedule Fill Rate"
                elide: Text.ElideRight
                font.pixelSize: 12
                font.weight: Font.DemiBold
                color: Shell.theme.colors.textPrimary
            }
            Label {
                id: fillText
                objectName: "statsFillText"
                anchors.right: parent.right
                text: stats.fillText
                font.pixelSize: 12
                color: Shell.theme.colors.textSecondary
            }
        }
        Rectangle {
            objectName: "statsFillBar"
            Layout.fillWidth: true
            Layout.leftMargin: 16
            Layout.rightMargin: 16
            Layout.topMargin: 6
            implicitHeight: 10
            radius: 5
            color: Shell.theme.colors.cardBorder
            Rectangle {
                width: parent.width * stats.fillFraction
                height: parent.height
                radius: 5
                color: page.indigo
            }
        }

        Rectangle {
            Layout.fillWidth: true
            Layout.topMargin: 12
            implicitHeight: 1
            color: Shell.theme.colors.cardBorder
        }

        StackLayout {
            objectName: "statsBody"
            Layout.fillWidth: true
            Layout.fillHeight: true
            currentIndex: stats.body

            Item {
                BusyIndicator { objectName: "statsSpinner"; anchors.centerIn: parent; running: stats.body === StatsPageState.Loading }
            }
            Item {
                Label {
                    objectName: "statsSignedOut"
                    anchors.centerIn: parent
                    text: "Please sign in."
                    color: Shell.theme.colors.textSecondary
                }
            }
            Item {
                ColumnLayout {
                    anchors.centerIn: parent
                    spacing: 12
                    Label {
                        objectName: "statsFailed"
                        Layout.alignment: Qt.AlignHCenter
                        text: "Could not load this period."
                        font.pixelSize: 14
                        color: Shell.theme.colors.textSecondary
                    }
                    Button {
                        objectName: "statsRetry"
                        Layout.alignment: Qt.AlignHCenter
                        text: "Retry"
                        onClicked: stats.retry()
                    }
                }
            }
            ScrollView {
                id: scroll
                objectName: "statsContent"
                contentWidth: availableWidth
                clip: true

                ColumnLayout {
                    width: scroll.availableWidth
                    spacing: 0

                    Label {
                        Layout.leftMargin: 16
                        Layout.topMargin: 16
                        text: "Time Distribution by Color"
                        font.pixelSize: 13
                        font.bold: true
                        color: Shell.theme.colors.textPrimary
                    }
                    StackedBarItem {
                        objectName: "statsBar"
                        Layout.fillWidth: true
                        Layout.leftMargin: 16
                        Layout.rightMargin: 16
                        Layout.topMargin: 8
                        Layout.preferredHeight: 22
                        chart: stats.chart
                        restColor: Shell.theme.colors.cardBorder
                    }
                    Item { Layout.preferredHeight: 20 }
                    Repeater {
                        model: stats.rows
                        delegate: StatsCategoryRow {
                            Layout.leftMargin: 16
                            Layout.preferredWidth: scroll.availableWidth - 32
                            Layout.maximumWidth: scroll.availableWidth - 32
                        }
                    }
                    Item { Layout.preferredHeight: 24 }
                    Label {
                        Layout.leftMargin: 16
                        text: "Time Distribution"
                        font.pixelSize: 13
                        font.bold: true
                        color: Shell.theme.colors.textPrimary
                    }
                    PieChartItem {
                        id: pie
                        objectName: "statsPie"
                        Layout.fillWidth: true
                        Layout.leftMargin: 16
                        Layout.rightMargin: 16
                        Layout.topMargin: 12
                        Layout.preferredHeight: side
                        chart: stats.chart
                        restColor: Shell.theme.colors.cardBorder
                        backdropColor: Shell.theme.scheme.scaffoldBackground
                        fontFamily: Shell.theme.fontFamily
                    }
                    Flow {
                        objectName: "statsLegend"
                        Layout.fillWidth: true
                        Layout.leftMargin: 16
                        Layout.rightMargin: 16
                        Layout.topMargin: 16
                        Layout.bottomMargin: 16
                        // 6 px between lines; the items keep 12 px between them with 6 px of their own.
                        spacing: 6
                        Repeater {
                            model: stats.legend
                            delegate: Row {
                                required property string text
                                required property color color
                                required property bool rest
                                rightPadding: 6
                                spacing: 4
                                Rectangle {
                                    anchors.verticalCenter: parent.verticalCenter
                                    width: 10
                                    height: 10
                                    radius: 2
                                    color: parent.rest ? Shell.theme.colors.cardBorder : parent.color
                                }
                                Label {
                                    text: parent.text
                                    font.pixelSize: 11
                                    color: Shell.theme.colors.textSecondary
                                }
                            }
                        }
                    }
                }
            }
            Item {
                Label {
                    objectName: "statsEmpty"
                    anchors.centerIn: parent
                    text: "No blocks in this period."
                    font.pixelSize: 14
                    color: Shell.theme.colors.textSecondary
                }
            }
        }
    }

    footer: CopyrightFooter {}

    StatsWeekPicker { pageState: stats }
}
