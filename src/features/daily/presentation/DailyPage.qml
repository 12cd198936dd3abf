import TarvoApp

// The day view of "/daily" (date and from in routeParams).
ScreenPlaceholder {
    title: "Daily"
}
