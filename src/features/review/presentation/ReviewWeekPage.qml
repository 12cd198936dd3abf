import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import TarvoApp

// The strategy-week review of "/review-week". The texts, the achievements and when they are saved are
// ReviewPageState's; the fields forward what the user types and show what the state puts into them.
Page {
    id: screen
    objectName: "reviewWeekPage"
    property var routeParams: ({})
    readonly property bool ko: Shell.isKorean
    readonly property var colors: Shell.theme.colors
    readonly property var questions: ko ? [
        "이번 12주 사이클에서 가장 큰 성과는 무엇인가요?",
        "목표 대비 부족했던 부분은 무엇이며, 원인은 무엇이라고 생각하나요?",
        "매주 ONE THING을 얼마나 일관되게 실행했나요? 방해 요인은 무엇이었나요?",
        "시간 배분(Time Record)을 돌아볼 때, 개선할 점이 있나요?",
        "다음 사이클에서 반드시 바꾸고 싶은 습관이나 루틴은 무엇인가요?",
        "이번 사이클에서 배운 가장 중요한 교훈은 무엇인가요?"
    ] : [
        "What was your biggest achievement in this 12-week cycle?",
        "What fell short of your goals, and what do you think caused it?",
        "How consistently did you execute your weekly ONE THING? What were the obstacles?",
        "Looking back at your time allocation, is there anything to improve?",
        "What habit or routine do you definitely want to change next cycle?",
        "What is the most important lesson you learned this cycle?"
    ]

    ReviewPageState { id: pageState }

    background: Rectangle { color: screen.colors.pageBackground }

    header: ToolBar {
        Material.elevation: 0
        RowLayout {
            anchors.fill: parent
            anchors.rightMargin: 16
            DemoModeLeading {
                Layout.fillHeight: true
                ToolButton {
                    objectName: "backButton"
                    contentItem: AppIcon { name: "arrow_back" }
                    onClicked: pageState.back()
                }
            }
            Label {
                Layout.fillWidth: true
                text: screen.ko ? "전략 주간" : "Strategy Week"
                font.pixelSize: 20
                font.weight: Font.Medium
                elide: Text.ElideRight
            }
            Label {
                objectName: "reviewRange"
                text: pageState.compactRange
                font.pixelSize: 13
            }
        }
    }

    footer: CopyrightFooter {}

    component SectionHeader: ColumnLayout {
        property string title
        property string note
        Layout.fillWidth: true
        Layout.topMargin: 8
        spacing: 2
        Label { text: title; font.pixelSize: 17; font.bold: true; color: screen.colors.textPrimary }
        Label {
            visible: note !== ""
            Layout.fillWidth: true
            text: note
            wrapMode: Text.Wrap
            font.pixelSize: 12
            color: screen.colors.textSecondary
        }
    }

    component Card: Rectangle {
        default property alias content: cardColumn.data
        Layout.fillWidth: true
        implicitHeight: cardColumn.implicitHeight + 28
        radius: 12
        color: screen.colors.cardBackground
        border.color: screen.colors.cardBorder
        ColumnLayout {
            id: cardColumn
            x: 14
            y: 14
            width: parent.width - 28
            spacing: 8
        }
    }

    // A multi-line field over one of the state's text fields.
    component ReviewArea: TextArea {
        id: area
        required property var fieldState
        Layout.fillWidth: true
        wrapMode: TextEdit.Wrap
        selectByMouse: true
        font.family: Shell.theme.fontFamily
        font.pixelSize: 14
        color: screen.colors.textPrimary
        placeholderTextColor: screen.colors.textHint
        Component.onCompleted: text = fieldState.text
        onTextChanged: fieldState.edited(text, cursorPosition, inputMethodComposing)
        onInputMethodComposingChanged: fieldState.setComposing(inputMethodComposing, text, cursorPosition)
        Connections {
            target: area.fieldState
            function onApplyText(t, caret) {
                area.text = t
                area.cursorPosition = caret
            }
        }
    }

    BusyIndicator {
        objectName: "reviewLoading"
        anchors.centerIn: parent
        visible: pageState.loading
        running: visible
    }

    ScrollView {
        id: scroll
        objectName: "pageScroll"
        anchors.fill: parent
        visible: !pageState.loading
        contentWidth: availableWidth

        ColumnLayout {
            width: scroll.availableWidth - 32
            x: 16
            spacing: 12

            Item { implicitHeight: 4 }
            DemoModeBanner { Layout.fillWidth: true }
            PageErrorLine { pageState: pageState; Layout.fillWidth: true }
            CycleNavCard {
                Layout.fillWidth: true
                nav: pageState.nav
                onMoved: (d) => pageState.moveCycle(d)
            }

            Rectangle {
                objectName: "reviewLoadError"
                visible: pageState.loadFailed
                Layout.fillWidth: true
                implicitHeight: visible ? errorRow.implicitHeight + 16 : 0
                radius: 8
                color: Shell.theme.scheme.errorContainer
                RowLayout {
                    id: errorRow
                    anchors.fill: parent
                    anchors.margins: 8
                    Label {
                        Layout.fillWidth: true
                        text: screen.ko ? "리뷰를 불러오지 못했습니다." : "Could not load the review."
                        color: Shell.theme.scheme.onErrorContainer
                        wrapMode: Text.Wrap
                    }
                    Button {
                        objectName: "retryButton"
                        text: screen.ko ? "재시도" : "Retry"
                        onClicked: pageState.retryLoad()
                    }
                }
            }

            ColumnLayout {
                objectName: "reviewBody"
                visible: !pageState.loadFailed
                Layout.fillWidth: true
                spacing: 12

                FilledButton {
                    objectName: "reportButton"
                    Layout.fillWidth: true
                    iconName: "description"
                    font.capitalization: Font.MixedCase
                    text: screen.ko ? "이번 사이클 리포트 만들기" : "Create this cycle's report"
                    onClicked: pageState.openReport()
                }

                SectionHeader { title: screen.ko ? "핵심 목표" : "Key Goal" }
                Card {
                    Label { text: "My 12-Week Goal"; font.bold: true; color: "#4F46E5" }
                    Label {
                        objectName: "reviewGoal"
                        Layout.fillWidth: true
                        wrapMode: Text.Wrap
                        text: pageState.goal !== "" ? pageState.goal
                              : (screen.ko ? "(목표가 아직 입력되지 않았습니다)" : "(Goal has not been entered yet)")
                        color: pageState.goal !== "" ? screen.colors.textPrimary : screen.colors.textHint
                    }
                }

                SectionHeader {
                    title: screen.ko ? "주간 ONE THING 달성률" : "Weekly ONE THING Achievement"
                    note: screen.ko ? "각 주의 ONE THING 달성 정도를 0~100%로 평가하세요."
                                    : "Rate each week's ONE THING achievement from 0–100%."
                }
                Repeater {
                    model: pageState.weeks
                    delegate: Rectangle {
                        id: weekRow
                        required property int number
                        required property string label
                        required property string date
                        required property string oneThing
                        required property string valueText
                        required property int sliderValue
                        required property color bandColor
                        required property bool current
                        required property bool strategy
                        readonly property color valueColor: bandColor.a > 0 ? bandColor : screen.colors.textHint
                        objectName: "achievementRow" + number
                        Layout.fillWidth: true
                        implicitHeight: weekLayout.implicitHeight + 16
                        radius: 10
                        color: current ? screen.colors.currentWeekFill
                                       : strategy ? screen.colors.strategyWeekFill : screen.colors.cardBackground
                        border.color: current ? "#4F46E5" : strategy ? "#FF9F1C" : screen.colors.cardBorder
                        RowLayout {
                            id: weekLayout
                            anchors.fill: parent
                            anchors.margins: 8
                            spacing: 10
                            ColumnLayout {
                                Layout.preferredWidth: 44
                                spacing: 0
                                Label { text: weekRow.label; font.bold: true; color: weekRow.strategy ? "#BF6A00" : screen.colors.textPrimary }
                                Label { text: weekRow.date; font.pixelSize: 10; color: screen.colors.textSecondary }
                            }
                            Label {
                                Layout.fillWidth: true
                                Layout.preferredWidth: 200
                                text: weekRow.oneThing
                                maximumLineCount: 2
                                wrapMode: Text.Wrap
                                elide: Text.ElideRight
                                color: screen.colors.textPrimary
                            }
                            Label {
                                Layout.preferredWidth: 44
                                horizontalAlignment: Text.AlignRight
                                text: weekRow.valueText
                                font.bold: true
                                color: weekRow.valueColor
                            }
                            Slider {
                                objectName: "achievementSlider" + weekRow.number
                                Layout.preferredWidth: 180
                                from: 0
                                to: 100
                                stepSize: 10
                                snapMode: Slider.SnapAlways
                                value: weekRow.sliderValue
                                Material.accent: weekRow.valueColor
                                onMoved: pageState.setAchievement(weekRow.number, value)
                            }
                        }
                    }
                }

                Card {
                    objectName: "overallCard"
                    Label {
                        text: screen.ko ? "전체 사이클 평균 달성률" : "Overall Cycle Average Achievement"
                        font.bold: true
                        color: screen.colors.textPrimary
                    }
                    Label {
                        objectName: "overallAverage"
                        text: pageState.averageText
                        font.pixelSize: 26
                        font.bold: true
                        color: pageState.averageColor.a > 0 ? pageState.averageColor : screen.colors.textHint
                    }
                    Rectangle {
                        Layout.fillWidth: true
                        implicitHeight: 8
                        radius: 4
                        color: screen.colors.surfaceMuted
                        Rectangle {
                            width: parent.width * pageState.averageFill
                            height: parent.height
                            radius: 4
                            color: pageState.averageColor.a > 0 ? pageState.averageColor : screen.colors.textHint
                        }
                    }
                }

                SectionHeader {
                    title: screen.ko ? "성찰 질문 (Self-Reflection)" : "Self-Reflection Questions"
                    note: screen.ko ? "12주 사이클 방법론에 기반한 성찰 질문입니다."
                                    : "Reflection questions based on the 12-week cycle methodology."
                }
                Repeater {
                    model: pageState.answers
                    delegate: Card {
                        id: questionCard
                        required property int index
                        required property var modelData
                        RowLayout {
                            spacing: 8
                            Rectangle {
                                implicitWidth: badge.implicitWidth + 12
                                implicitHeight: badge.implicitHeight + 4
                                radius: 6
                                color: "#4F46E5"
                                Label { id: badge; anchors.centerIn: parent; text: "Q" + (questionCard.index + 1); color: "white"; font.bold: true }
                            }
                            Label {
                                Layout.fillWidth: true
                                text: screen.questions[questionCard.index]
                                wrapMode: Text.Wrap
                                font.bold: true
                                color: screen.colors.textPrimary
                            }
                        }
                        ReviewArea {
                            objectName: "answerField" + (questionCard.index + 1)
                            fieldState: questionCard.modelData
                            placeholderText: screen.ko ? "답변을 입력하세요..." : "Enter your answer..."
                        }
                    }
                }

                SectionHeader { title: screen.ko ? "전체 사이클 소감" : "Overall Cycle Impressions" }
                Card {
                    ReviewArea {
                        objectName: "impressionsField"
                        fieldState: pageState.impressions
                        placeholderText: screen.ko ? "이번 12주 사이클 전체에 대한 소감을 자유롭게 적어주세요..."
                                                   : "Freely write your thoughts about the entire 12-week cycle..."
                    }
                }

                SectionHeader {
                    title: screen.ko ? "다음 사이클 계획" : "Next Cycle Plan"
                    note: screen.ko ? "다음 12주에 달성하고 싶은 목표와 핵심 실행 계획을 미리 정리하세요."
                                    : "Organize the goals and key action plans for the next 12 weeks."
                }
                Card {
                    Label { text: "🎯 " + (screen.ko ? "다음 12주 목표" : "Next 12-Week Goal"); font.bold: true; color: screen.colors.textPrimary }
                    ReviewArea {
                        objectName: "nextGoalField"
                        fieldState: pageState.nextGoal
                        placeholderText: screen.ko ? "다음 사이클의 12주 목표를 적어주세요..." : "Write the 12-week goal for the next cycle..."
                    }
                    Label { text: "📋 " + (screen.ko ? "핵심 실행 계획 (Key Actions)" : "Key Action Plans"); font.bold: true; color: screen.colors.textPrimary }
                    ReviewArea {
                        objectName: "nextActionsField"
                        fieldState: pageState.nextActions
                        placeholderText: screen.ko
                            ? "목표 달성을 위한 핵심 액션들을 적어주세요...\n예: 매일 1시간 독서, 주 3회 운동, 매주 블로그 1편"
                            : "Write your key actions to achieve the goal...\ne.g.: Read 1hr daily, exercise 3x/week, 1 blog post/week"
                    }
                }
            }
            Item { implicitHeight: 16 }
        }
    }
}
