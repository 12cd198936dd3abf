import TarvoApp

// The migration gate that a signed-in user passes before the planner opens.
ScreenPlaceholder {
    title: "Preparing your planner"
}
