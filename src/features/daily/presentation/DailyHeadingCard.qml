import QtQuick
import TarvoApp

// A card of the day page that shows only its heading (the time grid and the sleep monitor fill theirs).
DailyCard {
    objectName: "dailyHeadingCard"
}
