import TarvoApp

// The twelve-week plan of "/twelve-plan".
ScreenPlaceholder {
    title: "12-week plan"
}
