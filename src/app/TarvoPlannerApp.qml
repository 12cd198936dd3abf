import QtQuick
import QtQuick.Controls

// Root element of the application, hosted in the main window that the host executable creates.
Item {
    id: root
    property string title: "Tarvo Planner"

    Label {
        anchors.centerIn: parent
        text: root.title
        font.pixelSize: 24
    }
}
