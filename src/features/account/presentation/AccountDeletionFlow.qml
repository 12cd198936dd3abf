import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import TarvoApp

// The account deletion started from the account page: place one and call begin() from the page's
// deletion button; `running` disables that button while the backend is asked.
//   AccountDeletionFlow { id: deletion }
//   Connections { target: pageState; function onAccountDeletionRequested() { deletion.begin() } }
Item {
    id: flow
    readonly property bool running: state.running
    readonly property alias flowState: state

    function begin() { state.begin() }

    AccountDeletionFlowState { id: state }

    DeleteAccountStep1Dialog {
        model: state.step1
        visible: state.stage === "step1" && model !== null
    }
    DeleteAccountStep2Dialog {
        model: state.step2
        visible: state.stage === "step2" && model !== null
    }
}
