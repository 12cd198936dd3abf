import TarvoApp

// The demo start screen of "/demo" (its persona comes in routeParams.persona).
ScreenPlaceholder {
    title: "Demo"
}
