import TarvoApp

// The cycle screen of "/cycle".
ScreenPlaceholder {
    title: "Cycle"
}
