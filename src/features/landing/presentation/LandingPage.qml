import TarvoApp

// The landing page that signed-out visitors see.
ScreenPlaceholder {
    title: "Tarvo Planner"
}
