import QtQuick
import QtQuick.Layouts
import TarvoApp

// The frame of one card of the day page: a rounded card with its title (14 px bold) and the content below.
//   DailyCard { title: "Daily Task"; Column { ... } }
Rectangle {
    id: card
    property string title: ""
    default property alias content: body.data
    property alias titleItem: titleLabel

    implicitHeight: column.implicitHeight + 28
    radius: 12
    color: Shell.theme.colors.cardBackground
    border.width: 1
    border.color: Shell.theme.colors.cardBorder

    Column {
        id: column
        x: 14
        y: 14
        width: card.width - 28
        spacing: 10
        Text {
            id: titleLabel
            width: parent.width
            text: card.title
            font.family: Shell.theme.fontFamily
            font.pixelSize: 14
            font.bold: true
            color: Shell.theme.colors.textPrimary
            elide: Text.ElideRight
        }
        Column {
            id: body
            width: parent.width
            spacing: 8
        }
    }
}
