import QtQuick
import QtQuick.Controls

// Shown when the redirect rules keep sending a navigation elsewhere (a fault in the rules).
Page {
    property var routeParams: ({})

    Label {
        anchors.centerIn: parent
        width: parent.width - 48
        wrapMode: Text.Wrap
        horizontalAlignment: Text.AlignHCenter
        text: routeParams.message || ""
    }
}
