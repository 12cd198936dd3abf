import TarvoApp

// The search screen of "/search" (the initial query in routeParams.q).
ScreenPlaceholder {
    title: "Search"
}
