import TarvoApp

// The weekly planner of "/weekly" (week, weekStart, mode and from in routeParams).
ScreenPlaceholder {
    title: "Weekly"
}
