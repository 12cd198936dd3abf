import TarvoApp

// The home screen with its navigation tiles.
ScreenPlaceholder {
    title: "Home"
}
