import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Dialogs
import QtQuick.Layouts
import TarvoApp

// The end-of-cycle report: made on opening (routeParams.cycleStart), then shown page by page, with Share
// (a save dialog on this desktop), Regenerate and, where a printer is listed, Print.
Page {
    id: page
    objectName: "cycleReportPage"
    property var routeParams: ({})
    readonly property bool ko: Shell.isKorean

    CycleReportPageState {
        id: report
        cycleStart: page.routeParams && page.routeParams.cycleStart ? page.routeParams.cycleStart : new Date(NaN)
    }

    header: ToolBar {
        Material.elevation: 0
        RowLayout {
            anchors.fill: parent
            anchors.leftMargin: 8
            anchors.rightMargin: 8
            ToolButton {
                objectName: "reportBack"
                visible: Shell.router !== null && Shell.router.canPop
                text: Icons.glyph("arrow_back")
                font.family: Icons.family
                font.pixelSize: 22
                Accessible.name: page.ko ? "뒤로" : "Back"
                onClicked: Shell.router.pop()
            }
            Label {
                objectName: "reportTitle"
                Layout.fillWidth: true
                Layout.leftMargin: 8
                text: page.ko ? "사이클 리포트" : "Cycle Report"
                font.pixelSize: 20
                font.weight: Font.Medium
                elide: Text.ElideRight
                color: Shell.theme.scheme.onSurface
            }
            ToolButton {
                objectName: "reportShare"
                visible: report.hasDocument && !report.loading
                text: Icons.glyph("share")
                font.family: Icons.family
                font.pixelSize: 22
                ToolTip.visible: hovered
                ToolTip.text: page.ko ? "공유 / 저장" : "Share / Save"
                Accessible.name: ToolTip.text
                onClicked: saveDialog.open()
            }
            ToolButton {
                objectName: "reportRegenerate"
                visible: report.hasDocument
                enabled: !report.loading
                text: Icons.glyph("refresh")
                font.family: Icons.family
                font.pixelSize: 22
                ToolTip.visible: hovered
                ToolTip.text: page.ko ? "다시 만들기" : "Regenerate"
                Accessible.name: ToolTip.text
                onClicked: report.generate()
            }
        }
    }

    PageErrorLine {
        id: errorLine
        pageState: report
        width: parent.width
        z: 2
    }

    BusyIndicator {
        objectName: "reportLoading"
        anchors.centerIn: parent
        running: report.loading
        visible: report.loading
    }

    ColumnLayout {
        objectName: "reportFailure"
        anchors.centerIn: parent
        width: Math.min(parent.width - 48, 520)
        visible: !report.loading && report.failureText.length > 0
        spacing: 12
        Label {
            Layout.fillWidth: true
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
            text: page.ko ? "리포트를 만들지 못했어요." : "Could not generate the report."
            font.pixelSize: 17
            font.weight: Font.Medium
            color: Shell.theme.scheme.onSurface
        }
        Label {
            objectName: "reportFailureText"
            Layout.fillWidth: true
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
            text: report.failureText
            color: Shell.theme.scheme.onSurfaceVariant
        }
        FilledButton {
            objectName: "reportRetry"
            Layout.alignment: Qt.AlignHCenter
            text: page.ko ? "다시 시도" : "Retry"
            onClicked: report.generate()
        }
    }

    FilledButton {
        objectName: "reportCreate"
        anchors.centerIn: parent
        visible: report.hasCycleStart && !report.loading && report.failureText.length === 0 && !report.hasDocument
                 && !report.consentOpen
        text: page.ko ? "리포트 만들기" : "Create report"
        onClicked: report.generate()
    }

    // Opened without a cycle: the report is made from a cycle's strategy-week review.
    ColumnLayout {
        objectName: "reportNoCycle"
        anchors.centerIn: parent
        width: Math.min(parent.width - 48, 520)
        visible: !report.hasCycleStart
        spacing: 12
        Label {
            objectName: "reportNoCycleText"
            Layout.fillWidth: true
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
            text: page.ko ? "리포트를 만들 사이클이 정해지지 않았어요. 사이클 회고에서 리포트를 만들 수 있어요."
                          : "No cycle was chosen for this report. Reports are made from a cycle's review."
            color: Shell.theme.scheme.onSurfaceVariant
        }
        FilledButton {
            objectName: "reportOpenReview"
            Layout.alignment: Qt.AlignHCenter
            text: page.ko ? "사이클 회고로 가기" : "Go to the cycle review"
            onClicked: report.openReview()
        }
    }

    ColumnLayout {
        anchors.fill: parent
        anchors.topMargin: errorLine.height
        visible: report.hasDocument && !report.loading
        spacing: 0

        // The preview's own actions.
        RowLayout {
            Layout.fillWidth: true
            Layout.leftMargin: 16
            Layout.rightMargin: 16
            Layout.topMargin: 4
            spacing: 8
            Label {
                Layout.fillWidth: true
                text: report.fileName
                elide: Text.ElideMiddle
                color: Shell.theme.scheme.onSurfaceVariant
            }
            Button {
                objectName: "reportPrint"
                visible: report.printers.length > 0
                flat: true
                text: page.ko ? "인쇄" : "Print"
                onClicked: printDialog.open()
            }
            Button {
                objectName: "reportPreviewShare"
                flat: true
                text: page.ko ? "공유 / 저장" : "Share / Save"
                onClicked: saveDialog.open()
            }
        }

        ListView {
            id: pagesView
            objectName: "reportPages"
            Layout.fillWidth: true
            Layout.fillHeight: true
            clip: true
            spacing: 16
            topMargin: 8
            bottomMargin: 24
            model: report.pages
            onWidthChanged: report.setViewportWidth(width)
            Component.onCompleted: report.setViewportWidth(width)
            ScrollBar.vertical: ScrollBar {}
            delegate: Item {
                id: pageItem
                required property int pageNumber
                required property url source
                required property real displayWidth
                required property real displayHeight
                width: pagesView.width
                height: pageItem.displayHeight
                Rectangle {
                    x: (parent.width - width) / 2
                    width: pageItem.displayWidth
                    height: pageItem.displayHeight
                    color: "white"
                    border.color: Shell.theme.scheme.outlineVariant
                    Image {
                        objectName: "reportPageImage"
                        anchors.fill: parent
                        anchors.margins: 1
                        source: pageItem.source
                        sourceSize.width: Math.round(width * Screen.devicePixelRatio)
                        sourceSize.height: Math.round(height * Screen.devicePixelRatio)
                        cache: false
                        asynchronous: false
                        Accessible.name: (page.ko ? "페이지 " : "Page ") + pageItem.pageNumber
                    }
                }
            }
        }
    }

    Dialog {
        id: consentDialog
        objectName: "reportConsentDialog"
        modal: true
        Overlay.modal: ModalBackdrop {}
        closePolicy: Popup.CloseOnEscape
        anchors.centerIn: Overlay.overlay
        width: Math.min(page.width - 48, 460)
        title: page.ko ? "AI 요약 사용에 동의하시나요?" : "Use AI summary?"
        onClosed: report.answerConsent(false)

        Label {
            width: parent.width
            wrapMode: Text.Wrap
            text: page.ko
                  ? "회고 내용 일부(발췌)와 통계가 요약 생성을 위해 AI 서비스로 전송됩니다. 이름/이메일 등 식별 정보는 전송되지 않습니다. 동의하지 않아도 통계 리포트는 그대로 볼 수 있어요."
                  : "A short excerpt of your reflections and your stats will be sent to an AI service to generate a summary. No name/email is ever sent. You can still get the stats-only report without this."
        }

        footer: DialogButtonBox {
            Button {
                objectName: "consentStatsOnly"
                flat: true
                text: page.ko ? "통계만 보기" : "Stats only"
                onClicked: {
                    report.answerConsent(false)
                    consentDialog.close()
                }
            }
            FilledButton {
                objectName: "consentAgree"
                // "&&": a single "&" would mark the next letter as the button's shortcut.
                text: page.ko ? "동의하고 생성" : "Agree && generate"
                Accessible.name: page.ko ? "동의하고 생성" : "Agree & generate"
                onClicked: {
                    report.answerConsent(true)
                    consentDialog.close()
                }
            }
        }
    }

    Connections {
        target: report
        function onConsentOpenChanged() {
            if (report.consentOpen)
                consentDialog.open()
            else if (consentDialog.opened)
                consentDialog.close()
        }
    }

    FileDialog {
        id: saveDialog
        objectName: "reportSaveDialog"
        title: page.ko ? "리포트 저장" : "Save report"
        acceptLabel: page.ko ? "저장" : "Save"
        rejectLabel: page.ko ? "취소" : "Cancel"
        fileMode: FileDialog.SaveFile
        nameFilters: ["PDF (*.pdf)"]
        defaultSuffix: "pdf"
        currentFolder: report.suggestedSaveFile.toString().replace(/\/[^\/]*$/, "")
        selectedFile: report.suggestedSaveFile
        onAccepted: report.finishShare(selectedFile)
        onRejected: report.finishShare("")
    }

    Dialog {
        id: printDialog
        objectName: "reportPrintDialog"
        modal: true
        Overlay.modal: ModalBackdrop {}
        anchors.centerIn: Overlay.overlay
        width: Math.min(page.width - 48, 380)
        title: page.ko ? "인쇄" : "Print"
        GridLayout {
            width: parent.width
            columns: 2
            columnSpacing: 12
            Label { text: page.ko ? "프린터" : "Printer" }
            ComboBox {
                id: printerBox
                objectName: "printerBox"
                Layout.fillWidth: true
                model: report.printers
                currentIndex: Math.max(0, report.printers.indexOf(report.defaultPrinter))
            }
            Label { text: page.ko ? "매수" : "Copies" }
            SpinBox {
                id: copiesBox
                objectName: "printCopies"
                from: 1
                to: 99
                value: 1
            }
        }
        footer: DialogButtonBox {
            Button {
                flat: true
                text: page.ko ? "취소" : "Cancel"
                DialogButtonBox.buttonRole: DialogButtonBox.RejectRole
            }
            FilledButton {
                objectName: "printConfirm"
                text: page.ko ? "인쇄" : "Print"
                DialogButtonBox.buttonRole: DialogButtonBox.AcceptRole
            }
        }
        onAccepted: report.print(printerBox.currentText, copiesBox.value)
    }
}
